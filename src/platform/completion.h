#pragma once
// A one-shot outcome that coroutines co_await: its owner resolves it or fails it once, and every
// waiting coroutine resumes at that moment (synchronously, inside resolve()/fail()), in the order
// it started to wait. Awaiting a finished Completion does not suspend. A failure resumes the
// waiter by throwing Failure with the given text. Waiters hold a named Waiter (see wait()).
//
// Threading: UI thread only.

#include <QString>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

namespace tamsel {

// Why an operation failed, as far as trying it again goes.
enum class FailureKind {
    fault,        // what may pass by itself: the network, a time-out, a server error
    unavailable,  // the server says no to what was asked (a 4xx status), which it may say yes to later
    refused,      // never succeeds as asked: a scheme or redirect that is not allowed, a refused certificate
};

// The error type of operations that complete later in the media seams. what() is UTF-8.
class Failure : public std::exception {
public:
    explicit Failure(QString message, FailureKind kind = FailureKind::fault)
        : _message(std::move(message)), _utf8(_message.toUtf8()), _kind(kind) {}
    const QString &message() const { return _message; }
    FailureKind kind() const { return _kind; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
    FailureKind _kind;
};

class Completion : public std::enable_shared_from_this<Completion> {
public:
    static std::shared_ptr<Completion> create() { return std::shared_ptr<Completion>(new Completion()); }

    bool isDone() const { return _done; }
    bool failed() const { return _failed; }

    void resolve() { finish(false, {}); }
    void fail(const QString &error, FailureKind kind = FailureKind::fault) {
        if (!_done) _kind = kind;
        finish(true, error);
    }

    // The awaiter itself: a plain pointer, so destroying it twice (GCC 12 may do that to an awaiter
    // built inside a co_await) is harmless. The Waiter it comes from keeps the completion alive.
    struct Awaiter {
        Completion *c;
        bool await_ready() const noexcept { return c->_done; }
        void await_suspend(std::coroutine_handle<> h) { c->_waiters.push_back(h); }
        void await_resume() const {
            if (c->_failed) throw Failure(c->_error, c->_kind);
        }
    };
    // What a waiting coroutine holds, as a named variable, while it waits: it keeps the completion
    // alive, and only it can be awaited:
    //     auto loaded = done->wait();
    //     co_await loaded;
    // co_await on the temporary (co_await done->wait()) does not compile.
    class [[nodiscard]] Waiter {
    public:
        Waiter(const Waiter &) = delete;
        Waiter &operator=(const Waiter &) = delete;

        Awaiter operator co_await() &noexcept { return Awaiter{_c.get()}; }
        void operator co_await() && = delete;

    private:
        friend class Completion;
        explicit Waiter(std::shared_ptr<Completion> c) : _c(std::move(c)) {}
        std::shared_ptr<Completion> _c;
    };
    Waiter wait() { return Waiter(shared_from_this()); }

private:
    Completion() = default;
    void finish(bool failed, const QString &error) {
        if (_done) return;
        _done = true;
        _failed = failed;
        _error = error;
        auto waiters = std::move(_waiters);
        _waiters.clear();
        for (auto h : waiters) h.resume();
    }
    bool _done = false;
    bool _failed = false;
    QString _error;
    FailureKind _kind = FailureKind::fault;
    std::vector<std::coroutine_handle<>> _waiters;
};

static_assert(std::is_trivially_destructible_v<Completion::Awaiter>);

}  // namespace tamsel
