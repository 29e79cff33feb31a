/*
 * Creates the shared pool on first use, and again after its owning application object was
 * destroyed, since the guarded pointer then reads null.
 */
#include "platform/async/work_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace velora {

QThreadPool* workPool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("work pool"));
        // On a single-core machine this still gives two threads.
        pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    }
    return pool;
}

}  // namespace velora
