#pragma once
// The Linux engine behind the seam of engine/engine_api.h: Qt runs the app. The engine's view is a
// plain widget; the app's root is built into it when the first frame is drawn, so the audio output
// is registered by then. A frame drawn while the window is hidden is rendered off screen, so the
// window can appear with its content. Messages of the top-level window are Qt events, which Qt
// routes itself: the engine handles none of them.
//
// Needs a QApplication. Threading: the GUI thread.

#include "engine/engine_api.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tamsel {
class MethodChannel;
}

namespace tamsel::host {

// Builds the content of an engine's view (default: the app's root). Tests give a plain widget.
void setViewContentFactory(std::function<QWidget *()> factory);

// The channel of that name on the engine's messenger; null when the engine has no such channel.
MethodChannel *messengerChannel(TamselMessengerRef messenger, const QString &name);
TamselMessengerRef registrarMessenger(TamselRegistrarRef registrar);

}  // namespace tamsel::host
