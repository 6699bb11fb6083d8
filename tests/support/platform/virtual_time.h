#pragma once
// Test double for Clock and Scheduler: time moves only when a test calls advance().
// Timers fire in due order (ties in creation order); a callback may start or cancel timers, and
// timers it starts that fall due within the advanced span fire in the same advance() call.

#include "platform/clock.h"

#include <functional>
#include <map>

namespace tamsel {

class VirtualTime final : public Clock, public Scheduler {
public:
    static std::shared_ptr<VirtualTime> create(QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(12, 0)));

    QDateTime now() const override;
    Millis monotonic() const override { return Millis(_elapsed); }
    // Moves time forward by span, firing every timer that falls due on the way.
    void advance(Millis span);
    // Fires whatever is due now without moving time (timers of delay 0).
    void runDue() { advance(Millis(0)); }
    // Jumps the wall clock (as a system clock change would) without firing timers.
    void setNow(const QDateTime &t) { _now = t; }
    int pendingTimers() const { return static_cast<int>(_timers.size()); }

protected:
    std::uint64_t schedule(Millis delay, bool repeat, std::function<void()> fn) override;
    void cancel(std::uint64_t id) override;
    bool isActive(std::uint64_t id) const override;

private:
    explicit VirtualTime(QDateTime start) : _now(std::move(start)) {}
    struct Timer {
        qint64 due;  // ms since start
        Millis period;
        bool repeat;
        std::function<void()> fn;
    };
    QDateTime _start;
    QDateTime _now;
    qint64 _elapsed = 0;
    std::uint64_t _nextId = 1;
    std::map<std::uint64_t, Timer> _timers;
};

// Lets time run in small steps, with the event loop's pending events (repaints, deferred calls)
// between them, until cond holds; false once the watchdog's span of virtual time has passed without.
// For widgets whose window runs on this time (setWindowTiming): their animations end in steps.
bool runUntil(VirtualTime &time, const std::function<bool()> &cond, Millis watchdog = Millis(3000));
// The same for a fixed span.
void runFor(VirtualTime &time, Millis span);

}  // namespace tamsel
