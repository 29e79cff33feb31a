#pragma once

#include <QJsonObject>
#include <QVariantList>

#include <optional>

namespace velora {

// The "mediaList" member of a window's arguments: absent or null is an empty
// list, a list of objects gives each as a new string-keyed map; any other
// value (or an item that is no object) is nothing.
std::optional<QVariantList> readMediaList(const QJsonObject& args);

}  // namespace velora
