// Sending text, mentions and replies: the optimistic message, the service's
// answer in its place, and the title of the offline push.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/quote_text.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "features/contacts/data/api/friendship_api.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/text_cut.h"

#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace velora {

namespace {

const QString kLog = QStringLiteral("[Chat] ");

// Matches both forms a message of this kind can take: the native type, or a custom message whose
// payload names the kind.
bool isKind(const ChatMessage& message, int type, const QString& payloadType) {
    if (message.type() == type) return true;
    if (message.type() != MessageType::custom) return false;
    return parseCustomSubType(message.customData()) == payloadType;
}

// Awaited calls take named values only: g++ 12 destroys temporaries of a
// co_await expression twice.
const std::optional<QString> noOverride;

bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }

}  // namespace

// ---------------------------------------------------------------- shared steps

std::optional<QString> ChatNotifier::getReceiver() const {
    // The receiver is what follows the one-to-one prefix in the conversation id. An id without the
    // prefix gives nothing, and one that is the prefix alone gives an empty receiver, which
    // getOfflinePushSenderName treats as none.
    const QString prefix = QString::fromUtf16(c2cConversationPrefix);
    if (!conversationID_.startsWith(prefix)) return std::nullopt;
    return conversationID_.mid(prefix.size());
}

ChatNotifier::OwnProfile ChatNotifier::ownProfile() const {
    const UserInfoState& profile = container_.read(userInfoProvider)->state();
    return OwnProfile{profile.userId.value_or(QString()), profile.nickname, profile.faceUrl};
}

void ChatNotifier::appendOptimistic(const ChatMessage& optimistic) {
    setState(state().copyWith({.messages = state().messages + QList<ChatMessage>{optimistic}}));
    // A send goes below the newest message: a located window that ends
    // before it gives way to the newest messages, the sends among them.
    if (state().hasNewer) {
        auto loading = returnToNewest();  // runs on by itself
        Q_UNUSED(loading);
    }
}

// The returned temporary id is the handle for the rest of the send: finishSend needs it to find
// this bubble again. The caller picks the first status: plain text starts as sending, mentions and
// replies as sent. The timestamp comes from the local clock and lasts until the service's message
// takes the bubble's place.
QString ChatNotifier::appendOptimisticText(const OwnProfile& me, const QString& text, int status,
                                           std::optional<QuoteMessage> quote) {
    const QString tempID = nextTempMessageId(TempMessageKind::plain);
    const ChatMessage optimistic = ChatMessage::text({.conversationID = conversationID_,
                                                      .msgId = tempID,
                                                      .senderFaceUrl = me.faceUrl.value_or(QString()),
                                                      .senderID = me.userID,
                                                      .senderNickname = me.nickname.value_or(QString()),
                                                      .status = status,
                                                      .text = text,
                                                      .timestamp = Clock::instance().nowSecs(),
                                                      .quoteMessage = std::move(quote)});
    appendOptimistic(optimistic);
    return tempID;
}

// Gives the sent message only for code 0. A failed send returns nothing even when the result
// carries a message, because handleMessageSendResult has by then put the failure into the list.
std::optional<ChatMessage> ChatNotifier::finishSend(const QString& tempID, const MessageSendResult& result) {
    return handleMessageSendResult(tempID, result) ? result.message : std::nullopt;
}

// Three ways out. Code 0 with a message swaps the bubble for it. Code 0 without a message counts
// as -1, and the bubble stays under its temporary id as failed with that value. Code 7 with a
// message puts that message in the bubble's place, failed, with 7 as its local integer.
bool ChatNotifier::handleMessageSendResult(const QString& tempID, const MessageSendResult& result) {
    if (result.code == 0 && result.message) {
        ImMessageStatusUpdate sent;
        // updateMessageStatus drops the bubble and a copy the listener may have delivered under
        // the real id, then inserts the message where it sorts.
        sent.newMsg = result.message;
        updateMessageStatus(tempID, sent);
        return true;
    }
    // A success without the sent message proves nothing was sent: the
    // message fails, with its retry, instead of showing "sending" for good.
    const int code = result.code != 0 ? result.code : -1;
    Log::w(kLog + QStringLiteral("send of ") + tempID + QStringLiteral(" failed: code=") + QString::number(code));
    if (!result.message) {
        // There is no real message id here, so trueId is left out and updateMessageStatus changes
        // the list without writing the local integer to the SDK.
        ImMessageStatusUpdate failed;
        failed.status = MessageStatus::failed;
        failed.localCustomInt = code;
        updateMessageStatus(tempID, failed);
        return false;
    }
    replaceTempMessage(tempID, *result.message, MessageStatus::failed, result.code);
    return false;
}

