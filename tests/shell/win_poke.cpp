// Test helper for the Windows build under wine: what a keyboard with an IME and other programs
// do to our window, by messages and through the clipboard.
//   zarv_win_poke chars HEX...             posts WM_CHAR with each UTF-16 unit
//   zarv_win_poke ime-start | ime-end      posts WM_IME_STARTCOMPOSITION / ENDCOMPOSITION
//   zarv_win_poke commit HEX...            an IME's result: WM_CHAR with each unit, then
//                                          WM_IME_ENDCOMPOSITION, in one go as an IME sends them
//   zarv_win_poke killfocus                posts WM_KILLFOCUS
//   zarv_win_poke clip [--unterminated] HEX...   puts the units on the clipboard as
//                                          CF_UNICODETEXT, with a zero unit after them unless
//                                          --unterminated (the block then holds just the units)
//   zarv_win_poke clip-many HEX COUNT      COUNT copies of one unit, terminated
//   zarv_win_poke clip-empty               empties the clipboard
// The window is the first of the program's window class. Exit code 0 on success; on failure
// a line on standard error and 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "win_poke: %s (error %lu)\n", what.c_str(), GetLastError());
    return 1;
}

bool parse_units(int argc, char** argv, int first, std::vector<uint16_t>& out) {
    for (int i = first; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(argv[i], &end, 16);
        if (end == argv[i] || *end != '\0' || v > 0xFFFF) return false;
        out.push_back(static_cast<uint16_t>(v));
    }
    return true;
}

HWND target() {
    for (int i = 0; i < 100; ++i) {
        if (HWND w = FindWindowW(L"ZarvGaugesWindow", nullptr)) return w;
        Sleep(100);
    }
    return nullptr;
}

int post(UINT message, const std::vector<WPARAM>& wparams) {
    HWND w = target();
    if (w == nullptr) return fail("no window");
    for (WPARAM wp : wparams) {
        if (!PostMessageW(w, message, wp, 1)) return fail("PostMessageW");
    }
    return 0;
}

int set_clipboard(const std::vector<uint16_t>& units, bool terminated) {
    // EmptyClipboard gives the clipboard to the window that opened it; without one, setting
    // data fails.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (owner == nullptr) return fail("CreateWindowExW");
    bool opened = false;
    for (int i = 0; i < 50 && !opened; ++i) {
        opened = OpenClipboard(owner) != 0;
        if (!opened) Sleep(100);
    }
    if (!opened) return fail("OpenClipboard");
    EmptyClipboard();
    int rc = 0;
    if (!units.empty() || terminated) {
        const size_t n = units.size() + (terminated ? 1 : 0);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n * sizeof(uint16_t));
        auto* p = block != nullptr ? static_cast<uint16_t*>(GlobalLock(block)) : nullptr;
        if (p == nullptr) {
            rc = fail("GlobalAlloc");
        } else {
            std::memcpy(p, units.data(), units.size() * sizeof(uint16_t));
            if (terminated) p[units.size()] = 0;
            GlobalUnlock(block);
            if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) rc = fail("SetClipboardData");
        }
    }
    CloseClipboard();
    DestroyWindow(owner);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: see the source");
    const std::string cmd = argv[1];
    std::vector<uint16_t> units;
    if (cmd == "chars") {
        if (!parse_units(argc, argv, 2, units)) return fail("bad unit");
        return post(WM_CHAR, std::vector<WPARAM>(units.begin(), units.end()));
    }
    if (cmd == "commit") {
        if (!parse_units(argc, argv, 2, units)) return fail("bad unit");
        const int rc = post(WM_CHAR, std::vector<WPARAM>(units.begin(), units.end()));
        return rc != 0 ? rc : post(WM_IME_ENDCOMPOSITION, {0});
    }
    if (cmd == "ime-start") return post(WM_IME_STARTCOMPOSITION, {0});
    if (cmd == "ime-end") return post(WM_IME_ENDCOMPOSITION, {0});
    if (cmd == "killfocus") return post(WM_KILLFOCUS, {0});
    if (cmd == "clip") {
        const bool unterminated = argc > 2 && std::strcmp(argv[2], "--unterminated") == 0;
        if (!parse_units(argc, argv, unterminated ? 3 : 2, units)) return fail("bad unit");
        return set_clipboard(units, !unterminated);
    }
    if (cmd == "clip-many" && argc == 4) {
        if (!parse_units(3, argv, 2, units)) return fail("bad unit");
        units.assign(static_cast<size_t>(std::atoi(argv[3])), units[0]);
        return set_clipboard(units, true);
    }
    if (cmd == "clip-empty") return set_clipboard({}, false);
    return fail("unknown command " + cmd);
}
