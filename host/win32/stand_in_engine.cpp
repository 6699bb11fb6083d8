// A stand-in engine behind the engine seam, to run and test the Windows host where the real engine
// cannot be installed. It keeps what it is given, draws a plain frame into its child window, and
// writes one line per call to the file named by TAMSEL_ENGINE_TRACE (when set), so tests can see
// what the host asked for and in which order. TAMSEL_STAND_IN=fail makes engine creation fail;
// TAMSEL_STAND_IN=close-after-frame closes the top-level window after the first frame was shown.
#define TAMSEL_ENGINE_BUILDING
#include "engine/engine_api.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

struct TamselMessengerState {
    int unused;
};
struct TamselRegistrarState {
    std::string name;
};
// What an engine handle points to. The messenger and registrar are members, so the handles to them
// stay valid only as long as the engine.
struct TamselEngineState {
    std::vector<std::string> arguments;
    TamselMessengerState messenger{};
    TamselRegistrarState registrar;
    TamselNextFrameCallback nextFrame = nullptr;
    void *nextFrameContext = nullptr;
};
struct TamselViewState {
    HWND window = nullptr;
};
// Owns the engine from creation on: destroying the controller deletes both.
struct TamselViewControllerState {
    TamselEngineState *engine = nullptr;
    TamselViewState view;
};

