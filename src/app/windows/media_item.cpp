#include "app/windows/media_item.h"

#include "features/chat/data/domain/chat_message.h"

namespace velora {

namespace {
QJsonValue textOrNull(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }
}  // namespace

QJsonObject mediaItem(const ChatMessage& message) {
    return QJsonObject{
        {QStringLiteral("msgId"), message.msgId()},
        {QStringLiteral("conversationID"), message.conversationID()},
        {QStringLiteral("type"), message.type()},
        {QStringLiteral("timestamp"), message.timestamp()},
        {QStringLiteral("imageUrl"), textOrNull(message.imageUrl())},
        {QStringLiteral("videoUrl"), textOrNull(message.videoUrl())},
        {QStringLiteral("videoCoverUrl"), textOrNull(message.videoCoverUrl())},
    };
}

}  // namespace velora
