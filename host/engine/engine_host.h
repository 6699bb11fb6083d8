#pragma once
// The host's side of the engine seam, written once for both hosts: the project settings, the table
// of engine operations the host calls (the linked engine, or a recording stand-in in tests), and
// the start-up of the engine inside a window that exists: engine from the project, its messenger,
// the view controller for the client area, the audio output's registration, the view as the
// window's content, the next-frame callback that shows the window, and a forced redraw, in that
// order.
//
// Threading: the thread of the host's message loop.

#include "engine_api.h"
#include "tamsel_version.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tamsel::host {

inline constexpr const char *kDisplayVersion = TAMSEL_DISPLAY_VERSION;  // MAJOR.MINOR.PATCH+BUILD
inline constexpr const char *kWindowTitle = "tamsel_fm";
inline constexpr int kOriginX = 10;
inline constexpr int kOriginY = 10;
inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 720;

struct Project {
    std::string assetsPath;
    std::string textDataPath;
    std::string appPath;
    std::string entryPoint;  // empty: the engine's default
    std::vector<std::string> arguments;
};

// The project of the data folder "data": its paths joined with the platform's separator.
Project projectFromDataFolder(char separator, std::vector<std::string> arguments);

// The engine operations the host calls. linkedEngine() gives the library's own.
struct EngineApi {
    decltype(&TamselEngineCreate) engineCreate;
    decltype(&TamselEngineDestroy) engineDestroy;
    decltype(&TamselEngineGetMessenger) engineGetMessenger;
    decltype(&TamselEngineGetRegistrar) engineGetRegistrar;
    decltype(&TamselEngineSetNextFrameCallback) engineSetNextFrameCallback;
    decltype(&TamselEngineReloadSystemFonts) engineReloadSystemFonts;
    decltype(&TamselViewControllerCreate) controllerCreate;
    decltype(&TamselViewControllerDestroy) controllerDestroy;
    decltype(&TamselViewControllerGetEngine) controllerGetEngine;
    decltype(&TamselViewControllerGetView) controllerGetView;
    decltype(&TamselViewControllerForceRedraw) controllerForceRedraw;
    decltype(&TamselViewControllerHandleTopLevelMessage) controllerHandleTopLevelMessage;
    decltype(&TamselViewGetNativeWindow) viewGetNativeWindow;
    decltype(&TamselAudioOutputRegisterWithRegistrar) audioOutputRegister;
};
EngineApi linkedEngine();

// The engine and its view controller inside one host window.
class EngineHosting {
public:
    // What the engine needs of the window it runs in.
    struct Window {
        std::function<void(TamselNativeWindow content)> attachContent;
        std::function<void()> showOnScreen;
    };

    EngineHosting(EngineApi api, Project project);
    EngineHosting(const EngineHosting &) = delete;
    EngineHosting &operator=(const EngineHosting &) = delete;
    ~EngineHosting();

    // Starts the engine in the window's client area of width x height physical pixels. False when
    // the controller has no engine or no view; "Failed to create view controller." goes to errors
    // when the controller cannot be made.
    bool start(int width, int height, Window window, std::ostream &errors);
    bool hasController() const { return _controller != nullptr; }
    // Offers a top-level window message; true with *result when the engine handled it.
    bool offerMessage(TamselNativeWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t *result);
    void reloadSystemFonts();
    // Destroys the view controller (view, then engine); nothing when there is none.
    void destroy();

    const Project &project() const { return _project; }

private:
    static void _frameDrawn(void *context);

    EngineApi _api;
    Project _project;
    TamselViewControllerRef _controller = nullptr;
    std::function<void()> _show;
};

// The host's arguments as UTF-8 texts, without the program path.
using Arguments = std::vector<std::string>;
// A valid UTF-8 text unchanged, anything else empty.
std::string validUtf8OrEmpty(const std::string &bytes);

}  // namespace tamsel::host
