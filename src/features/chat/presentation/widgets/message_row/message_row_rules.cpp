/*
 * Turns a message's fields and a few view flags into the choices a chat row needs: its form,
 * padding, background, names, menu, resend path and tips. The functions keep no state, so each
 * answer follows from the arguments alone and they can be called in any order. Many branch on the
 * numeric message type or status; custom messages are told apart further by the "type" string in
 * their payload, which payloadOf finds and payloadTypeIs compares. chooseRowForm also serves
 * keepsContent, which refuses to reuse content unless both records take the full form.
 */
#include "features/chat/presentation/widgets/message_row/message_row_rules.h"

#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/upload_payload_keys.h"
#include "domain/chat/payload_json.h"
#include "shared/utils/text_cut.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace velora {

namespace {

constexpr int kTypeText = 1;
constexpr int kTypeCustom = 2;
constexpr int kTypeImage = 3;
constexpr int kTypeSound = 4;
constexpr int kTypeVideo = 5;
constexpr int kTypeFile = 6;
constexpr int kTypeGroupTips = 9;
constexpr int kTypeMerger = 10;

constexpr int kStatusSending = 1;
constexpr int kStatusSent = 2;
constexpr int kStatusFailed = 3;

// Only an object stored directly under the key is settled here. When the key is missing or holds
// another kind of value, such as a string, the whole map goes to customPayload. The result can be
// empty, so callers test it before reading.
std::optional<QJsonObject> payloadOf(const ChatMessage& message) {
    if (!message.customData()) return std::nullopt;
    const QJsonObject& data = *message.customData();
    const auto inner = data.constFind(QStringView(customElemDataKey));
    if (inner != data.constEnd() && inner->isObject()) return inner->toObject();
    return customPayload(data);
}

bool payloadTypeIs(const ChatMessage& message, const QString& kind) {
    const std::optional<QJsonObject> payload = payloadOf(message);
    if (!payload) return false;
    // A missing "type" reads as an undefined value and a numeric one is not a string, so both fail
    // the test instead of being converted.
    const QJsonValue type = payload->value(QStringLiteral("type"));
    return type.isString() && type.toString() == kind;
}

}  // namespace

RowForm chooseRowForm(const ChatMessage& message) {
    // Revocation is tested before the type, so a group tip with status 5 or 6 takes the revoked
    // form.
    if (message.status() == 5 || message.status() == 6) return RowForm::Revoked;
    if (message.type() == kTypeGroupTips) return RowForm::GroupTips;
    return RowForm::Full;
}

bool reeditAllowed(const ChatMessage& message, bool ownSide, qint64 nowSecs) {
    // The limit is inclusive: for a message stamped 1000, a clock of 1120 still allows editing and
    // 1121 does not. A timestamp ahead of the clock gives a negative age, which also passes.
    return ownSide && nowSecs - message.timestamp() <= kReeditWindowSecs;
}

bool keepsContent(const ChatMessage& before, const ChatMessage& after) {
    // Two records without an ID would compare equal by their empty strings, so an empty ID never
    // counts as the same message.
    if (before.msgId().isEmpty() || before.msgId() != after.msgId() || before.type() != after.type()) return false;
    if (chooseRowForm(before) != RowForm::Full || chooseRowForm(after) != RowForm::Full) return false;
    // Merged records and rich text are built again (their pieces are not compared).
    if (before.mergerMessage() || after.mergerMessage() || before.richTextPieces() || after.richTextPieces())
        return false;
    const ChatMessage& a = before;
    const ChatMessage& b = after;
    // Optional fields compare by presence as well as value: an image URL that is absent in one
    // record and empty in the other counts as a change.
    const bool sameContent = a.text() == b.text() && a.senderID() == b.senderID() && a.isSelf() == b.isSelf() &&
                             a.imageUrl() == b.imageUrl() && a.imageWidth() == b.imageWidth() &&
                             a.imageHeight() == b.imageHeight() && a.audioUrl() == b.audioUrl() &&
                             a.audioDuration() == b.audioDuration() && a.videoUrl() == b.videoUrl() &&
                             a.videoDuration() == b.videoDuration() && a.videoCoverUrl() == b.videoCoverUrl() &&
                             a.fileUrl() == b.fileUrl() && a.fileName() == b.fileName() &&
                             a.fileSize() == b.fileSize() && a.customData() == b.customData() &&
                             a.atUserList() == b.atUserList() && a.isFromThisDevice() == b.isFromThisDevice();
    if (!sameContent) return false;
    const bool voice = before.type() == 4;
    // A status change from 1 to 2 keeps the content of a text or voice message but rebuilds an
    // image. A change of local custom data is tolerated for voice alone, so a text message is
    // rebuilt by it.
    const bool stateFree = before.type() == 1 || voice;
    return (a.status() == b.status() || stateFree) && (a.localCustomData() == b.localCustomData() || voice);
}

bool isGroupConversation(const QString& conversationID) {
    // The prefix alone decides; an ID without it is handled as a one-to-one chat by the callers
    // below.
    return conversationID.startsWith(QStringView(groupConversationPrefix));
}

bool isCustomFileMessage(const ChatMessage& message) {
    return payloadTypeIs(message, QStringLiteral("file"));
}

bool isCustomVideoMessage(const ChatMessage& message) {
    return payloadTypeIs(message, QStringLiteral("video"));
}

