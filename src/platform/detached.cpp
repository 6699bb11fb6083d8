#include "platform/detached.h"

#include "platform/debug_log.h"

#include <exception>

namespace tamsel {

namespace {

// Awaits the task and swallows what escapes it, after logging it. The watcher never throws, so
// dropping its own task loses nothing.
QCoro::Task<> watch(QCoro::Task<> task, QString context) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        debugLog(context, QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(context, QString::fromLatin1("unknown error"));
    }
}

}  // namespace

void runDetached(QCoro::Task<> task, const QString &context) { watch(std::move(task), context); }

}  // namespace tamsel
