#pragma once

#include <QString>

#include <optional>

namespace velora::formstate {

// copyWith helpers of the account form states: an absent value keeps the
// field; a clear flag empties an error field and wins over a given value.
template <typename T>
void apply(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}

template <typename T>
void applyOptional(std::optional<T>& field, const std::optional<T>& value) {
    if (value) field = *value;
}

inline void applyError(std::optional<QString>& field, const std::optional<QString>& value, bool clear) {
    if (clear) {
        field.reset();
    } else if (value) {
        field = *value;
    }
}

}  // namespace velora::formstate
