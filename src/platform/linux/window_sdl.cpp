#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/text_input_sdl.h"
#include "platform/window_shell_base.h"

namespace zarv {
namespace {

// Letters by the key's meaning in the current layout (as Windows virtual keys are), the
// rest by position.
bool key_from_sdl(const SDL_Keysym& sym, Key& out) {
    const SDL_Keycode kc = sym.sym;
    if (kc >= SDLK_a && kc <= SDLK_z) {
        out = static_cast<Key>(static_cast<int>(Key::A) + (kc - SDLK_a));
        return true;
    }
    if (kc >= SDLK_0 && kc <= SDLK_9) {
        out = static_cast<Key>(static_cast<int>(Key::Num0) + (kc - SDLK_0));
        return true;
    }
    const SDL_Scancode sc = sym.scancode;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
        out = static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
        return true;
    }
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: out = Key::Escape; return true;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: out = Key::Enter; return true;
        case SDL_SCANCODE_TAB: out = Key::Tab; return true;
        case SDL_SCANCODE_BACKSPACE: out = Key::Backspace; return true;
        case SDL_SCANCODE_DELETE: out = Key::Delete; return true;
        case SDL_SCANCODE_SPACE: out = Key::Space; return true;
        case SDL_SCANCODE_INSERT: out = Key::Insert; return true;
        case SDL_SCANCODE_HOME: out = Key::Home; return true;
        case SDL_SCANCODE_END: out = Key::End; return true;
        case SDL_SCANCODE_PAGEUP: out = Key::PageUp; return true;
        case SDL_SCANCODE_PAGEDOWN: out = Key::PageDown; return true;
        case SDL_SCANCODE_LEFT: out = Key::Left; return true;
        case SDL_SCANCODE_RIGHT: out = Key::Right; return true;
        case SDL_SCANCODE_UP: out = Key::Up; return true;
        case SDL_SCANCODE_DOWN: out = Key::Down; return true;
        case SDL_SCANCODE_LSHIFT: out = Key::LeftShift; return true;
        case SDL_SCANCODE_RSHIFT: out = Key::RightShift; return true;
        case SDL_SCANCODE_LCTRL: out = Key::LeftCtrl; return true;
        case SDL_SCANCODE_RCTRL: out = Key::RightCtrl; return true;
        case SDL_SCANCODE_LALT: out = Key::LeftAlt; return true;
        case SDL_SCANCODE_RALT: out = Key::RightAlt; return true;
        default: return false;
    }
}

// SDL's drivers that draw into memory only ("evdev" is the dummy one with keyboard input).
bool draws_unseen(const char* driver) {
    if (driver == nullptr) return false;
    for (const char* unseen : {"offscreen", "dummy", "evdev"}) {
        if (SDL_strcasecmp(driver, unseen) == 0) return true;
    }
    return false;
}

// Whether SDL_VIDEODRIVER (a driver's name, or several separated by commas) names this one.
bool driver_asked_for(const char* driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (hint == nullptr) return false;
    std::string_view rest = hint;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string name(rest.substr(0, comma));
        if (SDL_strcasecmp(name.c_str(), driver) == 0) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

// The displays the user's session would name, for the one who has to find out why none answered.
std::string no_display_text() {
    auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return std::string(variable) + (value != nullptr && *value != '\0' ? std::string("=") + value : " 未设置");
    };
    return "无法连接显示 (" + named("DISPLAY") + ", " + named("WAYLAND_DISPLAY") + ")";
}

class SdlWindow final : public WindowShellBase {
public:
    SdlWindow(SDL_Window* window, MonotonicClock& clock)
        : WindowShellBase(clock), window_(window), id_(SDL_GetWindowID(window)) {}
    ~SdlWindow() override {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool is_open() const override { return open_; }

    ClientSize client_size() const override {
        if (!open_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) return {};
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w <= 0 || h <= 0) return {};
        return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    }

    void set_fill_colour(uint32_t rgb) override { fill_ = rgb & 0xFFFFFF; }
    void set_title(std::string_view utf8) override {
        SDL_SetWindowTitle(window_, std::string(utf8).c_str());
    }
    void* native_handle() const override { return window_; }

