#include "platform/virtual_time.h"

#include <QCoreApplication>
#include <QEvent>

namespace tamsel {

std::shared_ptr<VirtualTime> VirtualTime::create(QDateTime start) {
    return std::shared_ptr<VirtualTime>(new VirtualTime(std::move(start)));
}

QDateTime VirtualTime::now() const { return _now; }

std::uint64_t VirtualTime::schedule(Millis delay, bool repeat, std::function<void()> fn) {
    const auto id = _nextId++;
    // A zero period would fire forever within one advance(); treat it as 1 ms.
    const Millis period = repeat && delay.count() <= 0 ? Millis(1) : delay;
    _timers.emplace(id, Timer{_elapsed + std::max<qint64>(0, delay.count()), period, repeat, std::move(fn)});
    return id;
}

void VirtualTime::cancel(std::uint64_t id) { _timers.erase(id); }

bool VirtualTime::isActive(std::uint64_t id) const { return _timers.count(id) != 0; }

void VirtualTime::advance(Millis span) {
    const qint64 target = _elapsed + std::max<qint64>(0, span.count());
    for (;;) {
        // Earliest due timer; ties go to the one created first (lowest id).
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it)
            if (it->second.due <= target && (next == _timers.end() || it->second.due < next->second.due)) next = it;
        if (next == _timers.end()) break;
        _now = _now.addMSecs(next->second.due - _elapsed);
        _elapsed = next->second.due;
        auto fn = next->second.fn;  // copy: the callback may cancel its own timer
        if (next->second.repeat)
            next->second.due += next->second.period.count();
        else
            _timers.erase(next);
        fn();
    }
    _now = _now.addMSecs(target - _elapsed);
    _elapsed = target;
}

namespace {
constexpr Millis kRunStep{4};
void step(VirtualTime &time) {
    QCoreApplication::processEvents();
    // What deleteLater() asked for: processEvents() alone leaves it to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    time.advance(kRunStep);
}
}  // namespace

bool runUntil(VirtualTime &time, const std::function<bool()> &cond, Millis watchdog) {
    for (Millis t{0}; !cond(); t += kRunStep) {
        if (t > watchdog) return false;
        step(time);
    }
    return true;
}

void runFor(VirtualTime &time, Millis span) {
    for (Millis t{0}; t < span; t += kRunStep) step(time);
}

}  // namespace tamsel
