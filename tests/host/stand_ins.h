#pragma once
// Stand-ins of the desktop services the Linux host talks to, served on a private session bus:
// the desktop portal's Settings (the colour scheme) and the session manager's inhibitions.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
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

class StandInSessionManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    QStringList calls;  // "Inhibit <flags>", "Uninhibit <cookie>"
    QList<uint> active;

    bool serve(QDBusConnection bus) {
        return bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), this, QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.gnome.SessionManager"));
    }

public slots:
    uint Inhibit(const QString &, uint, const QString &, uint flags) {
        calls << QStringLiteral("Inhibit %1").arg(flags);
        active << ++_next;
        return _next;
    }
    void Uninhibit(uint cookie) {
        calls << QStringLiteral("Uninhibit %1").arg(cookie);
        active.removeAll(cookie);
    }

private:
    uint _next = 40;
};

}  // namespace tamsel::testing
