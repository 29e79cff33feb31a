#pragma once

#include <QString>

#include <optional>

namespace velora {

// The answer of an SDK operation without data: a code (0 = success) and a
// description.
struct SdkCode {
    int code = 0;
    QString desc;
    bool ok() const { return code == 0; }
};

// The answer of an SDK operation with data. "Code 0 but no data" is a legal
// answer; callers test ok() and data together.
template <typename T>
struct SdkResult {
    int code = 0;
    QString desc;
    std::optional<T> data;
    bool ok() const { return code == 0; }
    bool hasData() const { return code == 0 && data.has_value(); }
};

}  // namespace velora
