#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <QCoroTask>

namespace velora {

// Sends `call` on `bus` without blocking and completes with the reply (an
// error message when the bus is gone, the peer failed or `timeoutMs` passed).
QCoro::Task<QDBusMessage> callDBus(QDBusConnection bus, QDBusMessage call, int timeoutMs);

}  // namespace velora
