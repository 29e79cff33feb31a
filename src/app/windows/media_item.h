#pragma once

#include <QJsonObject>
#include <QVariantList>

#include <optional>

namespace velora {

class ChatMessage;

// One image or video as the media-preview window receives it: "msgId",
// "conversationID", "type" (3 image, 5 video, 2 custom), "timestamp" (seconds),
// "imageUrl", "videoUrl" and "videoCoverUrl" (null when absent).
QJsonObject mediaItem(const ChatMessage& message);

// The "mediaList" member of a window's arguments: absent or null is an empty
// list, a list of objects gives each as a new string-keyed map; any other
// value (or an item that is no object) is nothing.
std::optional<QVariantList> readMediaList(const QJsonObject& args);

}  // namespace velora
