#pragma once

#include <QString>

#include <optional>

namespace velora::copywith {

// copyWith helpers of the state values: an absent value keeps the field; a
// clear flag empties an error field and wins over a given value.
template <typename T>
void apply(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}

// The same for a field that is itself optional.
template <typename T>
void apply(std::optional<T>& field, const std::optional<T>& value) {
    if (value) field = *value;
}

template <typename T>
void applyOptional(std::optional<T>& field, const std::optional<T>& value) {
    apply(field, value);
}

inline void applyError(std::optional<QString>& field, const std::optional<QString>& value, bool clear) {
    if (clear) {
        field.reset();
    } else if (value) {
        field = *value;
    }
}

}  // namespace velora::copywith
