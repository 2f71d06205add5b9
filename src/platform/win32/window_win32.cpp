#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/text_input_win32.h"
#include "platform/window_shell_base.h"

namespace zarv {
namespace {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Sleep() is tied to the 15.6 ms system tick; a high-resolution waitable timer keeps 60 passes
// a second at 60. Older systems without one get Sleep with millisecond rounding.
class Win32Clock final : public MonotonicClock {
public:
    Win32Clock() {
        QueryPerformanceFrequency(&freq_);
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */,
                                        TIMER_ALL_ACCESS);
        if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    std::chrono::nanoseconds now() override {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        const int64_t whole = c.QuadPart / freq_.QuadPart;
        const int64_t part = c.QuadPart % freq_.QuadPart;
        return std::chrono::nanoseconds(whole * 1000000000LL + part * 1000000000LL / freq_.QuadPart);
    }
    void sleep_for(std::chrono::nanoseconds d) override {
        if (d.count() <= 0) return;
        if (timer_ != nullptr) {
            LARGE_INTEGER due;
            due.QuadPart = -std::max<int64_t>(1, d.count() / 100);  // relative, 100 ns units
            if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
                WaitForSingleObject(timer_, INFINITE);
                return;
            }
        }
        Sleep(static_cast<DWORD>((d.count() + 999999) / 1000000));
    }

private:
    LARGE_INTEGER freq_{};
    HANDLE timer_ = nullptr;
};

bool key_from_vk(WPARAM vk, LPARAM lp, Key& out) {
    if (vk >= 'A' && vk <= 'Z') {
        out = static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(vk - 'A'));
        return true;
    }
    if (vk >= '0' && vk <= '9') {
        out = static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(vk - '0'));
        return true;
    }
    if (vk >= VK_F1 && vk <= VK_F12) {
        out = static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(vk - VK_F1));
        return true;
    }
    const bool extended = (lp >> 24) & 1;
    switch (vk) {
        case VK_ESCAPE: out = Key::Escape; return true;
        case VK_RETURN: out = Key::Enter; return true;
        case VK_TAB: out = Key::Tab; return true;
        case VK_BACK: out = Key::Backspace; return true;
        case VK_DELETE: out = Key::Delete; return true;
        case VK_SPACE: out = Key::Space; return true;
        case VK_INSERT: out = Key::Insert; return true;
        case VK_HOME: out = Key::Home; return true;
        case VK_END: out = Key::End; return true;
        case VK_PRIOR: out = Key::PageUp; return true;
        case VK_NEXT: out = Key::PageDown; return true;
        case VK_LEFT: out = Key::Left; return true;
        case VK_RIGHT: out = Key::Right; return true;
        case VK_UP: out = Key::Up; return true;
        case VK_DOWN: out = Key::Down; return true;
        case VK_SHIFT: {
            // The message does not say which Shift; the scan code does.
            const UINT sc = static_cast<UINT>((lp >> 16) & 0xFF);
            out = MapVirtualKeyW(sc, MAPVK_VSC_TO_VK_EX) == VK_RSHIFT ? Key::RightShift
                                                                      : Key::LeftShift;
            return true;
        }
        case VK_CONTROL: out = extended ? Key::RightCtrl : Key::LeftCtrl; return true;
        case VK_MENU: out = extended ? Key::RightAlt : Key::LeftAlt; return true;
        default: return false;
    }
}

constexpr wchar_t CLASS_NAME[] = L"ZarvGaugesWindow";

class Win32Window final : public WindowShellBase {
public:
    explicit Win32Window(MonotonicClock& clock) : WindowShellBase(clock) {}
    ~Win32Window() override {
        if (hwnd_ != nullptr) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
        if (fill_brush_ != nullptr) DeleteObject(fill_brush_);
    }

    std::string create(std::string_view title, int w, int h) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &Win32Window::wnd_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = nullptr;
        wc.lpszClassName = CLASS_NAME;
        if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return "RegisterClassW failed: error " + std::to_string(GetLastError());
        }
        RECT r{0, 0, w, h};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        hwnd_ = CreateWindowExW(0, CLASS_NAME, widen(title).c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, instance, this);
        if (hwnd_ == nullptr) return "CreateWindowExW failed: error " + std::to_string(GetLastError());
        set_fill_colour(0);
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        return std::string();
    }

    bool is_open() const override { return open_; }

    ClientSize client_size() const override {
        if (!open_ || IsIconic(hwnd_)) return {};
        RECT r;
        if (!GetClientRect(hwnd_, &r)) return {};
        return {static_cast<uint32_t>(std::max<LONG>(0, r.right - r.left)),
                static_cast<uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
    }

    void set_fill_colour(uint32_t rgb) override {
        fill_ = rgb & 0xFFFFFF;
        if (fill_brush_ != nullptr) DeleteObject(fill_brush_);
        fill_brush_ = CreateSolidBrush(RGB((fill_ >> 16) & 0xFF, (fill_ >> 8) & 0xFF, fill_ & 0xFF));
    }
    void set_title(std::string_view utf8) override { SetWindowTextW(hwnd_, widen(utf8).c_str()); }
    void* native_handle() const override { return hwnd_; }

    void set_fullscreen(bool enter, SavedPlacement& placement) override {
        if (enter) {
            if (placement.valid) return;
            RECT r{};
            GetWindowRect(hwnd_, &r);
            const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
            placement = {true, r.left, r.top, r.right - r.left, r.bottom - r.top, style};
            SetWindowLongPtrW(hwnd_, GWL_STYLE, (style & 0x7F30FFFF) | WS_POPUP);
            HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
            MONITORINFO info{};
            info.cbSize = sizeof info;  // 40
            if (!GetMonitorInfoW(monitor, &info)) return;
            const RECT& m = info.rcMonitor;
            SetWindowPos(hwnd_, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                         SWP_FRAMECHANGED | SWP_NOZORDER);
            return;
        }
        const SavedPlacement was = placement;
        placement.valid = false;
        if (!was.valid) return;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, was.style);
        SetWindowPos(hwnd_, nullptr, was.x, was.y, was.w, was.h, SWP_FRAMECHANGED | SWP_NOZORDER);
    }

    void apply_topmost(bool on) override {
        SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    }

    void install_text_input() override { win32_install_text_input(hwnd_); }
    void associate_ime() override { win32_associate_ime(hwnd_); }
    void place_ime_windows(int32_t x, int32_t y) override { win32_place_ime_windows(hwnd_, x, y); }
    std::optional<std::string> clipboard_text() override { return win32_clipboard_text(); }

