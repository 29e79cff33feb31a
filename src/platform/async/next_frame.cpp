#include "platform/async/next_frame.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velora {

void afterNextFrame(QObject* context, std::function<void()> fn) {
    if (!fn) return;
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) return;
    // A queued call is posted to the receiver's thread and dropped with it.
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

}  // namespace velora
