#pragma once
// Test double for HttpClient. Every request is recorded. By default it answers at once through the
// responder (unset: a failure "no responder"). With hold(true) requests stay pending until the test
// completes them, in any order, which lets a test interleave overlapping requests.
// Pending requests still open when the double is destroyed complete as failures.

#include "platform/http_client.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tamsel {

class FakeHttpClient final : public HttpClient {
public:
    using Responder = std::function<HttpResponse(const HttpRequest &)>;

    ~FakeHttpClient() override {
        auto pending = std::exchange(_pending, {});
        for (auto &p : pending) p->finish(HttpResponse::failure(QStringLiteral("client destroyed")));
    }

    void setResponder(Responder responder) { _responder = std::move(responder); }
    void hold(bool on) { _hold = on; }

    const std::vector<HttpRequest> &requests() const { return _requests; }
    int requestCount(const QString &path) const {
        int n = 0;
        for (const auto &r : _requests) n += r.url.path() == path;
        return n;
    }
    int pendingCount() const { return static_cast<int>(_pending.size()); }
    const HttpRequest &pendingRequest(int index) const { return _pending.at(index)->request; }
    // Completes the held request at index (0 = the oldest still pending) with the given answer.
    void complete(int index, HttpResponse response) {
        auto p = _pending.at(index);
        _pending.erase(_pending.begin() + index);
        p->finish(std::move(response));
    }
    // Completes the held request at index with what the responder says.
    void completeWithResponder(int index) { complete(index, respond(_pending.at(index)->request)); }

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        _requests.push_back(request);
        if (!_hold) co_return respond(request);
        auto pending = std::make_shared<Pending>();
        pending->request = std::move(request);
        _pending.push_back(pending);
        // A named awaiter holding a plain pointer: GCC 12 may destroy a temporary awaiter in a
        // co_await twice, which must not touch a reference count.
        Awaiter awaiter{pending.get()};
        co_return co_await awaiter;
    }

private:
    struct Pending {
        HttpRequest request;
        std::optional<HttpResponse> response;
        std::coroutine_handle<> waiter;
        void finish(HttpResponse r) {
            response = std::move(r);
            if (waiter) std::exchange(waiter, nullptr).resume();
        }
    };
    struct Awaiter {
        Pending *pending;  // kept alive by the awaiting frame
        bool await_ready() const noexcept { return pending->response.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
        HttpResponse await_resume() { return std::move(*pending->response); }
    };

    HttpResponse respond(const HttpRequest &request) const {
        return _responder ? _responder(request) : HttpResponse::failure(QStringLiteral("no responder"));
    }

    Responder _responder;
    bool _hold = false;
    std::vector<HttpRequest> _requests;
    std::vector<std::shared_ptr<Pending>> _pending;
};

}  // namespace tamsel
