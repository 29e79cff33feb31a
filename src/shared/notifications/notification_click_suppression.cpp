/*
 * Keeps the time of the latest click in one process-wide slot, which a single query reads and
 * empties.
 */
#include "shared/notifications/notification_click_suppression.h"

#include "platform/clock/clock.h"

#include <optional>

namespace velora {

namespace {
std::optional<qint64>& lastUnknownClick() {
    static std::optional<qint64> at;
    return at;
}
}  // namespace

void NotificationClickSuppression::recordUnknownPushClick() { lastUnknownClick() = Clock::instance().nowMs(); }

bool NotificationClickSuppression::consumeRecentUnknownPushClick() {
    const std::optional<qint64> at = lastUnknownClick();
    lastUnknownClick().reset();
    if (!at) return false;
    const qint64 age = Clock::instance().nowMs() - *at;
    // An age of 9999 ms counts, 10000 ms does not; a clock set back gives a negative age.
    return age >= 0 && age < kWindowMs;
}

}  // namespace velora
