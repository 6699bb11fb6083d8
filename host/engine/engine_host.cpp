/*
 * Starts the engine inside a host window through the function table it was given, and releases it
 * again. start() builds the C settings from the stored project, gives the engine to a view
 * controller and from then on reaches it only through that controller. The controller pointer is
 * the shared state: while it is null, messages and font reloads do nothing. The UTF-8 check at the
 * end stands apart from this.
 */
#include "engine_host.h"

namespace tamsel::host {

Project projectFromDataFolder(char separator, std::vector<std::string> arguments) {
    const std::string data = "data";
    Project p;
    p.assetsPath = data + separator + "tamsel_assets";
    p.textDataPath = data + separator + "tamsel_text.dat";
    p.appPath = data + separator + "app.so";
    p.arguments = std::move(arguments);
    return p;
}

// Filled by position, so the order here must match the members of EngineApi.
EngineApi linkedEngine() {
    return {&TamselEngineCreate,
            &TamselEngineDestroy,
            &TamselEngineGetMessenger,
            &TamselEngineGetRegistrar,
            &TamselEngineSetNextFrameCallback,
            &TamselEngineReloadSystemFonts,
            &TamselViewControllerCreate,
            &TamselViewControllerDestroy,
            &TamselViewControllerGetEngine,
            &TamselViewControllerGetView,
            &TamselViewControllerForceRedraw,
            &TamselViewControllerHandleTopLevelMessage,
            &TamselViewGetNativeWindow,
            &TamselAudioOutputRegisterWithRegistrar};
}

EngineHosting::EngineHosting(EngineApi api, Project project) : _api(api), _project(std::move(project)) {}

EngineHosting::~EngineHosting() { destroy(); }

bool EngineHosting::start(int width, int height, Window window, std::ostream &errors) {
    // A second start releases the earlier controller first, so one object never holds two.
    destroy();
    // The pointers borrow from the strings in _project, which stay unchanged during the create
    // call.
    std::vector<const char *> argv;
    argv.reserve(_project.arguments.size());
    for (const auto &a : _project.arguments) argv.push_back(a.c_str());
    TamselEngineProject settings{};
    settings.struct_size = sizeof settings;
    settings.assets_path = _project.assetsPath.c_str();
    settings.text_data_path = _project.textDataPath.c_str();
    settings.app_path = _project.appPath.c_str();
    settings.entry_point = _project.entryPoint.empty() ? nullptr : _project.entryPoint.c_str();
    settings.argument_count = static_cast<int>(argv.size());
    settings.arguments = argv.data();

    TamselEngineRef engine = _api.engineCreate(&settings);
    if (engine) {
        (void)_api.engineGetMessenger(engine);  // the plug-ins reach it through their registrar
        _controller = _api.controllerCreate(width, height, engine);
    }
    // Covers both failures, no engine and no controller. The engine needs no destroy here, since
    // controllerCreate releases it when it fails.
    if (!_controller) {
        errors << "Failed to create view controller." << std::endl;
        return false;
    }
    TamselEngineRef running = _api.controllerGetEngine(_controller);
    TamselViewRef view = _api.controllerGetView(_controller);
    // The controller is kept in this case: hasController() stays true until destroy() or the next
    // start.
    if (!running || !view) return false;

    _api.audioOutputRegister(_api.engineGetRegistrar(running, TAMSEL_AUDIO_OUTPUT_PLUGIN));
    window.attachContent(_api.viewGetNativeWindow(view));
    // Stored before the callback is registered, so that a drawn frame finds it. The callback gets
    // this object's address, which must therefore stay valid while the engine runs.
    _show = std::move(window.showOnScreen);
    _api.engineSetNextFrameCallback(running, &EngineHosting::_frameDrawn, this);
    _api.controllerForceRedraw(_controller);
    return true;
}

void EngineHosting::_frameDrawn(void *context) {
    auto *self = static_cast<EngineHosting *>(context);
    if (self->_show) self->_show();
}

bool EngineHosting::offerMessage(TamselNativeWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                 intptr_t *result) {
    if (!_controller) return false;
    return _api.controllerHandleTopLevelMessage(_controller, window, message, wparam, lparam, result);
}

void EngineHosting::reloadSystemFonts() {
    if (_controller) _api.engineReloadSystemFonts(_api.controllerGetEngine(_controller));
}

void EngineHosting::destroy() {
    if (!_controller) return;
    // Both members are cleared before the release, so a message or frame callback arriving during
    // it finds nothing to act on.
    auto *controller = _controller;
    _controller = nullptr;
    _show = nullptr;
    _api.controllerDestroy(controller);
}

namespace {
// Length of the UTF-8 sequence at s[i], or 0 when it is not a valid, shortest-form scalar value.
size_t sequenceLength(const std::string &s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07u;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot begin a sequence.
        return 0;
    }
    // Keeps the loop below from reading past the end when the text stops in mid-sequence.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses longer forms than needed, such as C0 80 for zero, and the surrogates D800 to DFFF.
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}
}  // namespace

// One bad sequence empties the whole text, so the result alone does not tell bad input from empty
// input.
std::string validUtf8OrEmpty(const std::string &bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequenceLength(bytes, i);
        if (n == 0) return {};
        i += n;
    }
    return bytes;
}

}  // namespace tamsel::host
