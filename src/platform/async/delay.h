#pragma once

#include "platform/clock/clock.h"

#include <QCoroTask>

namespace velora {

// Awaitable pause on the injectable clock (virtual time in tests). Callers
// that own state check their CallGuard after it, as after any co_await.
inline QCoro::Task<> delay(Clock::Ms duration) { return Clock::instance().sleep(duration); }

}  // namespace velora