namespace {

// In the WM_APP range, which Windows leaves to applications, so it cannot collide with a system
// message.
constexpr UINT kDrawFrame = WM_APP + 1;
constexpr const wchar_t *kViewClass = L"TAMSEL_STAND_IN_VIEW";

// On success GetEnvironmentVariableA returns the length without the terminator; for a value that
// does not fit, it returns the size needed. A 1023-character value comes back whole, while a
// 1024-character one gives 1025, fails the test against sizeof and reads as empty, just like a
// missing one.
std::string Env(const char *name) {
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

void Trace(const std::string &line) {
    const std::string path = Env("TAMSEL_ENGINE_TRACE");
    if (path.empty()) return;
    if (FILE *f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Screen position and size of the window: edges 10, 20, 1290, 740 give "10,20 1280x720".
std::string Rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    char text[96];
    std::snprintf(text, sizeof text, "%ld,%ld %ldx%ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return text;
}

// The controller is null for messages that arrive while CreateWindowExW is still running, and
// again once the controller is being destroyed, so it is checked before use.
LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *controller = reinterpret_cast<TamselViewControllerState *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case kDrawFrame: {
            // The frame is drawn into the window's surface whether or not it is visible yet.
            HDC dc = GetDC(window);
            RECT r{};
            GetClientRect(window, &r);
            HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x10, 0x2A));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            ReleaseDC(window, dc);
            if (controller && controller->engine && controller->engine->nextFrame) {
                HWND top = GetAncestor(window, GA_ROOT);
                Trace(std::string("frame drawn; window visible ") + (IsWindowVisible(top) ? "yes" : "no"));
                auto callback = controller->engine->nextFrame;
                // Cleared before the call, which makes the callback one-shot and lets it register
                // a successor without having it wiped afterwards.
                controller->engine->nextFrame = nullptr;
                callback(controller->engine->nextFrameContext);
                WINDOWPLACEMENT placement{};
                placement.length = sizeof placement;
                GetWindowPlacement(top, &placement);
                Trace(std::string("after the callback: window visible ") + (IsWindowVisible(top) ? "yes" : "no") +
                      ", shown " + (placement.showCmd == SW_SHOWNORMAL ? "normal" : "otherwise") + ", at " + Rect(top));
                // Posted rather than sent, so the window closes from the message loop after this
                // handler has returned; closing it here could destroy the controller in the middle
                // of its own message.
                if (Env("TAMSEL_STAND_IN") == "close-after-frame") PostMessageW(top, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x10, 0x2A));
            FillRect(dc, &ps.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_SETFOCUS:
            Trace("view focused");
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// A WS_CHILD window needs a parent at creation. This one-pixel popup is created hidden and holds
// each new view until the host reparents it.
HWND ParkingWindow() {
    static HWND parking =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return parking;
}

}  // namespace

extern "C" {

TamselEngineRef TamselEngineCreate(const TamselEngineProject *project) {
    std::string line = "engineCreate";
    if (project) {
        line += std::string(" assets=") + project->assets_path + " text=" + project->text_data_path +
                " app=" + project->app_path + " entry=" + (project->entry_point ? project->entry_point : "");
    }
    // COM as the host started it: S_FALSE means already a single-threaded apartment on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means that the thread is in a multithreaded apartment. S_OK means that
    // this call was the first on the thread, hence com=none.
    line += com == S_FALSE ? " com=sta" : com == RPC_E_CHANGED_MODE ? " com=mta" : " com=none";
    // S_FALSE counts as success too and needs its own CoUninitialize; a failed call must not be
    // balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    // Written before the failure checks, so a refused creation leaves its line too.
    Trace(line);
    if (!project || Env("TAMSEL_STAND_IN") == "fail") return nullptr;
    auto *engine = new TamselEngineState;
    for (int i = 0; i < project->argument_count; ++i) {
        engine->arguments.emplace_back(project->arguments[i]);
        Trace("argument [" + engine->arguments.back() + "]");
    }
    return engine;
}

// For an engine that no controller has taken over. A controller deletes its engine itself, so
// calling both would free it twice.
bool TamselEngineDestroy(TamselEngineRef engine) {
    Trace("engineDestroy");
    delete engine;
    return true;
}

TamselMessengerRef TamselEngineGetMessenger(TamselEngineRef engine) {
    Trace("engineGetMessenger");
    return engine ? &engine->messenger : nullptr;
}

// There is one registrar per engine: a second call renames it and returns the same pointer.
TamselRegistrarRef TamselEngineGetRegistrar(TamselEngineRef engine, const char *plugin_name) {
    Trace(std::string("engineGetRegistrar ") + (plugin_name ? plugin_name : ""));
    if (!engine) return nullptr;
    engine->registrar.name = plugin_name ? plugin_name : "";
    return &engine->registrar;
}

// Holds a single callback; a later call replaces one that has not fired yet.
void TamselEngineSetNextFrameCallback(TamselEngineRef engine, TamselNextFrameCallback callback, void *context) {
    Trace("engineSetNextFrameCallback");
    if (!engine) return;
    engine->nextFrame = callback;
    engine->nextFrameContext = context;
}

void TamselEngineReloadSystemFonts(TamselEngineRef) { Trace("engineReloadSystemFonts"); }

// Takes ownership of the engine: on success the controller deletes it later, and when the view
// window cannot be created it is deleted here. The caller must not destroy an engine it has passed
// in, whatever the result.
TamselViewControllerRef TamselViewControllerCreate(int width, int height, TamselEngineRef engine) {
    Trace("controllerCreate " + std::to_string(width) + "x" + std::to_string(height));
    if (!engine) return nullptr;
    static bool registered = false;
    if (!registered) {
        WNDCLASSW cls{};
        cls.lpfnWndProc = ViewProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        cls.lpszClassName = kViewClass;
        RegisterClassW(&cls);
        registered = true;
    }
    auto *controller = new TamselViewControllerState;
    controller->engine = engine;
    controller->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                              ParkingWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!controller->view.window) {
        delete engine;
        delete controller;
        return nullptr;
    }
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return controller;
}

void TamselViewControllerDestroy(TamselViewControllerRef controller) {
    Trace("controllerDestroy");
    if (!controller) return;
    // Detached first, because DestroyWindow sends messages to ViewProc synchronously and they must
    // not find a controller that is on its way out.
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, 0);
    DestroyWindow(controller->view.window);
    delete controller->engine;
    delete controller;
}

TamselEngineRef TamselViewControllerGetEngine(TamselViewControllerRef controller) {
    Trace("controllerGetEngine");
    return controller ? controller->engine : nullptr;
}

TamselViewRef TamselViewControllerGetView(TamselViewControllerRef controller) {
    Trace("controllerGetView");
    return controller ? &controller->view : nullptr;
}

void TamselViewControllerForceRedraw(TamselViewControllerRef controller) {
    Trace("controllerForceRedraw");
    // Only queued: the frame is drawn, and the callback fired, when the message loop runs, so the
    // caller can finish its set-up first.
    if (controller) PostMessageW(controller->view.window, kDrawFrame, 0, 0);
}

bool TamselViewControllerHandleTopLevelMessage(TamselViewControllerRef, TamselNativeWindow, uint32_t message, uintptr_t,
                                               intptr_t, intptr_t *) {
    if (message == WM_FONTCHANGE) Trace("offered WM_FONTCHANGE");
    // False leaves the message to the host's own handling; the result is not written.
    return false;
}

TamselNativeWindow TamselViewGetNativeWindow(TamselViewRef view) {
    Trace("viewGetNativeWindow");
    return view ? view->window : nullptr;
}

// Ignores the monitor and reports the DPI of the screen device context, or 96, the unscaled value,
// if that query gives nothing positive.
unsigned TamselGetDpiForMonitor(TamselMonitor) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

void TamselResyncOutputStreams(void) { Trace("resyncOutputStreams"); }

}  // extern "C"
