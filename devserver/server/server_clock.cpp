#include "devserver/server/server_clock.h"

#include "platform/clock/clock.h"

namespace velora::devserver {

qint64 ServerClock::nowMs() const { return Clock::instance().nowMs() + offsetMs_; }

}  // namespace velora::devserver
