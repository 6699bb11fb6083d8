#pragma once
// Waiting inside the Qt event loop, with a watchdog: a hang fails the test instead of stalling it.

#include "test_printers.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tamsel::testing {

// Runs the event loop until pred() holds or timeoutMs passed; returns pred().
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The outcome of an operation that completes later.
struct Outcome {
    bool done = false;
    std::optional<QString> error;  // the failure's text
};

inline QCoro::Task<> trackInto(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

// Starts tracking a task; the returned outcome is filled when it finishes.
inline std::shared_ptr<Outcome> track(QCoro::Task<> task) {
    auto outcome = std::make_shared<Outcome>();
    trackInto(std::move(task), outcome);
    return outcome;
}

// Runs the task to its end (or the watchdog); the outcome says which.
inline std::shared_ptr<Outcome> finish(QCoro::Task<> task, int timeoutMs) {
    auto outcome = track(std::move(task));
    waitUntil([&] { return outcome->done; }, timeoutMs);
    return outcome;
}

}  // namespace tamsel::testing
