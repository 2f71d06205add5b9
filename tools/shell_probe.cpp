// Opens the window shell and presents a known pattern, reporting what the shell sees on
// standard output, one line each, so a script can check the screen and the input path:
//   size WxH           client size, when it changes
//   ready              a few frames of the pattern have been presented
//   pressed KEY        a key went down (KEY as key_name gives it)
//   left down X Y | left up X Y | wheel D
//   typed U+XXXX ...   characters typed since the last pass (unpaired surrogates dropped)
//   composing on|off   an IME composition began or ended
//   clipboard N: U+XXXX ... | clipboard none   what the clipboard holds, on Ctrl+V
// F11 toggles fullscreen, T toggles topmost, Esc ends the probe. With --dump FILE every
// presented frame is also written as a binary PPM, so the screen can be compared with it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ime/ime.h"
#include "platform/window.h"

namespace {

using namespace zarv;

constexpr uint32_t CELL_A = 0x3C7A1E;
constexpr uint32_t CELL_B = 0xC81E64;

void fill_pattern(std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
    px.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            px[static_cast<size_t>(y) * w + x] = ((x / 16 + y / 16) % 2 == 0) ? CELL_A : CELL_B;
        }
    }
}

void write_ppm(const std::string& path, const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << w << " " << h << "\n255\n";
    std::vector<char> row(static_cast<size_t>(w) * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = px[static_cast<size_t>(y) * w + x];
            row[x * 3] = static_cast<char>((p >> 16) & 0xFF);
            row[x * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<char>(p & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

std::string code_points(std::u32string_view text) {
    std::string out;
    char buf[16];
    for (char32_t c : text) {
        std::snprintf(buf, sizeof buf, " U+%04X", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dump;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0) dump = argv[i + 1];
    }
    enable_dpi_awareness();
    auto created = create_window_shell("zarv shell probe", DEFAULT_CLIENT_WIDTH, DEFAULT_CLIENT_HEIGHT);
    if (auto* error = std::get_if<std::string>(&created)) {
        std::fprintf(stderr, "window: %s\n", error->c_str());
        return 1;
    }
    auto& window = *std::get<std::unique_ptr<WindowShell>>(created);
    window.set_fill_colour(0x000000);
    window.set_target_period(1.0f / 60.0f);
    window.install_text_input();

    SavedPlacement placement;
    bool fullscreen = false;
    bool topmost = false;
    bool was_left = false;
    bool was_composing = false;
    ClientSize shown{};
    int frames = 0;
    std::vector<uint32_t> px;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);

    while (window.is_open() && std::chrono::steady_clock::now() < deadline) {
        const ClientSize size = window.client_size();
        if (size.w == 0 || size.h == 0) {
            window.update_events();
            window.wait_frame();
            continue;
        }
        fill_pattern(px, size.w, size.h);
        if (!window.update_with_buffer(px.data(), px.size(), size.w, size.h)) return 3;
        if (size.w != shown.w || size.h != shown.h) {
            if (!dump.empty()) write_ppm(dump, px, size.w, size.h);
            say("size " + std::to_string(size.w) + "x" + std::to_string(size.h));
            shown = size;
            frames = 0;
        }
        if (++frames == 5) say("ready");

        const KeyState& keys = window.keys();
        for (Key k : keys.keys_pressed(KeyRepeat::No)) {
            say(std::string("pressed ") + key_name(k));
        }
        const MouseState& m = window.mouse();
        if (m.left_down != was_left) {
            say(std::string(m.left_down ? "left down " : "left up ") +
                std::to_string(static_cast<int>(m.x)) + " " + std::to_string(static_cast<int>(m.y)));
            was_left = m.left_down;
        }
        if (m.wheel != 0.0f) say("wheel " + std::to_string(static_cast<int>(m.wheel)));
        const std::vector<uint16_t> typed = take_typed_units();
        if (!typed.empty()) say("typed" + code_points(decode_utf16(typed, LoneSurrogate::Drop)));
        if (ime_composing() != was_composing) {
            was_composing = !was_composing;
            say(was_composing ? "composing on" : "composing off");
        }
        if (keys.is_pressed(Key::V) && keys.ctrl_down()) {
            const std::optional<std::string> clip = window.clipboard_text();
            if (!clip) {
                say("clipboard none");
            } else {
                const std::vector<uint16_t> units = encode_utf16(*clip);
                const std::u32string chars = decode_utf16(units, LoneSurrogate::Replace);
                say("clipboard " + std::to_string(chars.size()) + ":" + code_points(chars));
            }
        }
        if (keys.is_pressed(Key::Escape)) break;
        if (keys.is_pressed(Key::F11)) {
            fullscreen = !fullscreen;
            set_fullscreen(window, fullscreen, placement);
        }
        if (keys.is_pressed(Key::T)) {
            topmost = !topmost;
            apply_topmost(window, topmost);
        }
        window.wait_frame();
    }
    return 0;
}
