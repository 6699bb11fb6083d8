#pragma once
// Runs a coroutine to completion inside the Qt event loop, with a watchdog: a task that does not
// finish in time fails the test instead of hanging the run.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tamsel::test {

inline constexpr std::chrono::milliseconds kWatchdog{10000};

template <class T>
std::optional<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds watchdog = kWatchdog) {
    struct State {
        QEventLoop loop;
        std::optional<T> result;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        s->result = co_await t;
        s->done = true;
        s->loop.quit();
    }(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(watchdog, &state->loop, [s = state.get()] { s->loop.quit(); });
        state->loop.exec();
    }
    if (!state->done) ADD_FAILURE() << "task did not finish within " << watchdog.count() << " ms";
    return std::move(state->result);
}

inline bool awaitTask(QCoro::Task<> task, std::chrono::milliseconds watchdog = kWatchdog) {
    return awaitTask(
               [](QCoro::Task<> t) -> QCoro::Task<bool> {
                   co_await t;
                   co_return true;
               }(std::move(task)),
               watchdog)
        .has_value();
}

}  // namespace tamsel::test
