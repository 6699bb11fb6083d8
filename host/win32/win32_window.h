#pragma once
// The host's top-level window: a plain overlapped window scaled to its monitor's DPI, with a title
// bar that follows the user's light or dark app setting, one child (the content) that fills the
// client area and takes the focus on activation, and the end of the message loop on close when
// asked. Derived classes hook in through RouteMessage, AfterCreate and BeforeDestroy.
//
// Threading: the thread that runs the message loop.

#include <windows.h>

#include <string>

namespace tamsel::win32 {

struct Point {
    unsigned int x;
    unsigned int y;
};
struct Size {
    unsigned int width;
    unsigned int height;
};

// How the dark title bar is requested (DwmSetWindowAttribute); tests record it instead.
using SetDarkTitleBarFn = void (*)(HWND window, bool dark);
void SetDarkTitleBarSeam(SetDarkTitleBarFn fn);
// The window class's name; the same text registers and unregisters it.
inline constexpr const wchar_t *kWindowClassName = L"TAMSEL_FM_HOST_WINDOW";
// How often the class was registered in this process (for tests).
int WindowClassRegistrations();

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    virtual LRESULT RouteMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool AfterCreate();
    virtual void BeforeDestroy();

    bool OpenWindow(const std::wstring &title, const Point &origin, const Size &size);
    bool ShowOnScreen();
    void AttachContent(HWND content);
    RECT ClientArea();
    HWND WindowHandle() const { return windowHandle; }
    void SetQuitWhenClosed(bool quit) { quitWhenClosed = quit; }
    void TearDown();

    static void ApplyTitleBarTheme(HWND window);
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    bool quitWhenClosed = false;
    HWND windowHandle = nullptr;
    HWND contentHandle = nullptr;
};

}  // namespace tamsel::win32
