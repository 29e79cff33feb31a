/*
 * Reduces a message to the short text shown where it is quoted; quoteTextOf picks by type code and
 * leaves custom messages to customMessageText, which looks at the payload's own "type".
 */
#include "domain/chat/quote_text.h"

#include "domain/chat/im_codes.h"
#include "shared/utils/text_cut.h"

#include <QJsonDocument>

namespace velora {

namespace {

const QString kOther = QStringLiteral("[消息]");
const QString kFilePrefix = QStringLiteral("[文件] ");

// The payload a custom message's map stands for.
QJsonObject payloadOf(const QJsonObject& customData) {
    // Unlike customPayload, this reports no error: an empty, damaged or non-object text falls back
    // to the map, whose own "type" then decides.
    const QJsonValue elem = customData.value(QStringLiteral("custom_elem_data"));
    if (elem.isString() && !elem.toString().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(elem.toString().toUtf8());
        if (doc.isObject()) return doc.object();
    }
    return customData;
}

}  // namespace

QString customMessageText(const std::optional<QJsonObject>& customData) {
    if (!customData) return kOther;
    const QJsonObject payload = payloadOf(*customData);
    const QString type = payload.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("video")) return QStringLiteral("[视频]");
    // A missing file name leaves just the prefix.
    if (type == QLatin1String("file")) return kFilePrefix + payload.value(QStringLiteral("fileName")).toString();
    if (type == QLatin1String("call")) return QStringLiteral("[通话]");
    return kOther;
}

QString quoteTextOf(const ChatMessage& message, std::optional<qsizetype> maxUnits) {
    switch (message.type()) {
    case MessageType::text: {
        const QString text = message.text().value_or(QString());
        // Only text messages are cut; a long file name below is returned whole. Passing no limit
        // gives the full text.
        return maxUnits ? truncateUnits(text, *maxUnits) : text;
    }
    case MessageType::custom:
        return customMessageText(message.customData());
    case MessageType::image:
        return QStringLiteral("[图片]");
    case MessageType::sound:
        return QStringLiteral("[语音]");
    case MessageType::video:
        return QStringLiteral("[视频]");
    case MessageType::file:
        return kFilePrefix + message.fileName().value_or(QString());
    case MessageType::location:
        return QStringLiteral("[位置]");
    case MessageType::face:
        return QStringLiteral("[表情]");
    // Group tips, merged messages and unknown codes end here.
    default:
        return kOther;
    }
}

}  // namespace velora
