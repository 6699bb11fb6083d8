/*
 * Holds at most one suspend or idle inhibition over D-Bus while playback is wanted. setPlaying()
 * records the wish and starts a coroutine that asks one service after another; the first usable
 * answer is stored with the way it came from, because releasing it needs the same service. The
 * wish can change while a request is under way, so the coroutine compares the answer with the
 * current wish when it arrives. One request runs at a time, guarded by _pending.
 */
#include "linux/sleep_inhibitor.h"

#include "platform/debug_log.h"
#include "platform/detached.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tamsel::host {

namespace {
using Way = SleepInhibitor::Way;
using Held = SleepInhibitor::Held;

// _firstWay is an index into this array, so its initial 0 means the portal.
constexpr std::array kWays = {Way::portal, Way::powerManagement, Way::screenSaver, Way::gnomeSession};
constexpr uint kInhibitSuspend = 4;  // the portal's and GNOME's flag

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");

QString reason() { return QStringLiteral("Tamsel FM spielt einen Sender"); }

QDBusMessage inhibitCall(Way way) {
    // The services take different arguments: the portal wants the flag second and the reason in a
    // map, GNOME wants the flag last, and the other two take just a name and a reason. The flag
    // must be a uint, since D-Bus calls are typed.
    QDBusMessage call;
    switch (way) {
        case Way::portal:
            call = QDBusMessage::createMethodCall(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                  QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                  QStringLiteral("Inhibit"));
            call << QString() << kInhibitSuspend << QVariantMap{{QStringLiteral("reason"), reason()}};
            break;
        case Way::powerManagement:
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PowerManagement"),
                                                  QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                                  QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                                  QStringLiteral("Inhibit"));
            call << QStringLiteral("Tamsel FM") << reason();
            break;
        case Way::screenSaver:
            call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
            call << QStringLiteral("Tamsel FM") << reason();
            break;
        case Way::gnomeSession:
            call = QDBusMessage::createMethodCall(
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"));
            call << QStringLiteral("tamsel_fm") << uint(0) << reason() << kInhibitSuspend;
            break;
    }
    return call;
}

// What the service agreed to, or none when it refused or answered something else.
std::optional<Held> heldFrom(Way way, const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (way == Way::portal) {
        // The portal answers with an object path. It is kept as a string, because release() calls
        // Close on that very object.
        if (value.metaType() != QMetaType::fromType<QDBusObjectPath>()) return std::nullopt;
        return Held{way, value.value<QDBusObjectPath>().path()};
    }
    // The others answer with a uint cookie. Another type counts as a refusal, since toUInt() in
    // release() could turn it into a wrong cookie.
    if (value.metaType().id() != QMetaType::UInt) return std::nullopt;
    return Held{way, value};
}

void release(const QDBusConnection &bus, const Held &held) {
    QDBusMessage call;
    // A cookie means something only to the service that issued it, so the way picks the receiver.
    // For the portal the token is the object called, not an argument.
    switch (held.way) {
        case Way::portal:
            call = QDBusMessage::createMethodCall(kPortalService, held.token.toString(),
                                                  QStringLiteral("org.freedesktop.portal.Request"),
                                                  QStringLiteral("Close"));
            break;
        case Way::powerManagement:
            call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PowerManagement"),
                                                  QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                                  QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                                  QStringLiteral("UnInhibit"));
            call << held.token.toUInt();
            break;
        case Way::screenSaver:
            call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
            call << held.token.toUInt();
            break;
        case Way::gnomeSession:
            call = QDBusMessage::createMethodCall(
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit"));
            call << held.token.toUInt();
            break;
    }
    // Sent without waiting for an answer, so the destructor can use it too.
    bus.send(call);
}
}  // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection bus, QObject *parent) : QObject(parent), _bus(std::move(bus)) {}

SleepInhibitor::~SleepInhibitor() {
    if (_held) release(_bus, *_held);
}

void SleepInhibitor::setPlaying(bool playing) {
    // Repeated calls change nothing, so after all ways have refused, the next attempt comes only
    // after a pause and a new start.
    if (playing == _wanted) return;
    _wanted = playing;
    if (!playing) {
        if (_held) release(_bus, *std::exchange(_held, std::nullopt));
        return;
    }
    // With a request under way, _wanted alone is enough: on play, pause, play before the answer,
    // the third call stops here and the one answer is kept.
    if (_pending || _held || !_bus.isConnected()) return;
    _pending = true;
    runDetached(_inhibit(), QStringLiteral("sleep inhibition error: "));
}

// Asks each way in turn, the last that agreed first. The answer of a way that agrees after the
// listener paused, or after the inhibitor is gone, is released at once.
QCoro::Task<> SleepInhibitor::_inhibit() {
    // The inhibitor may be deleted during a co_await. The connection is therefore copied, and
    // members are touched after a wait only once self has been checked.
    const QPointer<SleepInhibitor> self(this);
    const QDBusConnection bus = _bus;
    // With _firstWay 2 the order is screenSaver, portal, powerManagement, gnomeSession.
    std::vector<Way> order{kWays[std::size_t(_firstWay)]};
    for (Way way : kWays)
        if (way != order.front()) order.push_back(way);
    QStringList refusals;
    for (Way way : order) {
        const QDBusPendingCall pending = bus.asyncCall(inhibitCall(way));
        auto finished = qCoro(pending).waitForFinished();
        const QDBusMessage reply = co_await finished;
        std::optional<Held> held = heldFrom(way, reply);
        if (!self) {
            if (held) release(bus, *held);
            co_return;
        }
        // _pending stays true while the next way is asked, so setPlaying() cannot start a second
        // round.
        if (!held) {
            refusals << (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
            continue;
        }
        // There is no co_await from here to the end, so _wanted cannot change between clearing
        // _pending and storing or releasing the answer.
        _pending = false;
        _firstWay = int(std::find(kWays.begin(), kWays.end(), way) - kWays.begin());
        if (_wanted)
            _held = std::move(held);
        else
            release(bus, *held);
        co_return;
    }
    if (!self) co_return;
    _pending = false;
    // Logged once in the inhibitor's lifetime, with the refusals in the order asked. _firstWay
    // stays as it was.
    if (!_failureLogged) {
        _failureLogged = true;
        debugLog(QStringLiteral("sleep inhibition error: "), refusals.join(QStringLiteral("; ")));
    }
}

}  // namespace tamsel::host
