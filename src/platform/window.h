#pragma once
// The one window of the program with a software frame buffer: a small interface implemented
// once per OS (Win32 in platform/win32, SDL2 in platform/linux). Input bookkeeping and frame
// pacing are shared portable code (key_state.h, frame_pacer.h), so both behave alike.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/frame_pacer.h"
#include "platform/key_state.h"

namespace zarv {

struct ClientSize {
    uint32_t w = 0;
    uint32_t h = 0;  // both 0 while the window is minimised
};

struct MouseState {
    float x = 0.0f;  // client pixels
    float y = 0.0f;
    bool left_down = false;
    // The button went down since the last update, so a press and release between two passes
    // still counts as a click; where it went down, since the pointer may have moved on.
    bool left_pressed = false;
    float press_x = 0.0f;
    float press_y = 0.0f;
    // The pointer has left the client area since its last move there. The OSes report moves
    // only inside the window, so without this the last position inside would stay hovered.
    bool outside = false;
    float wheel = 0.0f;  // since the last update; one notch is WHEEL_NOTCH
};
inline constexpr float WHEEL_NOTCH = 12.0f;

// The window rectangle and style kept while the window is fullscreen.
struct SavedPlacement {
    bool valid = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    intptr_t style = 0;
};

// How far below the composition window the IME's candidate list goes, in pixels.
inline constexpr int32_t IME_CANDIDATE_DROP = 28;

inline constexpr int DEFAULT_CLIENT_WIDTH = 1600;
inline constexpr int DEFAULT_CLIENT_HEIGHT = 900;

class WindowShell {
public:
    virtual ~WindowShell() = default;

    // False once the user has closed the window.
    virtual bool is_open() const = 0;
    virtual ClientSize client_size() const = 0;
    virtual const KeyState& keys() const = 0;
    virtual const MouseState& mouse() const = 0;

    // Messages and input only (used while minimised).
    virtual void update_events() = 0;
    // Shows a w x h buffer (0x00RRGGBB, stride w) and handles messages and input. Fails, showing
    // nothing, when the buffer holds fewer than w x h pixels.
    virtual bool update_with_buffer(const uint32_t* pixels, size_t len, uint32_t w, uint32_t h) = 0;

    // Frame-rate limit: the target period and the wait (see frame_pacer.h).
    virtual void set_target_period(float seconds) = 0;
    virtual void wait_frame() = 0;

    // Colour of client pixels the buffer does not cover.
    virtual void set_fill_colour(uint32_t rgb) = 0;
    // Title text, UTF-8.
    virtual void set_title(std::string_view utf8) = 0;
    // HWND on Windows, SDL_Window* on Linux.
    virtual void* native_handle() const = 0;

    // Borderless over the whole monitor the window is on, and back to the exact earlier
    // rectangle and style. Entering twice keeps the first saved placement.
    virtual void set_fullscreen(bool enter, SavedPlacement& placement) = 0;
    virtual void apply_topmost(bool on) = 0;

    // From now on typed characters and the IME's composition state reach the queue and flag
    // of ime/ime.h, as the OS reports them while messages are handled.
    virtual void install_text_input() = 0;
    // Lets the IME serve the window with its default input context.
    virtual void associate_ime() = 0;
    // The IME's composition window at (x, y) in client pixels, its candidate list
    // IME_CANDIDATE_DROP pixels lower.
    virtual void place_ime_windows(int32_t x, int32_t y) = 0;
    // The clipboard's text (at most CLIPBOARD_UNIT_LIMIT UTF-16 units of it); none when it
    // holds no text or cannot be read.
    virtual std::optional<std::string> clipboard_text() = 0;
};

// Creates the window (client area w x h, shown at once), or tells why it could not.
std::variant<std::unique_ptr<WindowShell>, std::string> create_window_shell(std::string_view title,
                                                                           int w, int h);

// Asks the OS to report real pixels on high-density monitors; call before any window exists.
void enable_dpi_awareness();

// Stops the program on a broken invariant: the message goes where the user can see it.
[[noreturn]] void fatal_stop(std::string_view message);

inline void set_fullscreen(WindowShell& window, bool enter, SavedPlacement& placement) {
    window.set_fullscreen(enter, placement);
}
inline void apply_topmost(WindowShell& window, bool on) { window.apply_topmost(on); }

}  // namespace zarv
