#pragma once

#include <QFuture>

#include <mpv/client.h>

namespace tamsel {

// libmpv, opened at run time rather than linked. With the codecs, formats and filters it brings,
// it is most of the program's shared libraries; loading and relocating them took about 0.2 s
// before anything else could run, so the window showed that much later. preload() opens it on a
// thread of its own; the program calls it once its window is on screen, since dlopen holds the
// dynamic loader's lock until all of those libraries are relocated, and any plug-in the window
// loads meanwhile waits for that. Whatever needs the library before then opens it and waits.
struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_set_property_string) setPropertyString = nullptr;
    decltype(&::mpv_get_property) getProperty = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_command_string) commandString = nullptr;
    decltype(&::mpv_command_ret) commandRet = nullptr;
    decltype(&::mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;

    // Starts opening libmpv in the background, once; returns at once.
    static void preload();
    // Finishes once opening has, whether or not it worked: get() then returns (or throws) at once.
    // Asking for it does not start the opening.
    static QFuture<void> opened();
    // Waits until an opening that has begun has ended; returns at once when none began. The program
    // calls it before it ends: exit runs the exit handlers of the libraries already initialised while
    // the loader may still be initialising others, and one of them then leaks or crashes.
    static void awaitOpening();
    // Starts opening libmpv if nothing has yet, and waits until it is open. Throws Failure with the
    // loader's reason when it cannot be opened or lacks a function.
    static const MpvLibrary &get();
};

}  // namespace tamsel
