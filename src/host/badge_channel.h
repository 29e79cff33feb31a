#pragma once

#include "platform/windows/method_call.h"

#include <functional>

namespace velora {

class Engine;

// The launcher-badge channel "com.velora/app_badge": "setBadgeCount" with
// {"count": n} sets the badge (n ≤ 0 clears it; a fraction is dropped toward
// zero) and answers true; a count that is no number answers INVALID_ARGS
// "Invalid count", no map or no "count" INVALID_ARGS "Missing count".
class BadgeChannel {
public:
    static constexpr auto kName = "com.velora/app_badge";
    using SetBadge = std::function<void(qint64 count)>;

    static MethodReply handle(const MethodCall& call, const SetBadge& setBadge);
    // Installs the handler on `engine` over `setBadge` (applied on a later turn).
    static void registerOn(Engine& engine, SetBadge setBadge);
};

}  // namespace velora
