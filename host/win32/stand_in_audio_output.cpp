// A stand-in audio output: its registration is only written to the trace file (TAMSEL_ENGINE_TRACE).
#define TAMSEL_AUDIO_OUTPUT_BUILDING
#include "engine/engine_api.h"

#include <windows.h>

#include <cstdio>

extern "C" void TamselAudioOutputRegisterWithRegistrar(TamselRegistrarRef registrar) {
    char path[1024];
    const DWORD n = GetEnvironmentVariableA("TAMSEL_ENGINE_TRACE", path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    if (FILE *f = std::fopen(path, "ab")) {
        std::fprintf(f, "audioOutputRegister %s\n", registrar ? "with registrar" : "without registrar");
        std::fclose(f);
    }
}
