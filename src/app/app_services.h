#pragma once
// What the program is made of, chosen in one place. The program's entry builds the real parts once
// (programServices) and hands them to the app root, which gives each screen what it uses through
// its constructor; tests build the same struct from doubles (virtual time, fake HTTP, a private
// preference store and channel).
//
// Threading: UI thread only.

#include "live/settings.h"
#include "radio/playback_binding.h"
#include "ui/window_timing.h"

#include <memory>

namespace tamsel {

class AppLifecycle;
class HttpClient;
class LocalPrefs;
class MethodChannel;

struct AppServices {
    const Clock *clock = nullptr;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<HttpClient> http;
    LocalPrefs *prefs = nullptr;
    MethodChannel *channel = nullptr;  // the host's permissions channel
    AppLifecycle *lifecycle = nullptr;
    AudioLink audio;  // the audio handler and status that the audio start-up made
    LiveSettings settings = LiveSettings::defaults();

    Timing timing() const { return {clock, scheduler}; }
};

// The real parts: the system's clock and the Qt event loop's scheduler, the process's HTTP client,
// preference store, permissions channel and lifecycle, the start-up's audio, the settings from the
// environment.
AppServices programServices();

}  // namespace tamsel
