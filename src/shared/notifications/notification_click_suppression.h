#pragma once

#include <QtGlobal>

namespace velora {

// Remembers a click on an offline push that carried no usable target, so that
// friend requests arriving right after it can still open their page.
class NotificationClickSuppression {
public:
    static constexpr qint64 kWindowMs = 10'000;

    // Records now as the last push click without a target.
    static void recordUnknownPushClick();
    // True when such a click was recorded less than 10 s ago (and not in the
    // future); the record is forgotten either way.
    static bool consumeRecentUnknownPushClick();
};

}  // namespace velora
