/*
 * Hooks the window's message stream for typed characters and IME composition, and wraps the IME
 * and clipboard calls. Once installed, the hook feeds the queue and flag of ime/ime.h, then passes
 * each message on to the procedure it displaced. That procedure sits in one static slot, which
 * also marks the hook as installed.
 */
#include "platform/win32/text_input_win32.h"

#include <imm.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "ime/ime.h"
#include "platform/window.h"

namespace zarv {
namespace {

// The window shell's own procedure, which every message reaches after ours.
WNDPROC& prev_wndproc() {
    static WNDPROC prev = nullptr;
    return prev;
}

}  // namespace

LRESULT CALLBACK text_input_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_IME_STARTCOMPOSITION: set_ime_composing(true); break;
        case WM_IME_ENDCOMPOSITION: set_ime_composing(false); break;
        // One message carries one UTF-16 unit, so a character outside the BMP arrives as two.
        case WM_CHAR: queue_typed_unit(static_cast<uint16_t>(wparam & 0xFFFF)); break;
        // A composition whose end never comes (the focus moved to another window meanwhile)
        // would otherwise keep Esc, F2 and F11 dead for good.
        case WM_KILLFOCUS: set_ime_composing(false); break;
        default: break;
    }
    const WNDPROC prev = prev_wndproc();
    // The replaced value may be a handle rather than a plain function address, so it has to go
    // through CallWindowProcW.
    return prev != nullptr ? CallWindowProcW(prev, window, message, wparam, lparam) : 0;
}

void win32_install_text_input(HWND window) {
    if (window == nullptr || prev_wndproc() != nullptr) return;
    const LONG_PTR old =
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&text_input_wnd_proc));
    if (old != 0) prev_wndproc() = reinterpret_cast<WNDPROC>(old);
}

void win32_associate_ime(HWND window) { ImmAssociateContextEx(window, nullptr, IACE_DEFAULT); }

void win32_place_ime_windows(HWND window, int32_t x, int32_t y) {
    HIMC context = ImmGetContext(window);
    if (context == nullptr) return;
    COMPOSITIONFORM composition{};
    composition.dwStyle = CFS_POINT;
    composition.ptCurrentPos = {x, y};
    ImmSetCompositionWindow(context, &composition);
    CANDIDATEFORM candidate{};
    candidate.dwIndex = 0;
    candidate.dwStyle = CFS_CANDIDATEPOS;
    // Compared before adding, since the sum could overflow: y = 100 gives 128, while anything
    // above 2147483619 is held at 2147483647.
    const int32_t below = y > std::numeric_limits<int32_t>::max() - IME_CANDIDATE_DROP
                              ? std::numeric_limits<int32_t>::max()
                              : y + IME_CANDIDATE_DROP;
    candidate.ptCurrentPos = {x, below};
    ImmSetCandidateWindow(context, &candidate);
    ImmReleaseContext(window, context);
}

std::optional<std::string> win32_clipboard_text() {
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::string> text;
    // The clipboard keeps ownership of this block: it is unlocked but not freed, and its text is
    // converted while the lock holds.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
        if (const auto* units = static_cast<const uint16_t*>(GlobalLock(data)); units != nullptr) {
            // The block need not end in a zero unit: never read past its size.
            const size_t held = std::min<size_t>(GlobalSize(data) / sizeof(uint16_t), CLIPBOARD_UNIT_LIMIT);
            text = clipboard_text_from_utf16(std::span<const uint16_t>(units, held));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace zarv
