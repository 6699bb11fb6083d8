#pragma once
// Keeps the computer from suspending while a station plays, on whichever desktop runs: it asks, in
// this order, until one agrees,
//   1. the desktop portal ("org.freedesktop.portal.Inhibit", flag 4: suspend), released by closing
//      the request object it answers with;
//   2. the power manager ("org.freedesktop.PowerManagement.Inhibit": KDE, Xfce), UnInhibit;
//   3. the screen saver ("org.freedesktop.ScreenSaver": idle, which is what suspends there), UnInhibit;
//   4. GNOME's session manager ("org.gnome.SessionManager", flag 4: suspend), Uninhibit.
// It asks while playing and releases what it took on pause, stop and at the end. The next request
// starts with the way that agreed last. Without a bus or with none of them nothing happens and
// nothing breaks; the failure is logged once ("sleep inhibition error: ").
//
// Threading: the GUI thread.

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <QCoroTask>

#include <optional>

namespace tamsel::host {

class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    enum class Way { portal, powerManagement, screenSaver, gnomeSession };

    explicit SleepInhibitor(QDBusConnection bus, QObject *parent = nullptr);
    // Releases what it holds; an answer still on its way is released when it arrives.
    ~SleepInhibitor() override;

    void setPlaying(bool playing);
    bool inhibited() const { return _held.has_value(); }
    // The way the inhibition was taken, while it is held.
    std::optional<Way> way() const { return _held ? std::optional<Way>(_held->way) : std::nullopt; }

    // What an agreeing service answered: the portal's request object or a cookie.
    struct Held {
        Way way;
        QVariant token;
    };

private:
    QCoro::Task<> _inhibit();

    QDBusConnection _bus;
    bool _wanted = false;
    bool _pending = false;
    bool _failureLogged = false;
    int _firstWay = 0;
    std::optional<Held> _held;
};

}  // namespace tamsel::host
