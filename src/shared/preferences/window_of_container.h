#pragma once

#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// The id of the window whose state container this is (the container is a
// child of a widget in that window), or nothing when it belongs to none.
std::optional<QString> windowIdOfContainer(const ProviderContainer* container);

// Whether the container belongs to a window other than the main window; false
// when its window or the main window id is unknown.
bool runsOutsideMainWindow(const ProviderContainer* container);

}  // namespace velora
