#pragma once
// Stand-ins of the desktop services the Linux host talks to, served on a private session bus:
// the desktop portal's Settings (the colour scheme) and the desktop's ways to keep the computer awake.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>

namespace tamsel::testing {

class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant colorScheme = QVariant::fromValue(uint(1));
    int reads = 0;

    // Serves the portal on the bus; false when the name is taken.
    bool serve(QDBusConnection bus) {
        _bus = bus;
        return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Sends SettingChanged for a key of the appearance group.
    void change(const QString &key, const QVariant &value) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
        _bus.send(signal);
    }

public slots:
    // The portal's first Read wraps the value in a second variant.
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message) {
        ++reads;
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            _bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("Requested setting not found")));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

private:
    QDBusConnection _bus{QString()};
};

// One of the desktop services that keep the computer awake, on a private bus: the portal's Inhibit
// (answers a request object, released by its Close), the power manager and the screen saver of KDE
// and Xfce (a cookie, UnInhibit) and GNOME's session manager (a cookie, Uninhibit). A refusing
// one answers every Inhibit with an error, as a portal without an inhibit back end does.
class StandInInhibitor : public QDBusVirtualObject {
public:
    enum class Kind { portal, powerManagement, screenSaver, gnomeSession };

    explicit StandInInhibitor(Kind kind, bool refuses = false) : _kind(kind), _refuses(refuses) {}
    ~StandInInhibitor() override {
        if (!_served) return;
        _bus.unregisterObject(path());
        _bus.unregisterService(service());
    }

    QStringList calls;   // "Inhibit", "release TOKEN"
    QStringList active;  // tokens given out and not released

    bool serve(QDBusConnection bus) {
        _bus = bus;
        _served = bus.registerVirtualObject(path(), this, QDBusConnection::SubPath) && bus.registerService(service());
        return _served;
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        const QString member = message.member();
        if (member == QLatin1String("Inhibit") && message.interface() == interface()) {
            calls << QStringLiteral("Inhibit");
            if (_refuses) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                         QStringLiteral("no inhibition here")));
                return true;
            }
            ++_next;
            if (_kind == Kind::portal) {
                const QString handle = path() + QStringLiteral("/request/1_1/t%1").arg(_next);
                active << handle;
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            } else {
                active << QString::number(_next);
                connection.send(message.createReply(QVariant::fromValue(_next)));
            }
            return true;
        }
        const bool portalClose = _kind == Kind::portal && member == QLatin1String("Close") &&
                                 message.interface() == QLatin1String("org.freedesktop.portal.Request");
        const bool cookieRelease =
            _kind != Kind::portal && message.interface() == interface() &&
            member == (_kind == Kind::gnomeSession ? QLatin1String("Uninhibit") : QLatin1String("UnInhibit"));
        if (!portalClose && !cookieRelease) return false;
        const QString token = portalClose ? message.path() : QString::number(message.arguments().value(0).toUInt());
        calls << QStringLiteral("release ") + token;
        active.removeAll(token);
        connection.send(message.createReply());
        return true;
    }

private:
    QString service() const {
        switch (_kind) {
            case Kind::portal:
                return QStringLiteral("org.freedesktop.portal.Desktop");
            case Kind::powerManagement:
                return QStringLiteral("org.freedesktop.PowerManagement");
            case Kind::screenSaver:
                return QStringLiteral("org.freedesktop.ScreenSaver");
            case Kind::gnomeSession:
                return QStringLiteral("org.gnome.SessionManager");
        }
        return {};
    }
    QString path() const {
        switch (_kind) {
            case Kind::portal:
                return QStringLiteral("/org/freedesktop/portal/desktop");
            case Kind::powerManagement:
                return QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
            case Kind::screenSaver:
                return QStringLiteral("/org/freedesktop/ScreenSaver");
            case Kind::gnomeSession:
                return QStringLiteral("/org/gnome/SessionManager");
        }
        return {};
    }
    QString interface() const {
        switch (_kind) {
            case Kind::portal:
                return QStringLiteral("org.freedesktop.portal.Inhibit");
            case Kind::powerManagement:
                return QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
            case Kind::screenSaver:
                return QStringLiteral("org.freedesktop.ScreenSaver");
            case Kind::gnomeSession:
                return QStringLiteral("org.gnome.SessionManager");
        }
        return {};
    }

    Kind _kind;
    bool _refuses;
    bool _served = false;
    uint _next = 40;
    QDBusConnection _bus{QString()};
};

}  // namespace tamsel::testing
