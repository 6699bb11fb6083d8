#pragma once
// The host window that runs the engine: it starts the engine in its client area once the native
// window exists (engine, messenger, view controller, audio output, the view as content, the
// next-frame callback that shows the window, a forced redraw), offers every message to the engine
// first, lets the engine reload the system fonts on WM_FONTCHANGE, and destroys the view controller
// before the window goes.

#include "engine/engine_host.h"
#include "win32_window.h"

namespace tamsel::win32 {

class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(host::Project project);
    ~EngineWindow() override;

protected:
    bool AfterCreate() override;
    void BeforeDestroy() override;
    LRESULT RouteMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    host::EngineHosting hosting;
};

}  // namespace tamsel::win32
