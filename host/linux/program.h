#pragma once
// The Linux program: start-up in the order of the Windows host, with Qt as the engine.
//   1. The arguments, as UTF-8, without the program path; "--version" alone prints the version.
//   2. Without a display Qt cannot draw: "Failed to create view controller." and exit code 1.
//   3. The Qt application (on Wayland when a compositor answers and no platform was asked for);
//      a later start hands its arguments to the running program and ends with exit code 0 (see
//      single_instance.h). The theme and the icon; the preference file serves the preference
//      channel; the sleep inhibitor follows playback.
//   4. The engine window: titled "tamsel_fm", at (10, 10), 1280 x 720 logical pixels, hidden until
//      the app's first frame; it ends the program when closed. Exit code 1 when it cannot be opened.
//      Once that frame is on screen, GStreamer starts in the background.
//   5. The title bar follows the desktop's light or dark setting.
//   6. The event loop; exit code 0 after a normal close.

#include "engine/engine_host.h"

namespace tamsel::host {

// argv[1..] as UTF-8: a valid text unchanged, anything else empty in its place.
Arguments collectArguments(int argc, char **argv);
// Whether Qt's platform (QT_QPA_PLATFORM, "-platform", or its default) reaches a display.
bool displayReachable(int argc, char **argv);
// Asks Qt for Wayland first (X11 after it) when a compositor answers on WAYLAND_DISPLAY and neither
// QT_QPA_PLATFORM nor "-platform" names a platform: Qt itself stays on X11 on GNOME's Wayland
// session and wherever XDG_SESSION_TYPE is not "wayland".
void preferWayland(int argc, char **argv);

int runHost(int argc, char **argv);

}  // namespace tamsel::host