// Puts the service's message where the placeholder stands, keeping its place in the list;
// updateMessageStatus sorts the message in afresh instead. Without an override the message counts
// as sending.
void ChatNotifier::replaceTempMessage(const QString& tempID, const ChatMessage& message,
                                      std::optional<int> overrideStatus, std::optional<int> localCustomInt) {
    const QString& newID = message.msgId();
    if (ChatUploadProgress* progress = progressNotifier()) {
        // Progress is kept per message id, so the temporary id's entry must go before the bubble
        // changes its id, or it would be left behind.
        progress->removeProgress(tempID);
        // Sent, its upload not reported yet; a failed bubble shows no upload.
        if (overrideStatus != MessageStatus::sent && overrideStatus != MessageStatus::failed)
            progress->updateProgress(newID, -1);
    }

    // A working copy: temp points into it and is good only until the list is changed below, which
    // is why what it holds is gathered into changes first.
    QList<ChatMessage> messages = state().messages;
    ChatMessage::Changes changes{.localCustomInt = localCustomInt, .status = overrideStatus.value_or(MessageStatus::sending)};
    const auto temp = std::find_if(messages.cbegin(), messages.cend(), [&](const ChatMessage& m) { return m.msgId() == tempID; });
    if (temp != messages.cend()) {
        if (!isBlank(temp->localCustomData())) changes.localCustomData = temp->localCustomData();
        // The local file of a file or video sent from here stays its location
        // until the service names one.
        if (isKind(message, MessageType::file, QStringLiteral("file")) && isBlank(message.fileUrl()) &&
            !isBlank(temp->fileUrl()))
            changes.fileUrl = temp->fileUrl();
        if (isKind(message, MessageType::video, QStringLiteral("video")) && isBlank(message.videoUrl()) &&
            !isBlank(temp->videoUrl()))
            changes.videoUrl = temp->videoUrl();
        // So do the images of a rich text, which the placeholder sent without.
        if (temp->isFromThisDevice() && temp->richTextPieces() && message.richTextPieces() &&
            temp->richTextPieces()->size() == message.richTextPieces()->size())
            changes.richTextPieces = temp->richTextPieces();
        if (temp->isFromThisDevice()) changes.isFromThisDevice = true;
    }
    const ChatMessage replacement = message.copyWith(changes);

    // A copy the listener delivered before the send returned gives way.
    messages.removeIf([&newID](const ChatMessage& m) { return m.msgId() == newID; });
    // If the placeholder is no longer listed, the message goes to the end of the list, so a failed
    // send still shows.
    bool placed = false;
    for (ChatMessage& m : messages) {
        if (m.msgId() != tempID) continue;
        m = replacement;
        placed = true;
        break;
    }
    if (!placed) messages.append(replacement);
    setState(state().copyWith({.messages = syncRevokedQuoteMessages(messages)}));

    if (localCustomInt) {
        // The value is stored under the real id, which the SDK knows; the list above shows it
        // already and keeps it if the write fails.
        auto writing = writeLocalCustomInt(newID, *localCustomInt);  // runs on by itself
        Q_UNUSED(writing);
    }
}

