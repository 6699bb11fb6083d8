#pragma once
// A private D-Bus session bus for one test process: a dbus-daemon started here, listening on a
// socket under /tmp, stopped (by its pid) when the object goes. Clients run with
// clientEnvironment() so that they talk to this bus only.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace tamsel::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    ~PrivateSessionBus() {
        for (const auto &name : _connections) QDBusConnection::disconnectFromBus(name);
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            if (!_daemon.waitForFinished(3000)) _daemon.kill();
            _daemon.waitForFinished(3000);
        }
    }

    // Starts the daemon; false when it does not come up.
    bool start() {
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:tmpdir=/tmp")});
        if (!_daemon.waitForStarted(5000)) return false;
        while (!_daemon.canReadLine())
            if (!_daemon.waitForReadyRead(5000)) return false;
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        return !_address.isEmpty();
    }
    const QString &address() const { return _address; }

    // A connection of this process to the bus, disconnected when the bus object goes.
    QDBusConnection connect(const QString &name) {
        _connections << name;
        return QDBusConnection::connectToBus(_address, name);
    }

    QProcessEnvironment clientEnvironment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
        return env;
    }

private:
    QProcess _daemon;
    QString _address;
    QStringList _connections;
};

}  // namespace tamsel::testing
