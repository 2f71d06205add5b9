// What each window backend makes of the OS's typing and IME messages, fed to it directly.
#include <gtest/gtest.h>

#include <vector>

#include "ime/ime.h"

#ifdef _WIN32
#include "platform/win32/text_input_win32.h"
#else
#include "platform/linux/text_input_sdl.h"
#endif

namespace zarv {
namespace {

using Units = std::vector<uint16_t>;

// The typed-unit queue and the composing flag outlive a single test, so both are cleared before
// and after each one. Taking the units is what empties the queue, hence the ignored result.
class TextInput : public ::testing::Test {
protected:
    void SetUp() override {
        take_typed_units();
        set_ime_composing(false);
    }
    void TearDown() override { SetUp(); }
};

#ifdef _WIN32

LRESULT send(UINT message, WPARAM wparam = 0) {
    // No window shell procedure behind it in this test: every message is answered with 0.
    return text_input_wnd_proc(nullptr, message, wparam, 0);
}

TEST_F(TextInput, WindowProcedureQueuesCharactersAndFollowsTheComposition) {
    for (WPARAM unit : {WPARAM{'a'}, WPARAM{0x4F60}, WPARAM{0xD83D}, WPARAM{0xDE00}, WPARAM{0x08},
                        WPARAM{0x1234F}}) {  // only the low 16 bits count
        EXPECT_EQ(send(WM_CHAR, unit), 0);
    }
    // The surrogate halves 0xD83D and 0xDE00 come in separate messages and must stay two units in
    // that order; 0x1234F is cut to 0x234F.
    EXPECT_EQ(take_typed_units(), (Units{'a', 0x4F60, 0xD83D, 0xDE00, 0x08, 0x234F}));

    send(WM_IME_STARTCOMPOSITION);
    EXPECT_TRUE(ime_composing());
    send(WM_KEYDOWN, VK_F2);  // other messages leave the flag alone
    EXPECT_TRUE(ime_composing());
    send(WM_IME_ENDCOMPOSITION);
    EXPECT_FALSE(ime_composing());
    // A composition still open when the focus goes does not outlive it.
    send(WM_IME_STARTCOMPOSITION);
    send(WM_KILLFOCUS);
    EXPECT_FALSE(ime_composing());

    // Nothing takes the units during the loop, so the queue has to stop growing at its limit. The
    // check needs TYPED_QUEUE_LIMIT to be no more than 5000.
    for (int i = 0; i < 5000; ++i) send(WM_CHAR, 'z');
    EXPECT_EQ(take_typed_units().size(), TYPED_QUEUE_LIMIT);
}

#else

// SDL_Event is a union, so the text must go into the member that matches the type: text for
// finished input, edit for a composition in progress.
SDL_Event text_event(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    } else {
        SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    }
    return e;
}

SDL_Event key_down(SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

TEST_F(TextInput, SdlTextBecomesTheUnitsWindowsWouldType) {
    // Units are UTF-16, not bytes or characters: the last character takes four UTF-8 bytes and
    // becomes a surrogate pair, so three characters give four units.
    sdl_text_input_event(text_event(SDL_TEXTINPUT, "a你\xF0\x9F\x98\x80"));
    EXPECT_EQ(take_typed_units(), (Units{'a', 0x4F60, 0xD83D, 0xDE00}));

    struct Case {
        const char* name;
        SDL_Event e;
        Units units;
    };
    // Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+A is 0x01. Ctrl+V is an
    // exception and yields nothing, and adding Alt to Ctrl+A suppresses its unit too. Enter gives
    // 0x0D, but 0x0A with Ctrl.
    const Case cases[] = {
        {"Backspace", key_down(SDLK_BACKSPACE, KMOD_NONE), {0x08}},
        {"Backspace held: the OS's repeats", key_down(SDLK_BACKSPACE, KMOD_NONE, 1), {0x08}},
        {"Tab", key_down(SDLK_TAB, KMOD_NONE), {0x09}},
        {"Shift+Tab", key_down(SDLK_TAB, KMOD_LSHIFT), {0x09}},
        {"Enter", key_down(SDLK_RETURN, KMOD_NONE), {0x0D}},
        {"keypad Enter", key_down(SDLK_KP_ENTER, KMOD_NUM), {0x0D}},
        {"Ctrl+Enter", key_down(SDLK_RETURN, KMOD_RCTRL), {0x0A}},
        {"Ctrl+A", key_down(SDLK_a, KMOD_LCTRL), {0x01}},
        {"Ctrl+A held", key_down(SDLK_a, KMOD_RCTRL, 1), {0x01}},
        {"A alone arrives as text, not here", key_down(SDLK_a, KMOD_NONE), {}},
        {"Ctrl+V is the paste key, no character", key_down(SDLK_v, KMOD_LCTRL), {}},
        {"Alt+A is a system key", key_down(SDLK_a, KMOD_LCTRL | KMOD_LALT), {}},
        {"Ctrl+Backspace", key_down(SDLK_BACKSPACE, KMOD_LCTRL), {}},
        {"Escape", key_down(SDLK_ESCAPE, KMOD_NONE), {}},
    };
    for (const Case& c : cases) {
        sdl_text_input_event(c.e);
        // Taking the units after each event also empties the queue, so one case cannot leak into
        // the next.
        EXPECT_EQ(take_typed_units(), c.units) << c.name;
    }
}

TEST_F(TextInput, SdlEditingIsTheComposition) {
    sdl_text_input_event(text_event(SDL_TEXTEDITING, "ni"));
    EXPECT_TRUE(ime_composing());
    sdl_text_input_event(key_down(SDLK_F2, KMOD_NONE));
    EXPECT_TRUE(ime_composing());
    // SDL has no separate end message here: an editing event with empty text is what closes the
    // composition.
    sdl_text_input_event(text_event(SDL_TEXTEDITING, ""));
    EXPECT_FALSE(ime_composing());
    // A composition still open when the focus goes does not outlive it.
    sdl_text_input_event(text_event(SDL_TEXTEDITING, "ha"));
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // No empty editing event comes first, so the focus loss itself has to clear the flag.
    sdl_text_input_event(lost);
    EXPECT_FALSE(ime_composing());
    // Composition text never reaches the queue: "ni" and "ha" were only being edited, and F2 types
    // nothing.
    EXPECT_TRUE(take_typed_units().empty());
}

#endif

}  // namespace
}  // namespace zarv
