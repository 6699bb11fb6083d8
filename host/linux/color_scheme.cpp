/*
 * Asks the desktop portal once for the colour scheme and then listens for its changes. The first
 * answer and the later signals meet in _deliver(), which strips the variant layers, accepts only
 * integer types and passes the resulting theme to the callback given at construction.
 * setGtkThemeVariant() stands apart from the watcher: it writes a theme to a window as an X11
 * property.
 */
#include "linux/color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace tamsel::host {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal's older Read wraps the value in a second variant.
QVariant unwrap(QVariant v) {
    // Each pass takes off one layer and the loop ends at the first plain value: a number inside
    // two variants needs two passes, and the third stops at it. The bound keeps deeper nesting
    // from being followed further.
    for (int depth = 0; depth < 3; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
        } else
            break;
    }
    return v;
}
}  // namespace

// A number outside the documented ones, such as 7, also gives light.
TitleBarTheme themeForColorScheme(uint value) { return value == 1 ? TitleBarTheme::dark : TitleBarTheme::light; }

ColorSchemeWatcher::ColorSchemeWatcher(QDBusConnection bus, Apply apply, QObject *parent)
    : QObject(parent), _bus(std::move(bus)), _apply(std::move(apply)) {
    // Without a bus there is neither a subscription nor a question, so the callback is not called.
    if (!_bus.isConnected()) return;
    // The slot's parameter type must be known by name before Qt can match the signal to it.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the first read, so that a change made just after the portal has answered
    // still arrives as a signal.
    _bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(_settingChanged(QString, QString, QDBusVariant)));
    _read();
}

void ColorSchemeWatcher::_read() {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    // The call does not block the GUI thread. As a child of this object, the pending watcher goes
    // away with it, and no late answer reaches a dead object.
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error reply, as when no portal runs, ends here without a call.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            _deliver(reply.arguments().constFirst());
    });
}

// The signal reports changes of other settings too, hence the filter on both group and key.
void ColorSchemeWatcher::_settingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    if (group == kGroup && key == kKey) _deliver(value.variant());
}

void ColorSchemeWatcher::_deliver(const QVariant &value) {
    const QVariant v = unwrap(value);
    // The type is checked first because toUInt() would also turn the text "1" or a true into 1,
    // and so into dark.
    switch (v.metaType().id()) {
        case QMetaType::UInt:
        case QMetaType::Int:
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            _apply(themeForColorScheme(v.toUInt()));
            break;
        default:
            break;  // not a number: the title bar keeps what it has
    }
}

void setGtkThemeVariant(QWidget *window, TitleBarTheme theme) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t *c = x11->connection();
    const auto atom = [c](const char *name) {
        // The 0 lets the server create an atom that does not exist yet. Waiting for the reply
        // costs a round trip, and the reply is the caller's to free.
        auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (reply) a = reply->atom;
        free(reply);
        return a;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    const QByteArray text = theme == TitleBarTheme::dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // Format 8 counts the length in bytes, 4 for "dark" and 5 for "light", with no closing zero.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    // xcb buffers requests; without the flush the change could wait until something else is sent.
    xcb_flush(c);
}

}  // namespace tamsel::host
