#include "platform/worker.h"

namespace tamsel {

QThreadPool &workerPool() {
    static QThreadPool *pool = [] {
        // Never destroyed: a reading still running when the program ends is simply dropped.
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("reader"));
        return p;
    }();
    return *pool;
}

}  // namespace tamsel
