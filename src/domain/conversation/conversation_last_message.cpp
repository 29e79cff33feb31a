/*
 * Reduces an SDK message to one line of preview text. Call heartbeats give an empty title, revoked
 * messages a notice, and other messages a title chosen by element type, which in groups is
 * prefixed with the sender. Custom messages are parsed further to tell rich text, files, calls and
 * videos apart.
 */
#include "domain/conversation/conversation_last_message.h"

#include "domain/chat/call_message_data.h"
#include "domain/chat/chat_message.h"
#include "domain/chat/file_message_payload.h"
#include "domain/chat/group_tips_message_data.h"
#include "domain/chat/im_codes.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_message.h"

namespace velora {

namespace {

// The first match wins, in the order rich text, file, call, video address; a message that fits
// none gets the generic label. An empty piece list does not count as rich text and falls through.
QString customTitle(const SdkMessage& m) {
    const ChatMessage chat = ChatMessage::fromSdkMessage(m);
    if (chat.richTextPieces() && !chat.richTextPieces()->isEmpty())
        return RichTextMessage{*chat.richTextPieces(), std::nullopt}.toDisplayText();
    // Missing custom data becomes an empty object, so both parsers below can run without a check
    // of their own.
    const QJsonObject customData = chat.customData().value_or(QJsonObject());
    if (const auto file = CustomFileMessageData::fromCustomData(customData))
        return QStringLiteral("[文件] ") + file->fileName;
    if (const auto call = CallMessageData::fromCustomData(customData))
        return QStringLiteral("[通话] ") + call->getStatusText(ConversationLastMessage::getDisplayName(m), m.sender);
    if (!chat.videoUrl().value_or(QString()).isEmpty()) return QStringLiteral("[视频]");
    return QStringLiteral("[自定义消息]");
}

// The title wins over the first abstract line: an empty title with the abstracts "A: hi" and "B:
// ok" gives "[聊天记录] A: hi".
QString mergerTitle(const SdkMessage& m) {
    const QString prefix = QStringLiteral("[聊天记录]");
    if (!m.mergerElem) return prefix;
    if (!m.mergerElem->title.isEmpty()) return prefix + QLatin1Char(' ') + m.mergerElem->title;
    if (!m.mergerElem->abstractList.isEmpty()) return prefix + QLatin1Char(' ') + m.mergerElem->abstractList.first();
    return prefix;
}

// The element a type names may still be absent, so each one is tested before it is read and a
// plain fallback is used instead.
QString titleByType(const SdkMessage& m) {
    switch (m.elemType) {
    case MessageType::text: return m.textElem ? m.textElem->text : QString();
    case MessageType::custom: return customTitle(m);
    case MessageType::image: return QStringLiteral("[图片]");
    case MessageType::sound: return QStringLiteral("[语音]");
    case MessageType::video: return QStringLiteral("[视频]");
    case MessageType::file: return QStringLiteral("[文件] ") + (m.fileElem ? m.fileElem->fileName : QString());
    case MessageType::location: return QStringLiteral("[位置]");
    case MessageType::face: return QStringLiteral("[表情]");
    case MessageType::groupTips:
        return m.groupTipsElem ? GroupTipsMessageData::fromSdkGroupTipsElem(*m.groupTipsElem).displayText()
                               : QStringLiteral("[群消息]");
    case MessageType::merger: return mergerTitle(m);
    default: return QStringLiteral("[消息]");
    }
}

}  // namespace

QString ConversationLastMessage::getDisplayName(const SdkMessage& m) {
    if (!m.friendRemark.isEmpty()) return m.friendRemark;
    if (!m.nameCard.isEmpty()) return m.nameCard;
    if (!m.nickName.isEmpty()) return m.nickName;
    return QStringLiteral("未知用户");
}

ConversationLastMessage ConversationLastMessage::fromSdkMessage(const SdkMessage& m, int conversationType) {
    const bool group = conversationType == SDK_CONV_GROUP;
    // Tested first, so a heartbeat leaves the title empty even when it is revoked or sent in a
    // group.
    if (CallHeartbeatData::isHeartbeatMessage(m)) return {};
    // Must come before titleByType, or the preview would go on showing the content of a recalled
    // message.
    if (MessageStatus::isRevoked(m.status)) {
        if (m.isSelf) return {QStringLiteral("你撤回了一条消息")};
        return {group ? getDisplayName(m) + QStringLiteral(" 撤回了一条消息") : QStringLiteral("对方撤回了一条消息")};
    }
    const QString title = titleByType(m);
    if (!group || m.elemType == MessageType::groupTips) return {title};
    // In a group, "hi" from a sender with the name card "Tom" and no friend remark reads "Tom:
    // hi"; the user's own reads "我：hi".
    return {(m.isSelf ? QStringLiteral("我：") : getDisplayName(m) + QStringLiteral(": ")) + title};
}

}  // namespace velora
