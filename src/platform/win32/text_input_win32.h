#pragma once
// Typed characters, the IME and the clipboard of the Win32 window.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zarv {

// The subclass procedure: WM_CHAR units into the typed-character queue, the composition flag
// from WM_IME_STARTCOMPOSITION and WM_IME_ENDCOMPOSITION; every message then goes on to the
// procedure it replaced.
LRESULT CALLBACK text_input_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Installs text_input_wnd_proc once; later calls do nothing.
void win32_install_text_input(HWND window);
void win32_associate_ime(HWND window);
void win32_place_ime_windows(HWND window, int32_t x, int32_t y);
std::optional<std::string> win32_clipboard_text();

}  // namespace zarv
