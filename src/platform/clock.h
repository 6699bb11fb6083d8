#pragma once
// Time seams. Logic never reads the system clock or starts a QTimer itself: it asks a Clock for
// "now" and a Scheduler for timers, so tests can run hours of polling and back-off in virtual time.
//
// Threading: UI thread only. Callbacks run on the UI thread, never re-entrantly from inside
// singleShot()/periodic() themselves.

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tamsel {

using Millis = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual QDateTime now() const = 0;
    // Time that only moves forward, from an arbitrary start: for animations and elapsed spans,
    // which a change of the wall clock must not disturb.
    virtual Millis monotonic() const = 0;
};

class Scheduler;

// A pending timer. Destroying the handle, or calling cancel(), cancels it; a cancelled or fired
// one-shot timer is inactive. Handles are move-only and may outlive their scheduler only if the
// scheduler outlives every callback (true for the process-wide real scheduler).
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(TimerHandle &&other) noexcept;
    TimerHandle &operator=(TimerHandle &&other) noexcept;
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;
    ~TimerHandle();

    void cancel();
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

private:
    friend class Scheduler;
    TimerHandle(std::weak_ptr<Scheduler> owner, std::uint64_t id);
    std::weak_ptr<Scheduler> _owner;
    std::uint64_t _id = 0;
};

class Scheduler : public std::enable_shared_from_this<Scheduler> {
public:
    virtual ~Scheduler() = default;

    // Runs fn once after delay.
    [[nodiscard]] TimerHandle singleShot(Millis delay, std::function<void()> fn);
    // Runs fn every period, first after one period.
    [[nodiscard]] TimerHandle periodic(Millis period, std::function<void()> fn);

protected:
    TimerHandle makeHandle(std::uint64_t id);
    virtual std::uint64_t schedule(Millis delay, bool repeat, std::function<void()> fn) = 0;
    virtual void cancel(std::uint64_t id) = 0;
    virtual bool isActive(std::uint64_t id) const = 0;

    friend class TimerHandle;
};

// Real time, on the Qt event loop of the calling thread.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    Millis monotonic() const override;
};

std::shared_ptr<Scheduler> makeQtScheduler();

// The real clock and scheduler. Only the composition roots (the program's entry, the test main and
// benchmark drivers) call these; everything else is handed its time.
Clock &systemClock();
std::shared_ptr<Scheduler> systemScheduler();

}  // namespace tamsel
