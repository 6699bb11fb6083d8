#pragma once
// Broadcast streams with removable subscriptions: the way players, sessions and handlers report
// state to whoever listens (screens, the media-session service, tests).
//
// EventStream<T> delivers each value to every current listener, in subscription order.
// ReplayStream<T> additionally keeps its latest value and hands it to each new listener at once,
// inside listen(). A stream may also carry errors (a text), delivered to listeners that asked for
// them. A Subscription ends when it is cancelled or destroyed; cancelling inside a callback is
// allowed, also for other subscriptions of the same stream (they are skipped from then on).
// A Subscription may outlive its stream.
// A listener that throws is logged ("listener error: " + the error) and goes no further: the
// listeners after it still get the value, and push() returns normally.
//
// Threading: UI thread only; callbacks run synchronously inside push().

#include "platform/debug_log.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tamsel {

namespace detail {
struct ListenerSlot {
    bool active = true;
    virtual ~ListenerSlot() = default;
};

}  // namespace detail

// Calls one listener; what it throws is logged as one line ("listener error: " + the error) and
// stops here, so the caller can go on with the next listener.
template <class Fn, class... Args>
void callListener(const Fn &fn, const Args &...args) {
    try {
        fn(args...);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("listener error: "), QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(QStringLiteral("listener error: "), QStringLiteral("unknown error"));
    }
}

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<detail::ListenerSlot> slot) : _slot(std::move(slot)) {}
    Subscription(Subscription &&other) noexcept : _slot(std::move(other._slot)) {}
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            cancel();
            _slot = std::move(other._slot);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto s = _slot.lock()) s->active = false;
        _slot.reset();
    }
    bool isActive() const {
        auto s = _slot.lock();
        return s && s->active;
    }

private:
    std::weak_ptr<detail::ListenerSlot> _slot;
};

template <class T>
class EventStream {
public:
    using DataFn = std::function<void(const T &)>;
    using ErrorFn = std::function<void(const QString &)>;

    EventStream() = default;
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;
    virtual ~EventStream() = default;

    [[nodiscard]] virtual Subscription listen(DataFn onData, ErrorFn onError = {}) {
        return Subscription(add(std::move(onData), std::move(onError)));
    }

    void push(const T &value) {
        for (auto &slot : snapshot())
            if (slot->active && slot->onData) callListener(slot->onData, value);
    }
    void pushError(const QString &error) {
        for (auto &slot : snapshot())
            if (slot->active && slot->onError) callListener(slot->onError, error);
    }
    int listenerCount() const {
        int n = 0;
        for (auto &s : _slots) n += s->active ? 1 : 0;
        return n;
    }

protected:
    struct Slot : detail::ListenerSlot {
        DataFn onData;
        ErrorFn onError;
    };
    std::shared_ptr<Slot> add(DataFn onData, ErrorFn onError) {
        prune();
        auto slot = std::make_shared<Slot>();
        slot->onData = std::move(onData);
        slot->onError = std::move(onError);
        _slots.push_back(slot);
        return slot;
    }

private:
    std::vector<std::shared_ptr<Slot>> snapshot() {
        prune();
        return _slots;
    }
    void prune() {
        std::erase_if(_slots, [](const auto &s) { return !s->active; });
    }
    std::vector<std::shared_ptr<Slot>> _slots;
};

template <class T>
class ReplayStream : public EventStream<T> {
public:
    ReplayStream() = default;
    explicit ReplayStream(T initial) : _latest(std::move(initial)) {}

    using typename EventStream<T>::DataFn;
    using typename EventStream<T>::ErrorFn;

    // Replays the latest value (if any) to the new listener before returning.
    [[nodiscard]] Subscription listen(DataFn onData, ErrorFn onError = {}) override {
        auto slot = this->add(std::move(onData), std::move(onError));
        if (_latest && slot->onData) callListener(slot->onData, *_latest);
        return Subscription(slot);
    }

    // Keeps value as the latest one and delivers it.
    void push(const T &value) {
        _latest = value;
        EventStream<T>::push(value);
    }
    const std::optional<T> &latest() const { return _latest; }

private:
    std::optional<T> _latest;
};

}  // namespace tamsel