std::optional<RetryKind> retryKindFor(const ChatMessage& message) {
    if (!message.isSelf() || message.status() != kStatusFailed) return std::nullopt;
    // Video and file payloads are tested before the upload marks, so a failed upload of either
    // still gets its own resend path. The marks rule out a retry only for the remaining custom
    // messages.
    if (message.type() == kTypeCustom) {
        if (isCustomVideoMessage(message)) return RetryKind::Video;
        if (isCustomFileMessage(message)) return RetryKind::File;
        // A placeholder the service took whose media never followed (a rich
        // text): the service keeps it as sent, so there is nothing to send again.
        const std::optional<QJsonObject> payload = payloadOf(message);
        if (message.localCustomInt() == localUploadFailedMark ||
            (payload && payload->value(QStringView(uploadFailedKey)).toBool(false)))
            return std::nullopt;
    }
    // Every other kind the service refused (rich text, voice, merged records,
    // forwarded copies) is sent again as the SDK kept it.
    return RetryKind::Native;
}

QMargins bubblePadding(const ChatMessage& message) {
    switch (message.type()) {
    case kTypeImage:
    case kTypeFile:
    case kTypeMerger:
        return {};
    case kTypeCustom:
        // A custom message carrying a file gets the same zero padding as a native file, so both
        // cards fill their bubble to the edge.
        return isCustomFileMessage(message) ? QMargins() : QMargins(12, 6, 12, 6);
    case kTypeSound:
    case kTypeVideo:
        return {12, 8, 12, 8};
    default:
        return {12, 6, 12, 6};
    }
}

bool bubbleHasBackground(const ChatMessage& message) {
    // Merged records also have zero padding but are not excluded here, so they keep their
    // background.
    if (message.type() == kTypeImage || message.type() == kTypeFile) return false;
    return !(message.type() == kTypeCustom && isCustomFileMessage(message));
}

bool menuUsesGestureRecognizer(const ChatMessage& message) {
    if (message.type() == kTypeText) return false;
    // Rich text counts only when it has at least one piece; an absent or empty list leaves the
    // message with the gesture recognizer.
    return !(message.richTextPieces() && !message.richTextPieces()->isEmpty());
}

bool menuEnabled(const ChatMessage& message) {
    return message.status() != kStatusSending;
}

QString quotePreviewText(const QuoteMessage& quote) {
    // Tested first, so neither the name nor the text of a revoked quote reaches the preview.
    if (quote.isRevoked) return QStringLiteral("引用内容已撤回");
    const QString text = quote.senderNickname && !quote.senderNickname->isEmpty()
                             ? *quote.senderNickname + QStringLiteral("：") + quote.text
                             : quote.text;
    // The cut applies to the joined line, so a long nickname leaves less room for the quoted text.
    return truncateUnits(text, kQuoteCut);
}

QString senderDisplayName(const ChatMessage& message, const std::optional<QList<GroupMember>>& members) {
    // In a group the member list takes precedence over the nickname carried by the message.
    // Without a list or a match, the nickname is used, then the sender ID, then an empty string.
    if (isGroupConversation(message.conversationID()) && members) {
        const auto found = std::find_if(members->begin(), members->end(), [&](const GroupMember& m) {
            // An absent sender ID matches no member, and testing it first keeps the dereference
            // valid.
            return message.senderID() && m.userID == *message.senderID();
        });
        if (found != members->end()) return found->displayName();
    }
    if (message.senderNickname()) return *message.senderNickname();
    return message.senderID().value_or(QString());
}

bool showsSenderName(const ChatMessage& message, bool ownSide, bool hideAvatar) {
    return !ownSide && !hideAvatar && isGroupConversation(message.conversationID());
}

double avatarSize(double textScale) {
    // Text scaling can enlarge the avatar but not shrink it: 1.5 gives 60, while 0.8 still gives
    // 40.
    return 40.0 * std::max(textScale, 1.0);
}

bool avatarShowsChatButton(const ChatMessage& message, bool avatarOpensProfile) {
    if (!avatarOpensProfile) return false;
    if (isGroupConversation(message.conversationID())) return true;
    // In a one-to-one chat the button would lead back to the same conversation when the sender is
    // the peer, so it shows only if the two IDs differ.
    return message.conversationID() != c2cConversationId(message.senderID().value_or(QString()));
}

bool avatarTakesSecondaryAction(const ChatMessage& message, bool ownSide, bool avatarOpensProfile, bool actionGiven) {
    return avatarOpensProfile && !ownSide && isGroupConversation(message.conversationID()) && actionGiven;
}

bool showsMessageMeta(const ChatMessage& message, bool ownSide, bool hideAvatar, bool hideReadState) {
    if (!ownSide || hideAvatar || hideReadState) return false;
    // The read count is tested for presence, not for being above zero: a count of 0 passes, while
    // an absent count needs the peer's read flag to be true.
    if (!message.readCount() && !message.isPeerRead().value_or(false)) return false;
    return message.status() == kStatusSent;
}

QString readStatusText(const ChatMessage& message) {
    if (!isGroupConversation(message.conversationID())) return {};
    return QStringLiteral("已读%1人").arg(message.readCount().value_or(0));
}

bool showsFailureTips(const ChatMessage& message) {
    return message.isSelf() && message.status() == kStatusFailed;
}

FailureTips failureTipsFor(int code) {
    // The flag beside each text is true just for 20009, 20010 and 20011, the cases whose text asks
    // for a friend request. An unlisted code gets the general text without the link.
    switch (code) {
    case 9523:
        return {QStringLiteral("网络异常，发送消息失败"), false};
    case 10007:
        return {QStringLiteral("该用户已不在群组中，无法发送消息"), false};
    case 10010:
        return {QStringLiteral("该群已被解散，无法发送消息"), false};
    case 20009:
    case 20010:
        return {QStringLiteral("你还不是他(她)好友。请先发送好友验证请求，对方验证通过后 ，才能聊天。"), true};
    case 20011:
        return {QStringLiteral("对方不对你的好友，发送好友验证请求后才能聊天。"), true};
    default:
        return {QStringLiteral("消息发送失败或被屏蔽"), false};
    }
}

}  // namespace velora
