#include "platform/desktop/dbus_call.h"

#include "platform/async/signal_awaiter.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>

#include <memory>

namespace velora {

QCoro::Task<QDBusMessage> callDBus(QDBusConnection bus, QDBusMessage call, int timeoutMs) {
    const QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    // The watcher reports on a later turn even when the call already ended.
    std::unique_ptr<QDBusPendingCallWatcher> watcher(new QDBusPendingCallWatcher(pending));
    auto finished = co_await awaitSignal(watcher.get(), &QDBusPendingCallWatcher::finished);
    Q_UNUSED(finished);
    const QDBusMessage reply = watcher->reply();
    co_return reply;
}

}  // namespace velora
