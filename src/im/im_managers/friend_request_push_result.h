#pragma once

#include "core/network/api_error.h"

#include <optional>

namespace velora {

// Whether the server took a friend-request push, or the REST client's error
// (transport, HTTP status or a failed envelope).
struct FriendRequestPushResult {
    bool accepted = false;
    std::optional<ApiError> error;

    bool ok() const { return !error.has_value(); }
};

}  // namespace velora
