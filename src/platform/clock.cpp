/*
 * Implements timers as numbered entries in a scheduler, with move-only handles that cancel by
 * number. A handle refers to its scheduler weakly, so it neither keeps it alive nor calls into a
 * destroyed one. The Qt scheduler maps each number to a QTimer, and an entry in that map is what
 * counts as active.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <unordered_map>

namespace tamsel {

TimerHandle::TimerHandle(std::weak_ptr<Scheduler> owner, std::uint64_t id) : _owner(std::move(owner)), _id(id) {}

TimerHandle::TimerHandle(TimerHandle &&other) noexcept : _owner(std::move(other._owner)), _id(other._id) {
    // Id 0 means no timer; without this the moved-from handle's destructor would cancel the timer
    // just handed over.
    other._id = 0;
}

TimerHandle &TimerHandle::operator=(TimerHandle &&other) noexcept {
    if (this != &other) {
        // The timer held so far is cancelled, so assigning a new one to the same handle replaces
        // it.
        cancel();
        _owner = std::move(other._owner);
        _id = other._id;
        other._id = 0;
    }
    return *this;
}

TimerHandle::~TimerHandle() { cancel(); }

void TimerHandle::cancel() {
    if (_id == 0) return;
    if (auto s = _owner.lock()) s->cancel(_id);
    _id = 0;
}

bool TimerHandle::isActive() const {
    if (_id == 0) return false;
    auto s = _owner.lock();
    return s && s->isActive(_id);
}

// weak_from_this() needs the scheduler to be owned by a shared_ptr; otherwise the handle has no
// owner and can neither cancel nor report active.
TimerHandle Scheduler::makeHandle(std::uint64_t id) { return TimerHandle(weak_from_this(), id); }

TimerHandle Scheduler::singleShot(Millis delay, std::function<void()> fn) {
    return makeHandle(schedule(delay, false, std::move(fn)));
}

TimerHandle Scheduler::periodic(Millis period, std::function<void()> fn) {
    return makeHandle(schedule(period, true, std::move(fn)));
}

namespace {

class QtScheduler final : public Scheduler {
protected:
    std::uint64_t schedule(Millis delay, bool repeat, std::function<void()> fn) override {
        const auto id = _nextId++;
        auto *timer = new QTimer();
        timer->setSingleShot(!repeat);
        timer->setTimerType(Qt::CoarseTimer);
        timer->setInterval(delay);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat, fn = std::move(fn)] {
            // Releasing first also lets the callback store a new timer in the same handle: the
            // cancel of the old id then finds nothing.
            if (!repeat) release(id);  // inactive before the callback runs, as a fired one-shot
            fn();
        });
        _timers.emplace(id, timer);
        timer->start();
        return id;
    }
    void cancel(std::uint64_t id) override { release(id); }
    bool isActive(std::uint64_t id) const override { return _timers.count(id) != 0; }

private:
    void release(std::uint64_t id) {
        auto it = _timers.find(id);
        // Cancelling a fired or already cancelled id does nothing.
        if (it == _timers.end()) return;
        it->second->stop();
        it->second->deleteLater();  // may be inside its own timeout handler
        _timers.erase(it);
    }
    // Starts at 1 because handles use 0 for no timer.
    std::uint64_t _nextId = 1;
    std::unordered_map<std::uint64_t, QTimer *> _timers;
};

}  // namespace

Millis SystemClock::monotonic() const {
    // Started by the first call, so readings count from about zero at that point.
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return Millis(since.elapsed());
}

std::shared_ptr<Scheduler> makeQtScheduler() { return std::make_shared<QtScheduler>(); }

Clock &systemClock() {
    static SystemClock clock;
    return clock;
}

std::shared_ptr<Scheduler> systemScheduler() {
    static auto scheduler = makeQtScheduler();
    return scheduler;
}

}  // namespace tamsel
