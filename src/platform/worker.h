#pragma once
// Work too long for the UI thread (reading a big answer) runs on the worker thread; the awaiting
// coroutine resumes on its own thread, from its event loop, with the result. The work must not
// touch what the awaiting side may change meanwhile: give it copies (Qt's texts and containers are
// shared, so copying them costs nothing).
//
// One worker thread for the program: readings queue behind each other rather than take the CPU
// from the UI thread on a machine with few cores, and the raster painter's own pool stays free.
//
// Threading: onWorker is called on a thread with an event loop (the UI thread).

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace tamsel {

// The pool behind onWorker: one thread, which ends when it has been idle a while.
QThreadPool &workerPool();

// How big an answer (in characters) is read on the UI thread without a hand-over: reading it costs
// less than a millisecond, about what the hand-over itself costs.
inline constexpr qsizetype kReadHereBelow = 32 * 1024;

template <class Work>
QCoro::Task<std::invoke_result_t<Work &>> onWorker(Work work) {
    using Result = std::invoke_result_t<Work &>;
    // The result travels behind a pointer: a future hands out copies.
    auto promise = std::make_shared<QPromise<std::shared_ptr<Result>>>();
    QFuture<std::shared_ptr<Result>> future = promise->future();
    promise->start();
    // Copies, not moves: GCC 12 moves a coroutine's parameter out of a lambda capture wrongly (the
    // moved-from text was freed twice).
    workerPool().start([promise, work]() mutable {
        try {
            promise->addResult(std::make_shared<Result>(work()));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    auto finished = QCoro::detail::QCoroFuture<std::shared_ptr<Result>>(future).waitForFinished();
    const std::shared_ptr<Result> result = co_await finished;
    co_return std::move(*result);
}

// Reads an answer with read(body): at once when it is short, else on the worker.
template <class Read>
QCoro::Task<std::invoke_result_t<Read &, const QString &>> readAnswer(QString body, Read read) {
    if (body.size() < kReadHereBelow) co_return read(body);
    auto reading = onWorker([body, read] { return read(body); });  // a copy of the text, see onWorker
    co_return co_await reading;
}

// Reads a whole answer (status and body) with read(response), as readAnswer reads a body: at once
// when its body is short, else on the worker.
template <class Response, class Read>
QCoro::Task<std::invoke_result_t<Read &, const Response &>> readResponse(Response response, Read read) {
    if (response.body.size() < kReadHereBelow) co_return read(response);
    auto reading = onWorker([response, read] { return read(response); });  // a copy, see onWorker
    co_return co_await reading;
}

}  // namespace tamsel