// Picks the push title. For a group it is the listed name, this chat's name or the group id; for a
// one-to-one chat it is the receiver's remark for the sender, then the nickname, then the user id.
QCoro::Task<QString> ChatNotifier::getOfflinePushSenderName(std::optional<QString> nickname, QString userID,
                                                            std::optional<QString> overrideGroupID,
                                                            std::optional<QString> overrideReceiver) {
    // An override wins whenever it is given, even if empty: an empty group id leads past this
    // branch to the one-to-one title.
    const QString groupID = overrideGroupID ? *overrideGroupID : getGroupID().value_or(QString());
    if (!groupID.isEmpty()) {
        // The conversation list is consulted only for an overriding group, and only if the list
        // exists already.
        if (overrideGroupID && container_.exists(conversationProvider)) {
            const QString listedID = groupConversationId(groupID);
            const QList<Conversation>& listed = container_.read(conversationProvider)->state().conversations;
            const auto it = std::find_if(listed.cbegin(), listed.cend(),
                                         [&listedID](const Conversation& c) { return c.conversationID == listedID; });
            if (it != listed.cend()) co_return it->showName;
        }
        // This chat's name only names this chat's group; another unlisted
        // group goes by its id.
        if (groupID == getGroupID()) co_return state().showName;
        co_return groupID;
    }

    const QString receiver = overrideReceiver ? *overrideReceiver : getReceiver().value_or(QString());
    const QString fallback = !isBlank(nickname) ? *nickname : userID;
    if (receiver.isEmpty() || userID.isEmpty()) co_return fallback;
    // The receiver's private remark for the sender: used as the title only,
    // never logged or kept.
    FriendshipApi api;
    // Only locals are used from here on, so this needs no CallGuard even though the notifier may
    // go away meanwhile; the callers check their own guard on return.
    const OfflinePushRemarkResult found = co_await api.getRemarkForOfflinePush(receiver, userID);
    if (!found.ok()) {
        Log::w(QStringLiteral("获取离线推送备注失败: ") + found.error->message);
        co_return fallback;
    }
    co_return isBlank(found.value) ? fallback : *found.value;
}

