#pragma once
// One program per session. The first start takes the well-known name "de.tamsel.tamsel_fm" on the
// session bus and answers there; a later start hands its arguments to it and ends, and the first
// shows and focuses its window. Without a session bus every start runs on its own, as before.
//
// On the bus, at the object "/de/tamsel/tamsel_fm":
// - de.tamsel.tamsel_fm.Instance.Start(as arguments, a{sv} platform_data): a later start of the
//   program, with its arguments (UTF-8, without the program path).
// - org.freedesktop.Application: Activate(a{sv} platform_data), Open(as uris, a{sv} platform_data)
//   and ActivateAction(s name, av parameter, a{sv} platform_data), the desktop's own ways to bring
//   a running program forward. Open hands the addresses on as arguments; every action only
//   activates.
// platform_data carries what lets the running program take the focus: "activation-token" (Wayland's
// XDG activation) and "desktop-startup-id" (X11 startup notification) of the start that asked, as
// the desktop handed them to it in XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID.
//
// Threading: the GUI thread.

#include "engine/engine_host.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace tamsel::host {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kBusName = "de.tamsel.tamsel_fm";
    static constexpr const char *kObjectPath = "/de/tamsel/tamsel_fm";
    static constexpr const char *kInterface = "de.tamsel.tamsel_fm.Instance";

    enum class Role {
        first,       // this process has the name and answers later starts
        handedOver,  // another process has it and took the arguments: end this one with exit code 0
        alone,       // no bus, or the name's owner did not answer: run on its own
    };
    // Called in the first process for every later start (and every activation by the desktop).
    using OnStart = std::function<void(const Arguments &arguments, const QVariantMap &platformData)>;

    SingleInstance(QDBusConnection bus, OnStart onStart, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name and serves it, or hands arguments and platformData to the process that has it
    // (waiting for its answer).
    Role claim(const Arguments &arguments, const QVariantMap &platformData);
    Role role() const { return _role; }

    // The activation token and startup id this process was started with, for claim().
    static QVariantMap platformDataFromEnvironment();

    // For the adaptors.
    void started(const Arguments &arguments, const QVariantMap &platformData);

private:
    QDBusConnection _bus;
    OnStart _onStart;
    Role _role = Role::alone;
};

}  // namespace tamsel::host
