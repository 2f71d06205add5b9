#pragma once
// Typed characters, the IME and the clipboard of the SDL window, behaving as the Win32 window
// does: what Windows delivers as WM_CHAR arrives here as text events and key-downs.
#include <SDL.h>

#include <optional>
#include <string>

namespace zarv {

// Queues typed text as UTF-16 units, keeps the composition flag from the IME's editing events,
// and synthesises the control characters Windows types for Backspace, Tab, Enter and Ctrl+A
// (with the OS's key repeat, as WM_CHAR has it). Any other event is left alone.
void sdl_text_input_event(const SDL_Event& e);

// Where the IME's windows go: changed only when the spot moves.
class SdlImeSpot {
public:
    void place(int x, int y);

private:
    std::optional<SDL_Rect> last_;
};

std::optional<std::string> sdl_clipboard_text();

}  // namespace zarv
