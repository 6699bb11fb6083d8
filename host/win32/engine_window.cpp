/*
 * Joins the native window to the engine hosting: hooks that the base window calls start the
 * engine, feed it messages and destroy it.
 */
#include "engine_window.h"

#include <iostream>

namespace tamsel::win32 {

EngineWindow::EngineWindow(host::Project project) : hosting(host::linkedEngine(), std::move(project)) {}

EngineWindow::~EngineWindow() {}

bool EngineWindow::AfterCreate() {
    if (!Win32Window::AfterCreate()) return false;
    const RECT frame = ClientArea();
    host::EngineHosting::Window window;
    // Both callbacks capture this, so they must not be called once this object is gone.
    window.attachContent = [this](TamselNativeWindow content) { AttachContent(static_cast<HWND>(content)); };
    window.showOnScreen = [this] { ShowOnScreen(); };
    return hosting.start(frame.right - frame.left, frame.bottom - frame.top, std::move(window), std::cerr);
}

void EngineWindow::BeforeDestroy() {
    // This can run several times for one window: TearDown calls the hook directly, and again
    // through the WM_DESTROY that its DestroyWindow sends.
    hosting.destroy();
    Win32Window::BeforeDestroy();
}

LRESULT EngineWindow::RouteMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    intptr_t result = 0;
    if (hosting.offerMessage(window, message, wparam, lparam, &result)) return result;
    if (message == WM_FONTCHANGE) hosting.reloadSystemFonts();
    return Win32Window::RouteMessage(window, message, wparam, lparam);
}

}  // namespace tamsel::win32
