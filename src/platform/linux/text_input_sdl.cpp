/*
 * Feeds typed text, IME state and clipboard text from SDL into the program's own input queue and
 * UTF-16 helpers. Printable characters come from SDL's text events, while control characters are
 * made from key-downs, since SDL sends no text event for those. The IME rectangle is remembered
 * between calls, so an unchanged spot costs no SDL call.
 */
#include "platform/linux/text_input_sdl.h"

#include "ime/ime.h"
#include "platform/window.h"

namespace zarv {

void sdl_text_input_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_TEXTINPUT: queue_typed_utf8(e.text.text); break;
        // An empty editing string means the composition was committed or cancelled, so the flag
        // drops.
        case SDL_TEXTEDITING: set_ime_composing(e.edit.text[0] != '\0'); break;
        case SDL_WINDOWEVENT:
            // A composition whose end never comes would otherwise keep Esc, F2 and F11 dead.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) set_ime_composing(false);
            break;
        case SDL_KEYDOWN: {
            const Uint16 mod = e.key.keysym.mod;
            // Alt combinations are system keys on Windows, never typed characters.
            if (mod & KMOD_ALT) break;
            const bool ctrl = (mod & KMOD_CTRL) != 0;
            switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    if (!ctrl) queue_typed_unit(0x08);
                    break;
                case SDLK_TAB:
                    if (!ctrl) queue_typed_unit(0x09);
                    break;
                case SDLK_RETURN:
                // Enter types CR, 0x0D, and Ctrl+Enter LF, 0x0A; the keypad key does the same.
                case SDLK_KP_ENTER: queue_typed_unit(ctrl ? 0x0A : 0x0D); break;
                case SDLK_a:
                    if (ctrl) queue_typed_unit(0x01);
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
}

void SdlImeSpot::place(int x, int y) {
    // The rectangle's height puts the candidate list below the composition.
    const SDL_Rect r{x, y, 1, IME_CANDIDATE_DROP};
    if (last_ && last_->x == r.x && last_->y == r.y && last_->w == r.w && last_->h == r.h) return;
    SDL_Rect arg = r;
    SDL_SetTextInputRect(&arg);
    last_ = r;
}

std::optional<std::string> sdl_clipboard_text() {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    // The units are a separate copy, so SDL's buffer can be freed before they are decoded.
    const std::vector<uint16_t> units = encode_utf16(text);
    SDL_free(text);
    return clipboard_text_from_utf16(units);
}

}  // namespace zarv
