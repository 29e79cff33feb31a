#include "app/windows/media_item.h"

#include "features/chat/data/domain/chat_message.h"

#include <QJsonArray>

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

std::optional<QVariantList> readMediaList(const QJsonObject& args) {
    const QJsonValue value = args.value(QStringLiteral("mediaList"));
    if (value.isUndefined() || value.isNull()) return QVariantList();
    if (!value.isArray()) return std::nullopt;
    QVariantList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject()) return std::nullopt;
        list.append(item.toObject().toVariantMap());
    }
    return list;
}

}  // namespace velora
