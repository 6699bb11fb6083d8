// Completion: the one-shot outcome the media seams' loads wait on.
#include "platform/completion.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QStringList>

namespace tamsel {
namespace {

// Only a named waiter can be awaited: co_await on the temporary that wait() returns (whose
// destruction GCC 12 may run twice) does not compile.
template <class T>
concept AwaitableNamed = requires(T &t) {
    t.operator co_await();
};
template <class T>
concept AwaitableTemporary = requires(T &&t) {
    std::move(t).operator co_await();
};
static_assert(AwaitableNamed<Completion::Waiter>);
static_assert(!AwaitableTemporary<Completion::Waiter>);

QCoro::Task<> waitFor(std::shared_ptr<Completion> completion, QStringList &log, QString name) {
    auto waiter = completion->wait();
    completion.reset();  // the waiter alone keeps it alive from here on
    try {
        co_await waiter;
        log << name + QLatin1String(" done");
    } catch (const Failure &e) {
        log << name + QLatin1String(" failed: ") + e.message();
    }
}

TEST(Completion, ResumesEveryWaiterOnceInOrderAndLateWaitersAtOnce) {
    struct Case {
        const char *why;
        bool fails;
        QString outcome;
    };
    const Case cases[] = {{"resolved", false, QStringLiteral(" done")},
                          {"failed", true, QStringLiteral(" failed: refused")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QStringList log;
        auto done = Completion::create();
        const std::weak_ptr<Completion> owner = done;
        auto a = waitFor(done, log, QStringLiteral("a"));
        auto b = waitFor(done, log, QStringLiteral("b"));
        EXPECT_FALSE(a.isReady());
        EXPECT_TRUE(log.isEmpty());
        if (c.fails)
            done->fail(QStringLiteral("refused"));
        else
            done->resolve();
        done->fail(QStringLiteral("again"));  // only the first outcome counts
        EXPECT_EQ(log, (QStringList{"a" + c.outcome, "b" + c.outcome}));
        EXPECT_TRUE(a.isReady());
        EXPECT_TRUE(b.isReady());

        auto late = waitFor(done, log, QStringLiteral("late"));
        EXPECT_TRUE(late.isReady());
        EXPECT_EQ(log.last(), "late" + c.outcome);
        done.reset();
        EXPECT_TRUE(owner.expired()) << "the waiters let go of it";
    }
}

}  // namespace
}  // namespace tamsel
