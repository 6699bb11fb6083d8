#pragma once
// Bringing the program's window forward when a later start (or the desktop) asks for it.
//
// Threading: the GUI thread.

#include <QVariantMap>

class QWidget;

namespace tamsel::host {

// Shows the window out of the minimised state, raises it and gives it the focus. platformData
// may hold the asking start's "activation-token" (Wayland) and "desktop-startup-id" (X11), which
// let the compositor or window manager pass the focus on. A window not shown yet is left alone:
// it takes the focus when it appears.
void bringForward(QWidget *window, const QVariantMap &platformData);

}  // namespace tamsel::host