    void set_fullscreen(bool enter, SavedPlacement& placement) override {
        if (enter) {
            if (placement.valid) return;
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(window_, &x, &y);
            SDL_GetWindowSize(window_, &w, &h);
            placement = {true, x, y, w, h, static_cast<intptr_t>(SDL_GetWindowFlags(window_))};
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_Rect bounds;
            const int display = SDL_GetWindowDisplayIndex(window_);
            if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
            return;
        }
        const SavedPlacement was = placement;
        placement.valid = false;
        if (!was.valid) return;
        const bool bordered = (static_cast<uint32_t>(was.style) & SDL_WINDOW_BORDERLESS) == 0;
        SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(window_, was.w, was.h);
        SDL_SetWindowPosition(window_, was.x, was.y);
    }

    void apply_topmost(bool on) override {
        SDL_SetWindowAlwaysOnTop(window_, on ? SDL_TRUE : SDL_FALSE);
    }

    void install_text_input() override {
        text_input_ = true;
        SDL_StartTextInput();
    }
    void associate_ime() override { SDL_StartTextInput(); }
    void place_ime_windows(int32_t x, int32_t y) override { ime_spot_.place(x, y); }
    std::optional<std::string> clipboard_text() override { return sdl_clipboard_text(); }

protected:
    void pump_messages() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (text_input_) sdl_text_input_event(e);
            switch (e.type) {
                case SDL_QUIT: open_ = false; break;
                case SDL_WINDOWEVENT:
                    if (e.window.windowID != id_) break;
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) open_ = false;
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) on_focus_lost();
                    if (e.window.event == SDL_WINDOWEVENT_LEAVE) on_mouse_leave();
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window_);
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    Key k;
                    // The OS's own repeats are ignored: repeat timing is ours.
                    if (e.key.repeat == 0 && key_from_sdl(e.key.keysym, k)) {
                        on_key(k, e.type == SDL_KEYDOWN);
                    }
                    break;
                }
                case SDL_MOUSEMOTION:
                    on_mouse_move(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    on_mouse_move(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        on_left_button(e.type == SDL_MOUSEBUTTONDOWN);
                    }
                    break;
                case SDL_MOUSEWHEEL: {
                    float notches = static_cast<float>(e.wheel.y);
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                    on_wheel_notches(notches);
                    break;
                }
                default: break;
            }
        }
    }

    void present(const uint32_t* pixels, uint32_t w, uint32_t h) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        const uint32_t fill = SDL_MapRGB(surface->format, (fill_ >> 16) & 0xFF, (fill_ >> 8) & 0xFF,
                                         fill_ & 0xFF);
        SDL_FillRect(surface, nullptr, fill);
        const int cw = std::min<int>(static_cast<int>(w), surface->w);
        const int ch = std::min<int>(static_cast<int>(h), surface->h);
        if (cw > 0 && ch > 0) {
            // Our pixels are 0x00RRGGBB, which SDL calls RGB888; the surface may differ.
            SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_RGB888, pixels, static_cast<int>(w) * 4,
                              surface->format->format, surface->pixels, surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
    }

private:
    SDL_Window* window_;
    uint32_t id_;
    bool open_ = true;
    uint32_t fill_ = 0;
    bool text_input_ = false;
    SdlImeSpot ime_spot_;
};

}  // namespace

std::variant<std::unique_ptr<WindowShell>, std::string> create_window_shell(std::string_view title,
                                                                           int w, int h) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
    // With no display reachable SDL falls back to a driver that draws into memory, and the
    // program would run on unseen until killed.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (draws_unseen(driver) && !driver_asked_for(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return no_display_text();
    }
    SDL_Window* window =
        SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_UNDEFINED,
                         SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return error;
    }
    // SDL may make its window anew on the first window-surface call (to draw the surface
    // through a renderer), and the new one keeps the size but not the place: made now, before
    // the start-up settings move the window, it takes nothing of theirs with it.
    SDL_GetWindowSurface(window);
    return std::unique_ptr<WindowShell>(new SdlWindow(window, steady_monotonic_clock()));
}

// X11 and Wayland already report physical pixels to SDL without high-DPI mode.
void enable_dpi_awareness() {}

void fatal_stop(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace zarv
