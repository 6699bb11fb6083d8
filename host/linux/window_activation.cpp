#include "linux/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tamsel::host {

namespace {
xcb_atom_t internAtom(xcb_connection_t *c, const char *name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The time of a startup id ("..._TIME<server time>"), else the current time.
uint32_t startupTime(const QString &startupId) {
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    bool ok = false;
    const uint value = at >= 0 ? startupId.mid(at + 5).toUInt(&ok) : 0;
    return ok ? value : uint32_t(XCB_CURRENT_TIME);
}

// Qt asks the window manager with the time of the last X event it saw, which a window manager
// preventing focus stealing may refuse (and an X server without one ignores when the focus moved
// since). The request is made again as the desktop's own: with a window manager, as a pager's
// request (source 2); without one, the focus is set directly.
void activateOnX11(QWidget *window, const QString &startupId) {
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t *c = x11->connection();
    const xcb_window_t win = static_cast<xcb_window_t>(window->winId());
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return;
    const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    auto cookie = xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    const bool windowManager = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    if (windowManager) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = win;
        event.type = internAtom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;
        event.data.data32[1] = startupTime(startupId);
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, win, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}
}  // namespace

void bringForward(QWidget *window, const QVariantMap &platformData) {
    if (!window || !window->isVisible()) return;
    const QString platform = QGuiApplication::platformName();
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    // Qt's Wayland window takes the token from the environment when it asks to be activated.
    if (platform.startsWith(QLatin1String("wayland")) && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (platform == QLatin1String("xcb"))
        activateOnX11(window, platformData.value(QStringLiteral("desktop-startup-id")).toString());
}

}  // namespace tamsel::host