protected:
    void pump_messages() override {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // WM_MOUSELEAVE can come late, or early and without a move after it (wine polls for
        // it), so the pointer's place is taken once per pass as well.
        POINT pt;
        RECT client;
        if (GetCursorPos(&pt) && GetClientRect(hwnd_, &client)) {
            // Another window over ours takes the pointer as well.
            const bool ours = WindowFromPoint(pt) == hwnd_;
            ScreenToClient(hwnd_, &pt);
            if (ours && PtInRect(&client, pt)) {
                on_mouse_move(static_cast<float>(pt.x), static_cast<float>(pt.y));
            } else {
                on_mouse_leave();
            }
        }
    }

    void present(const uint32_t* pixels, uint32_t w, uint32_t h) override {
        shown_.assign(pixels, pixels + static_cast<size_t>(w) * h);
        shown_w_ = w;
        shown_h_ = h;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }

private:
    static LRESULT CALLBACK wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
        return self->handle(hwnd, msg, wp, lp);
    }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_CLOSE:
            case WM_DESTROY:
                // The window itself goes when the shell is released.
                open_ = false;
                return 0;
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: paint(hwnd); return 0;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYUP: {
                Key k;
                if (key_from_vk(wp, lp, k)) on_key(k, msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN);
                // System keys still reach the default handling (Alt+F4 closes the window).
                if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) break;
                return 0;
            }
            case WM_KILLFOCUS: on_focus_lost(); break;
            case WM_MOUSEMOVE:
                on_mouse_move(static_cast<float>(GET_X_LPARAM(lp)), static_cast<float>(GET_Y_LPARAM(lp)));
                if (!tracking_leave_) {
                    // Moves arrive only inside the window: ask to hear when the pointer leaves.
                    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
                    tracking_leave_ = TrackMouseEvent(&track) != FALSE;
                }
                return 0;
            case WM_MOUSELEAVE:
                tracking_leave_ = false;
                on_mouse_leave();
                return 0;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
                // Captured while down, so a drag that leaves the window still ends here.
                if (msg == WM_LBUTTONDOWN) SetCapture(hwnd); else ReleaseCapture();
                on_mouse_move(static_cast<float>(GET_X_LPARAM(lp)), static_cast<float>(GET_Y_LPARAM(lp)));
                on_left_button(msg == WM_LBUTTONDOWN);
                return 0;
            case WM_MOUSEWHEEL:
                on_wheel_notches(static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA);
                return 0;
            default: break;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void paint(HWND hwnd) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        const LONG bw = shown_.empty() ? 0 : static_cast<LONG>(shown_w_);
        const LONG bh = shown_.empty() ? 0 : static_cast<LONG>(shown_h_);
        if (bw > 0 && bh > 0) {
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bmi.bmiHeader.biWidth = bw;
            bmi.bmiHeader.biHeight = -bh;  // rows top to bottom
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 32;
            bmi.bmiHeader.biCompression = BI_RGB;
            StretchDIBits(dc, 0, 0, bw, bh, 0, 0, bw, bh, shown_.data(), &bmi, DIB_RGB_COLORS,
                          SRCCOPY);
        }
        // What the buffer does not cover (a window that grew since the last pass).
        if (client.right > bw) {
            RECT right{bw, 0, client.right, client.bottom};
            FillRect(dc, &right, fill_brush_);
        }
        if (client.bottom > bh) {
            RECT bottom{0, bh, std::min(bw, client.right), client.bottom};
            FillRect(dc, &bottom, fill_brush_);
        }
        EndPaint(hwnd, &ps);
    }

    HWND hwnd_ = nullptr;
    bool open_ = true;
    bool tracking_leave_ = false;  // a WM_MOUSELEAVE is asked for
    uint32_t fill_ = 0;
    HBRUSH fill_brush_ = nullptr;
    std::vector<uint32_t> shown_;
    uint32_t shown_w_ = 0;
    uint32_t shown_h_ = 0;
};

Win32Clock& win32_clock() {
    static Win32Clock clock;
    return clock;
}

}  // namespace

std::variant<std::unique_ptr<WindowShell>, std::string> create_window_shell(std::string_view title,
                                                                           int w, int h) {
    auto window = std::make_unique<Win32Window>(win32_clock());
    std::string error = window->create(title, w, h);
    if (!error.empty()) return error;
    return std::unique_ptr<WindowShell>(std::move(window));
}

void enable_dpi_awareness() {
    // Looked up by name: the call exists from Windows 10 1703 on.
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set_context = user32 == nullptr
                           ? nullptr
                           : reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                 GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (set_context != nullptr && set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) {
        return;
    }
    SetProcessDPIAware();
}

void fatal_stop(std::string_view message) {
    const std::wstring text = widen(message);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        const std::string line = std::string(message) + "\n";
        WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    // A windowed program has no console: say it where the user looks.
    MessageBoxW(nullptr, text.c_str(), L"ZARV Gauges", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}

}  // namespace zarv
