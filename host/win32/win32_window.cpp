/*
 * Creates and runs one top-level window per object. WM_NCCREATE, sent inside CreateWindowExW,
 * stores the object in the window's user data; from then on StaticWindowProc forwards messages to
 * the virtual RouteMessage. A user's close and a direct TearDown meet in WM_DESTROY, whose handler
 * clears the handle and calls TearDown again. The window class is shared by all objects, and a
 * count of live objects decides when it is unregistered.
 */
#include "win32_window.h"

#include "engine/engine_api.h"

#include <dwmapi.h>

namespace tamsel::win32 {

namespace {

constexpr DWORD kImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr int kIconResource = 101;

void DwmDarkTitleBar(HWND window, bool dark) {
    BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &value, sizeof value);
}
SetDarkTitleBarFn setDarkTitleBar = &DwmDarkTitleBar;

int liveWindowCount = 0;
int classRegistrations = 0;

// The window class, registered on first use and unregistered when the last window object goes.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar &Instance() {
        // Never deleted, so it is still usable from window destructors that run during static
        // destruction.
        static WindowClassRegistrar *instance = new WindowClassRegistrar;
        return *instance;
    }
    const wchar_t *Name() {
        if (!registered) {
            WNDCLASSW cls{};
            cls.style = CS_HREDRAW | CS_VREDRAW;
            cls.lpfnWndProc = Win32Window::StaticWindowProc;
            cls.cbClsExtra = 0;
            cls.cbWndExtra = 0;
            cls.hInstance = GetModuleHandleW(nullptr);
            cls.hIcon = LoadIconW(cls.hInstance, MAKEINTRESOURCEW(kIconResource));
            cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            cls.hbrBackground = nullptr;
            cls.lpszMenuName = nullptr;
            cls.lpszClassName = kWindowClassName;
            RegisterClassW(&cls);
            ++classRegistrations;
            registered = true;
        }
        return kWindowClassName;
    }
    void Unregister() {
        UnregisterClassW(kWindowClassName, nullptr);
        registered = false;
    }

private:
    bool registered = false;
};

// Looked up at run time because older Windows versions lack EnableNonClientDpiScaling; there the
// program still loads and skips the call.
void EnableFullDpiSupportIfAvailable(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    FreeLibrary(user32);
}

// Cuts off the fraction: 15 at a factor of 1.25 is 18.75 and becomes 18.
int Scale(unsigned int source, double factor) { return static_cast<int>(source * factor); }

}  // namespace

void SetDarkTitleBarSeam(SetDarkTitleBarFn fn) { setDarkTitleBar = fn ? fn : &DwmDarkTitleBar; }
int WindowClassRegistrations() { return classRegistrations; }

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window() {
    // Counted down before TearDown, which unregisters the class only at zero. Virtual calls made
    // from here reach this class's own hooks and no longer those of a derived class, so a derived
    // BeforeDestroy needs TearDown to be called earlier.
    --liveWindowCount;
    TearDown();
}

bool Win32Window::AfterCreate() { return true; }
void Win32Window::BeforeDestroy() {}

bool Win32Window::OpenWindow(const std::wstring &title, const Point &origin, const Size &size) {
    TearDown();
    const wchar_t *className = WindowClassRegistrar::Instance().Name();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const unsigned dpi = TamselGetDpiForMonitor(monitor);
    // 96 DPI is scale 1; at 144 DPI the scale is 1.5 and a width of 1280 becomes 1920. The origin
    // is scaled in the same way.
    const double scale = dpi / 96.0;

    HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    ApplyTitleBarTheme(window);
    // A false from the hook leaves the window in existence; the caller then has to call TearDown.
    return AfterCreate();
}

// ShowWindow returns whether the window was visible before, so the first show of a hidden window
// gives false although it worked.
bool Win32Window::ShowOnScreen() { return ShowWindow(windowHandle, SW_SHOWNORMAL); }

LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        EnableFullDpiSupportIfAvailable(window);
        // Set before CreateWindowExW returns, so that handlers running during creation already
        // have the handle.
        self->windowHandle = window;
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->RouteMessage(window, message, wparam, lparam);
    }
    // Reached by WM_NCCREATE itself, which must return TRUE for the creation to go on, and by
    // messages that come before it, such as WM_GETMINMAXINFO.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::RouteMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            // Cleared first, so the nested TearDown does not call DestroyWindow on a window
            // already being destroyed.
            windowHandle = nullptr;
            TearDown();
            if (quitWhenClosed) PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            auto *suggested = reinterpret_cast<RECT *>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE: {
            if (contentHandle) {
                const RECT area = ClientArea();
                MoveWindow(contentHandle, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
            }
            return 0;
        }
        case WM_ACTIVATE:
            if (contentHandle) SetFocus(contentHandle);
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyTitleBarTheme(windowHandle);
            return 0;
        default:
            return DefWindowProcW(windowHandle, message, wparam, lparam);
    }
}

void Win32Window::TearDown() {
    // Runs on every call, with or without a window, so overrides must tolerate repeats.
    BeforeDestroy();
    if (windowHandle) {
        DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    if (liveWindowCount == 0) WindowClassRegistrar::Instance().Unregister();
}

void Win32Window::AttachContent(HWND content) {
    contentHandle = content;
    // Reparented first, because MoveWindow takes a child's position relative to its parent.
    SetParent(content, windowHandle);
    const RECT area = ClientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(contentHandle);
}

RECT Win32Window::ClientArea() {
    RECT area{};
    GetClientRect(windowHandle, &area);
    return area;
}

void Win32Window::ApplyTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof light;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Without a readable setting the title bar stays as it is.
    if (status != ERROR_SUCCESS) return;
    setDarkTitleBar(window, light == 0);
}

}  // namespace tamsel::win32
