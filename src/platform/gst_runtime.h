#pragma once
// GStreamer's start-up, in the background. gst_init reads the plugin registry, and rebuilds it
// after plugins were installed or updated (a scanner process loads every plugin: 1 to 1.5 s); the
// first elements of a kind load their plugin and the libraries it brings (the HTTP source brings
// the HTTP and TLS libraries). None of that may hold up the window or the UI thread, so
// preload() does it on a thread of its own: the Linux program calls it once its window is on
// screen, a player at its first load. The plugins of the MP3 path are loaded then; the AAC
// decoder (FFmpeg's libraries) only when an AAC stream plays.
//
// Threading: any thread; the future finishes on the opening thread.

#include <QFuture>
#include <QString>

namespace tamsel {

class GstRuntime {
public:
    // Starts the opening once; returns at once.
    static void preload();
    // Finishes once the opening has, whether or not it worked. Asking for it does not start it.
    static QFuture<void> opened();
    // True once the opening finished.
    static bool isOpen();
    // Why GStreamer cannot play streams: empty when it can. Only valid once isOpen().
    static QString error();
    // Waits until an opening that has begun has ended; returns at once when none began. The program
    // calls it before it ends: exit runs the exit handlers of the libraries already initialised
    // while the loader may still be initialising others.
    static void awaitOpening();
};

}  // namespace tamsel
