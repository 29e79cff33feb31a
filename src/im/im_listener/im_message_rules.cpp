/*
 * Classifies SDK messages and words the notification raised for them. The predicates test the
 * element type first and then look into the custom JSON, the call record or the push texts.
 * onlineStartDecision works on plain values, while notificationText builds on notificationContent
 * and adds the names. Except for the friend-request check, which can use up a recorded message id,
 * the results depend on the arguments alone.
 */
#include "im/im_listener/im_message_rules.h"

#include "domain/chat/call_message_data.h"
#include "domain/chat/chat_message.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/payload_json.h"
#include "shared/notifications/friend_request_push_shadow_suppression.h"

namespace velora {

namespace {

// Gives nothing for another element type, a missing element or blank data, so callers test the
// result before reading a key.
std::optional<QJsonObject> customDataObject(const SdkMessage& message) {
    if (message.elemType != MessageType::custom || !message.customElem) return std::nullopt;
    const QString data = message.customElem->data.trimmed();
    if (data.isEmpty()) return std::nullopt;
    return decodeJsonObject(data);
}

// A "type" that is missing or not a string reads as an empty string and so matches neither call
// type asked for here.
bool customDataHasType(const SdkMessage& message, QLatin1String type) {
    const std::optional<QJsonObject> data = customDataObject(message);
    return data && data->value(QStringLiteral("type")).toString() == type;
}

// Candidates are tried in order and are not trimmed here: a name of spaces counts as non-empty
// unless the caller trims it first.
QString firstNonEmpty(std::initializer_list<QString> candidates, const QString& fallback) {
    for (const QString& c : candidates)
        if (!c.isEmpty()) return c;
    return fallback;
}

}  // namespace

bool isCallForceCloseMessage(const SdkMessage& message) {
    return customDataHasType(message, QLatin1String("call_force_close"));
}

bool isCallHeartbeatMessage(const SdkMessage& message) {
    if (message.elemType != MessageType::custom || !message.customElem) return false;
    // The description is tried before the data, so a heartbeat is recognised even when its data is
    // blank or not JSON.
    if (message.customElem->desc.trimmed() == QLatin1String("call_heartbeat")) return true;
    return customDataHasType(message, QLatin1String("call_heartbeat"));
}

bool isIncomingCallInvitation(const SdkMessage& message) {
    if (message.elemType != MessageType::custom) return false;
    const ChatMessage chat = ChatMessage::fromSdkMessage(message);
    const std::optional<CallMessageData> call = CallMessageData::fromCustomData(chat.customData());
    // Both conditions are needed: action type 1 with another cmd is no invitation, nor is an
    // audioCall record with another action type.
    return call && call->actionType == 1 &&
           (call->cmd == QLatin1String("audioCall") || call->cmd == QLatin1String("videoCall"));
}

bool isFriendRequestPushShadowMessage(const SdkMessage& message) {
    // These guards must stay ahead of consumeMessageID: a group, stored or non-text message then
    // never uses up a recorded id.
    if (!message.groupID.isEmpty() || !message.onlineUserOnly || message.elemType != MessageType::text) return false;
    using S = FriendRequestPushShadowSuppression;
    if (S::consumeMessageID(message.msgID)) return true;
    const QString ext = message.offlinePushInfo ? message.offlinePushInfo->ext : QString();
    if (S::hasFriendRequestType(ext)) return true;
    if (message.offlinePushInfo &&
        S::isFriendRequestPush(message.offlinePushInfo->desc, ext, message.offlinePushInfo->title))
        return true;
    // Without a match by id or push info, the message's own cloud data decides, and last its
    // trimmed text.
    if (S::hasFriendRequestType(message.cloudCustomData)) return true;
    const QString text = message.textElem ? message.textElem->text.trimmed() : QString();
    return S::containsFriendRequestContent(text);
}

OnlineStartDecision onlineStartDecision(qint64 timestampSecs, bool isSyncing,
                                        std::optional<qint64> notificationStartTimestamp) {
    // A running sync outranks the timestamps. Otherwise, with a start of 1000, a stamp of 999 is
    // catchUp, while 1000 and 0 are allowed; without a start everything is allowed.
    if (isSyncing) return OnlineStartDecision::syncing;
    if (!notificationStartTimestamp) return OnlineStartDecision::allow;
    if (timestampSecs < 1 || timestampSecs >= *notificationStartTimestamp) return OnlineStartDecision::allow;
    return OnlineStartDecision::catchUp;
}

QString notificationContent(const SdkMessage& message) {
    switch (message.elemType) {
        case MessageType::text:
            // The placeholder stands for a missing text element; an element with empty text gives
            // an empty content.
            return message.textElem ? message.textElem->text : QStringLiteral("[文本]");
        case MessageType::custom: {
            const std::optional<QJsonObject> data = customDataObject(message);
            // A custom message carrying a non-empty "videoUrl" is announced like a video element.
            if (data && !data->value(QStringLiteral("videoUrl")).toString().isEmpty()) return QStringLiteral("[视频]");
            return QStringLiteral("[自定义消息]");
        }
        case MessageType::image:
            return QStringLiteral("[图片]");
        case MessageType::sound:
            return QStringLiteral("[语音]");
        case MessageType::video:
            return QStringLiteral("[视频]");
        case MessageType::file:
            return QStringLiteral("[文件] ") + (message.fileElem ? message.fileElem->fileName : QString());
        case MessageType::location:
            return QStringLiteral("[位置]");
        case MessageType::face:
            return QStringLiteral("[表情]");
        default:
            return QStringLiteral("[消息]");
    }
}

NotificationText notificationText(const SdkMessage& message, const QString& conversationShowName) {
    const QString content = notificationContent(message);
    if (!message.groupID.isEmpty()) {
        // A group puts the sender into the body: show name "Team", nickName "Li" and text "hi"
        // give title "Team" and body "Li: hi".
        const QString sender =
            firstNonEmpty({message.nickName, message.nameCard, message.friendRemark}, QStringLiteral("群成员"));
        return {firstNonEmpty({conversationShowName}, QStringLiteral("群消息")),
                sender + QStringLiteral(": ") + content};
    }
    // In a one-to-one chat the friend remark goes before the nickname, the reverse of the group
    // sender's order.
    const QString title = firstNonEmpty(
        {conversationShowName, message.friendRemark, message.nickName, message.nameCard}, QStringLiteral("好友"));
    return {title, content};
}

QString friendApplicantName(const SdkFriendApplication& application) {
    // Trimming first makes a blank nickname fall through to the user id.
    return firstNonEmpty({application.nickname.trimmed(), application.userID.trimmed()}, QStringLiteral("陌生人"));
}

}  // namespace velora
