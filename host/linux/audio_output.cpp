// The audio output on Linux: its registration runs the app's audio start-up (audio session,
// media-session service, the one audio handler), once per process.
#include "audio/audio_startup.h"
#include "engine/engine_api.h"

extern "C" void TamselAudioOutputRegisterWithRegistrar(TamselRegistrarRef registrar) {
    static bool started = false;
    if (!registrar || started) return;
    started = true;
    tamsel::AudioStartupOptions options;
    options.clock = &tamsel::systemClock();
    options.scheduler = tamsel::systemScheduler();
    tamsel::startAudio(std::move(options));
}
