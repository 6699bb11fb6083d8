#ifndef TAMSEL_HOST_ENGINE_API_H
#define TAMSEL_HOST_ENGINE_API_H
/* The engine seam: every operation a host calls on the engine that runs the app, as one C interface
 * that both hosts use. On Linux the engine is Qt, linked into the program (host/linux/qt_engine.cpp);
 * on Windows it is a separate library linked by import (host/win32/stand_in_engine.cpp builds the
 * test engine). The audio output is a second library with one entry, its registration.
 *
 * Ownership: an engine belongs to its creator until a view controller is made from it; from then on
 * it belongs to the controller, and destroying the controller releases view and engine. Destroying
 * an engine directly is allowed only while the host still owns it.
 *
 * Threading: every call on the thread that runs the host's message loop; callbacks arrive there. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#ifdef TAMSEL_ENGINE_BUILDING
#define TAMSEL_ENGINE_EXPORT __declspec(dllexport)
#else
#define TAMSEL_ENGINE_EXPORT __declspec(dllimport)
#endif
#ifdef TAMSEL_AUDIO_OUTPUT_BUILDING
#define TAMSEL_AUDIO_OUTPUT_EXPORT __declspec(dllexport)
#else
#define TAMSEL_AUDIO_OUTPUT_EXPORT __declspec(dllimport)
#endif
#else
#define TAMSEL_ENGINE_EXPORT
#define TAMSEL_AUDIO_OUTPUT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TamselEngineState *TamselEngineRef;
typedef struct TamselViewControllerState *TamselViewControllerRef;
typedef struct TamselViewState *TamselViewRef;
typedef struct TamselMessengerState *TamselMessengerRef;
typedef struct TamselRegistrarState *TamselRegistrarRef;
/* A native window: HWND on Windows, QWidget * on Linux. */
typedef void *TamselNativeWindow;
/* A monitor: HMONITOR on Windows, QScreen * on Linux. */
typedef void *TamselMonitor;
typedef void (*TamselNextFrameCallback)(void *context);

/* What the engine is started with. Paths are relative to the working directory and handed over
 * unchanged; arguments are UTF-8, without the program path. */
typedef struct {
    size_t struct_size;
    const char *assets_path;
    const char *text_data_path;
    const char *app_path;
    const char *entry_point; /* NULL or "": the engine's default entry */
    int argument_count;
    const char **arguments;
} TamselEngineProject;

/* The engine, or NULL on failure. */
TAMSEL_ENGINE_EXPORT TamselEngineRef TamselEngineCreate(const TamselEngineProject *project);
/* Only while the host still owns the engine. */
TAMSEL_ENGINE_EXPORT bool TamselEngineDestroy(TamselEngineRef engine);
TAMSEL_ENGINE_EXPORT TamselMessengerRef TamselEngineGetMessenger(TamselEngineRef engine);
TAMSEL_ENGINE_EXPORT TamselRegistrarRef TamselEngineGetRegistrar(TamselEngineRef engine, const char *plugin_name);
/* The callback runs once, after the next frame has been drawn. */
TAMSEL_ENGINE_EXPORT void TamselEngineSetNextFrameCallback(TamselEngineRef engine, TamselNextFrameCallback callback,
                                                           void *context);
TAMSEL_ENGINE_EXPORT void TamselEngineReloadSystemFonts(TamselEngineRef engine);

/* Takes over the engine; NULL on failure (the engine is then released). Width and height are the
 * client area in physical pixels. */
TAMSEL_ENGINE_EXPORT TamselViewControllerRef TamselViewControllerCreate(int width, int height, TamselEngineRef engine);
/* Releases view and engine. */
TAMSEL_ENGINE_EXPORT void TamselViewControllerDestroy(TamselViewControllerRef controller);
TAMSEL_ENGINE_EXPORT TamselEngineRef TamselViewControllerGetEngine(TamselViewControllerRef controller);
TAMSEL_ENGINE_EXPORT TamselViewRef TamselViewControllerGetView(TamselViewControllerRef controller);
/* Schedules a frame even if the first one was already drawn. */
TAMSEL_ENGINE_EXPORT void TamselViewControllerForceRedraw(TamselViewControllerRef controller);
/* Offers a message of the top-level window; true with *result when the engine handled it. On Linux
 * the message is a QEvent type and wparam the QEvent *. */
TAMSEL_ENGINE_EXPORT bool TamselViewControllerHandleTopLevelMessage(TamselViewControllerRef controller,
                                                                    TamselNativeWindow window, uint32_t message,
                                                                    uintptr_t wparam, intptr_t lparam,
                                                                    intptr_t *result);
TAMSEL_ENGINE_EXPORT TamselNativeWindow TamselViewGetNativeWindow(TamselViewRef view);

TAMSEL_ENGINE_EXPORT unsigned TamselGetDpiForMonitor(TamselMonitor monitor);
/* After the host attached a console: the engine's output streams follow it. */
TAMSEL_ENGINE_EXPORT void TamselResyncOutputStreams(void);

/* The audio output's registration name and entry. */
#define TAMSEL_AUDIO_OUTPUT_PLUGIN "TamselAudioOutput"
TAMSEL_AUDIO_OUTPUT_EXPORT void TamselAudioOutputRegisterWithRegistrar(TamselRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
