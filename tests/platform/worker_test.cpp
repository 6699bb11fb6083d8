// The worker: work runs on a thread of its own, the awaiting coroutine resumes on its thread with
// the result (or the exception), and short answers are read at once without a hand-over.
#include "platform/worker.h"

#include "await_task.h"

#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tamsel {
namespace {

TEST(Worker, RunsTheWorkElsewhereAndResumesHere) {
    QThread *const here = QThread::currentThread();
    const auto ran = test::awaitTask([]() -> QCoro::Task<std::pair<QThread *, QThread *>> {
        QThread *const worker = co_await onWorker([] { return QThread::currentThread(); });
        co_return std::pair{worker, QThread::currentThread()};
    }());
    ASSERT_TRUE(ran);
    EXPECT_NE(ran->first, here);
    EXPECT_EQ(ran->second, here);

    const auto failed = test::awaitTask([]() -> QCoro::Task<QString> {
        try {
            co_await onWorker([]() -> int { throw std::runtime_error("broken"); });
        } catch (const std::exception &e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    }());
    EXPECT_EQ(failed, QStringLiteral("broken"));
}

TEST(Worker, ReadsShortAnswersAtOnceAndLongOnesOnTheWorker) {
    QThread *const here = QThread::currentThread();
    const auto reader = [](const QString &) { return QThread::currentThread(); };
    auto shortRead = readAnswer(QStringLiteral("[]"), reader);
    ASSERT_TRUE(shortRead.isReady());
    EXPECT_EQ(test::awaitTask(std::move(shortRead)), here);
    auto longRead = readAnswer(QString(kReadHereBelow, u' '), reader);
    const auto thread = test::awaitTask(std::move(longRead));
    ASSERT_TRUE(thread);
    EXPECT_NE(*thread, here);
}

}  // namespace
}  // namespace tamsel