// ---------------------------------------------------------------- text, mentions, replies

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendTextMessage(QString text) {
    clearHighlight();
    // The profile and the bubble come before the first await: the text shows at once, and the send
    // uses the same name and id as the bubble even if the profile changes meanwhile.
    const OwnProfile me = ownProfile();
    const QString tempID = appendOptimisticText(me, text, MessageStatus::sending, std::nullopt);
    const QString receiver = getReceiver().value_or(QString());
    const QString groupID = getGroupID().value_or(QString());
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;
    const QString nickname = me.nickname.value_or(QString());
    const MessageSendResult result =
        co_await MessageManager::sendTextMessage(text, groupID, receiver, senderName, nickname);
    // Here the send has finished but the notifier is gone, so nothing may touch its state. An
    // empty return therefore does not prove that the text was not sent.
    if (!guard) co_return std::nullopt;
    co_return finishSend(tempID, result);
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendAtMessage(QStringList atUserList, QString text) {
    const std::optional<QString> groupID = getGroupID();
    // Outside a group the mentioned users are dropped and the text goes out as a plain message.
    // sendTextMessage adds its own bubble, so this check must come before one is added here.
    if (!groupID) {
        Log::e(kLog + QStringLiteral("mentions exist only in group chats; sending plain text in ") + conversationID_);
        std::optional<ChatMessage> sent = co_await sendTextMessage(text);
        co_return sent;
    }
    clearHighlight();
    const OwnProfile me = ownProfile();
    // The bubble starts as sent, not sending; if the service refuses the message, finishSend turns
    // it to failed.
    const QString tempID = appendOptimisticText(me, text, MessageStatus::sent, std::nullopt);
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;
    const QString nickname = me.nickname.value_or(QString());
    const QString group = *groupID;
    const MessageSendResult result =
        co_await MessageManager::sendAtMessage(atUserList, group, senderName, nickname, text);
    if (!guard) co_return std::nullopt;
    co_return finishSend(tempID, result);
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::replyMessage(ChatMessage quoted, QString text) {
    const QStringList noMentions;
    // The empty list makes replyAtMessage take its plain reply path, so both kinds of reply share
    // one implementation.
    std::optional<ChatMessage> sent = co_await replyAtMessage(noMentions, std::move(quoted), std::move(text));
    co_return sent;
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::replyAtMessage(QStringList atUserList, ChatMessage quoted,
                                                                     QString text) {
    clearHighlight();
    const OwnProfile me = ownProfile();
    const QString quoteText = quoteTextOf(quoted);
    // The quote is built twice from the same text: here for the local bubble, and below as cloud
    // custom data that goes out with the message, so both describe the quoted message alike.
    const QuoteMessage quote{quoted.msgId(), quoteText, quoted.senderNickname(), quoted.type(), false};
    const QString tempID = appendOptimisticText(me, text, MessageStatus::sent, quote);
    const QString cloudCustomData = QuoteMessage::createCloudCustomData(
        {.messageID = quoted.msgId(), .messageType = quoted.type(), .senderNickname = quoted.senderNickname(),
         .text = quoteText});
    const QString receiver = getReceiver().value_or(QString());
    const bool isGroup = getGroupID().has_value();
    const QString groupID = getGroupID().value_or(QString());
    const QString nickname = me.nickname.value_or(QString());
    const CallGuard guard(this);
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, noOverride, noOverride);
    if (!guard) co_return std::nullopt;
    MessageSendResult result;
    // Mentions need a group: in a one-to-one chat a list of mentions is ignored and the reply goes
    // out plain, addressed by receiver.
    if (!atUserList.isEmpty() && isGroup) {
        result = co_await MessageManager::sendReplyAtMessage(atUserList, cloudCustomData, groupID, senderName,
                                                             nickname, text);
    } else {
        result = co_await MessageManager::sendReplyMessage(cloudCustomData, groupID, receiver, senderName, nickname,
                                                           text);
    }
    if (!guard) co_return std::nullopt;
    co_return finishSend(tempID, result);
}

// ---------------------------------------------------------------- without an optimistic message

QCoro::Task<bool> ChatNotifier::sendTextToConversation(QString targetConversationID, QString text) {
    // Sends into the given conversation without a bubble here, so the outcome is told by the
    // return value alone. The target is checked before a message is created for it.
    if (!parseSendTarget(targetConversationID)) {
        Log::e(kLog + QStringLiteral("no conversation to send to: ") + targetConversationID);
        co_return false;
    }
    const CallGuard guard(this);
    const SdkResult<SdkMessage> created = co_await imSdk().messages().createTextMessage(text);
    if (!guard) co_return false;
    if (!created.ok() || !created.data) {
        Log::e(kLog + QStringLiteral("text not created: ") + created.desc);
        co_return false;
    }
    const SdkMessage message = *created.data;
    // Only the push text is cut to pushTextMaxUnits; the message was created from the full text.
    const QString pushText = truncateUnits(text, pushTextMaxUnits);
    const bool sent = co_await deliverToConversation(targetConversationID, message, pushText);
    co_return sent;
}

QCoro::Task<std::optional<ChatMessage>> ChatNotifier::sendCallBlockedMessage(bool isVideo) {
    const std::optional<QString> receiver = getReceiver();
    if (!receiver) {
        Log::e(kLog + QStringLiteral("a call notice belongs to a one-to-one chat, not ") + conversationID_);
        co_return std::nullopt;
    }
    const OwnProfile me = ownProfile();
    const QString tempID = nextTempMessageId(TempMessageKind::plain);
    // The notice's JSON goes in as a string under custom_elem_data, not as a nested object.
    const QJsonObject customData{
        {QStringLiteral("custom_elem_data"), CallMessageData::callBlockedNotice(isVideo).toJsonString()}};
    appendOptimisticCustom(me, tempID, customData);
    const CallGuard guard(this);
    const MessageSendResult result = co_await MessageManager::sendCallBlockedMessage(isVideo, *receiver);
    if (!guard) co_return std::nullopt;
    co_return finishSend(tempID, result);
}

}  // namespace velora
