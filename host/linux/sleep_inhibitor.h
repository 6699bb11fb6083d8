#pragma once
// Keeps the session from suspending while a station plays: the session manager's Inhibit
// ("org.gnome.SessionManager", flag 4: suspend) while playing, Uninhibit on pause, stop and at the
// end. Without a bus or a session manager nothing happens and nothing breaks; the failure is
// logged once ("sleep inhibition error: ").
//
// Threading: the GUI thread.

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace tamsel::host {

class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    explicit SleepInhibitor(QDBusConnection bus, QObject *parent = nullptr);
    ~SleepInhibitor() override;

    void setPlaying(bool playing);
    bool inhibited() const { return _state->cookie.has_value(); }

private:
    // Shared with an answer still on its way, which may arrive after the inhibitor is gone.
    struct State {
        QDBusConnection bus;
        bool wanted = false;
        bool pending = false;
        bool failureLogged = false;
        std::optional<uint> cookie;
    };
    static void _inhibit(const std::shared_ptr<State> &state);
    static void _release(State &state);

    std::shared_ptr<State> _state;
};

}  // namespace tamsel::host
