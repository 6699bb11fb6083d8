#include "linux/sleep_inhibitor.h"

#include "platform/debug_log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace tamsel::host {

namespace {
const QString kService = QStringLiteral("org.gnome.SessionManager");
const QString kPath = QStringLiteral("/org/gnome/SessionManager");
const QString kInterface = QStringLiteral("org.gnome.SessionManager");
constexpr uint kInhibitSuspend = 4;
}  // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection bus, QObject *parent)
    : QObject(parent), _state(std::make_shared<State>(State{std::move(bus), false, false, false, std::nullopt})) {}

SleepInhibitor::~SleepInhibitor() {
    // An answer still on its way is released when it arrives.
    _state->wanted = false;
    _release(*_state);
}

void SleepInhibitor::setPlaying(bool playing) {
    if (playing == _state->wanted) return;
    _state->wanted = playing;
    if (playing)
        _inhibit(_state);
    else
        _release(*_state);
}

void SleepInhibitor::_inhibit(const std::shared_ptr<State> &state) {
    if (state->pending || state->cookie || !state->bus.isConnected()) return;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("tamsel_fm") << uint(0) << QStringLiteral("Tamsel FM spielt einen Sender")
         << kInhibitSuspend;
    state->pending = true;
    auto *watcher = new QDBusPendingCallWatcher(state->bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [state](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        state->pending = false;
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            if (!state->failureLogged) {
                state->failureLogged = true;
                debugLog(QStringLiteral("sleep inhibition error: "), reply.errorMessage());
            }
            return;
        }
        state->cookie = reply.arguments().constFirst().toUInt();
        if (!state->wanted) _release(*state);  // paused while the request was on its way
    });
}

void SleepInhibitor::_release(State &state) {
    if (!state.cookie) return;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Uninhibit"));
    call << *state.cookie;
    state.cookie.reset();
    state.bus.send(call);
}

}  // namespace tamsel::host
