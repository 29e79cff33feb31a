#pragma once

#include "core/network/api_error.h"

#include <optional>

namespace velora {

// The answer of one REST request: the decoded record, or the client's error
// (a record that does not decode gives a Type error).
template <typename T>
struct ApiOutcome {
    std::optional<T> value;
    std::optional<ApiError> error;

    bool ok() const { return !error.has_value(); }
};

}  // namespace velora
