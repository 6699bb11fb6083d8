/*
 * Decides over the session bus whether this process serves later starts, hands its own start over,
 * or runs alone. claim() exports the object, tries to take the name and, if that fails, calls
 * Start on the name's owner. In the owner, two adaptors turn incoming bus calls into started(),
 * which passes them to the callback given at construction.
 */
#include "linux/single_instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include <iostream>

namespace tamsel::host {

namespace {
QStringList toStringList(const Arguments &arguments) {
    QStringList out;
    for (const std::string &a : arguments) out << QString::fromStdString(a);
    return out;
}

Arguments toArguments(const QStringList &list) {
    Arguments out;
    for (const QString &a : list) out.push_back(a.toStdString());
    return out;
}
}  // namespace

// de.tamsel.tamsel_fm.Instance
class InstanceAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.tamsel.tamsel_fm.Instance")
public:
    explicit InstanceAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), _owner(owner) {}
public Q_SLOTS:
    void Start(const QStringList &arguments, const QVariantMap &platformData) {
        // The reply goes out when this slot returns, so the later start, blocked in claim(), waits
        // until the callback has finished.
        _owner->started(toArguments(arguments), platformData);
    }

private:
    SingleInstance *_owner;
};

// org.freedesktop.Application
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), _owner(owner) {}
public Q_SLOTS:
    void Activate(const QVariantMap &platformData) { _owner->started({}, platformData); }
    void Open(const QStringList &uris, const QVariantMap &platformData) {
        _owner->started(toArguments(uris), platformData);
    }
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &platformData) {
        _owner->started({}, platformData);
    }

private:
    SingleInstance *_owner;
};

SingleInstance::SingleInstance(QDBusConnection bus, OnStart onStart, QObject *parent)
    : QObject(parent), _bus(std::move(bus)), _onStart(std::move(onStart)) {
    // Both adaptors are children of this object, which deletes them. They must exist before
    // claim(), because ExportAdaptors publishes the adaptors found on the object.
    new InstanceAdaptor(this);
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() {
    // In the other roles claim() has left neither the name nor the object registered.
    if (_role != Role::first) return;
    _bus.unregisterObject(QString::fromLatin1(kObjectPath));
    _bus.unregisterService(QString::fromLatin1(kBusName));
}

SingleInstance::Role SingleInstance::claim(const Arguments &arguments, const QVariantMap &platformData) {
    // The fallback for each early return below, and for a hand-over that gets an error instead of
    // a reply.
    _role = Role::alone;
    QDBusConnectionInterface *bus = _bus.isConnected() ? _bus.interface() : nullptr;
    if (!bus) return _role;
    const QString name = QString::fromLatin1(kBusName);
    const QString path = QString::fromLatin1(kObjectPath);
    // The object is there before the name, so a later start never finds the name without it.
    if (!_bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) return _role;
    const auto taken = bus->registerService(name, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    // An error from the bus and a name that is already taken both lead on to the hand-over; the
    // reply to Start then settles the role.
    if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
        _role = Role::first;
        return _role;
    }
    _bus.unregisterObject(path);

    auto call = QDBusMessage::createMethodCall(name, path, QString::fromLatin1(kInterface), QStringLiteral("Start"));
    call << toStringList(arguments) << platformData;
    // Blocks this thread without running the event loop. A timeout comes back as an error message,
    // so the role stays alone.
    const QDBusMessage reply = _bus.call(call, QDBus::Block);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        _role = Role::handedOver;
    } else {
        std::cerr << "tamsel_fm: the running program did not answer (" << reply.errorMessage().toStdString()
                  << "); this one runs on its own." << std::endl;
    }
    return _role;
}

QVariantMap SingleInstance::platformDataFromEnvironment() {
    QVariantMap data;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    // Unset and empty variables are treated alike: the key is left out.
    if (!token.isEmpty()) data.insert(QStringLiteral("activation-token"), token);
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty()) data.insert(QStringLiteral("desktop-startup-id"), startupId);
    return data;
}

void SingleInstance::started(const Arguments &arguments, const QVariantMap &platformData) {
    // Activate and ActivateAction arrive here with an empty argument list, so the callback must
    // cope with having nothing to open.
    if (_onStart) _onStart(arguments, platformData);
}

}  // namespace tamsel::host

#include "single_instance.moc"
