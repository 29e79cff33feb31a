#pragma once

#include <QJsonObject>

namespace velora {

class ChatMessage;

// One image or video as the media-preview window receives it: "msgId",
// "conversationID", "type" (3 image, 5 video, 2 custom), "timestamp" (seconds),
// "imageUrl", "videoUrl" and "videoCoverUrl" (null when absent).
QJsonObject mediaItem(const ChatMessage& message);

}  // namespace velora
