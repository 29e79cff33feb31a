// Forwarding messages of this chat to any conversation, one by one or as one
// merged chat record, and the mute test that may refuse it.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/conversation_id.h"
#include "domain/contacts/group_member.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"

#include <algorithm>

namespace velora {

namespace {

// Both forward entry points take the same path: ask isConversationMuted about the target, have the
// SDK build a new message, then hand that message to deliverToConversation. That step splits the
// conversation ID with parseSendTarget, sends with push info, and lets showSentMessage put the
// result into whichever open chat it belongs to. The work runs as coroutines, so a CallGuard is
// tested after a wait before the notifier's members are touched again. Failures are logged and
// come back as a plain false, so a caller can't tell a mute from a refused send.
const QString kLog = QStringLiteral("[Chat] ");

bool isListed(const QList<ChatMessage>& messages, const QString& msgID) {
    return std::any_of(messages.cbegin(), messages.cend(), [&msgID](const ChatMessage& m) { return m.msgId() == msgID; });
}

}  // namespace

// Strips the conversation prefix and fills exactly one side: the receiver for a one-to-one chat,
// the group ID for a group. The other side stays an empty string, and an ID with neither prefix
// gives nullopt.
std::optional<ChatNotifier::SendTarget> ChatNotifier::parseSendTarget(const QString& conversationID) {
    const QString c2c = QString::fromUtf16(c2cConversationPrefix);
    const QString group = QString::fromUtf16(groupConversationPrefix);
    if (conversationID.startsWith(c2c)) return SendTarget{conversationID.mid(c2c.size()), QString()};
    if (conversationID.startsWith(group)) return SendTarget{QString(), conversationID.mid(group.size())};
    return std::nullopt;
}

// Takes accepted and refused messages alike. A target that is neither this chat nor one with a
// live notifier is left alone, since reading the provider without the exists test could create a
// notifier for a chat nobody opened.
void ChatNotifier::showSentMessage(const QString& targetConversationID, const SdkMessage& sent) {
    if (targetConversationID == conversationID_) {
        // As a send does, a forward leads a located window back to the newest
        // messages, the forwarded one among them.
        if (state().hasNewer) {
            // Appending here would put the message right after an older one, hiding the gap of
            // newer messages that are not loaded.
            auto loading = returnToNewest();  // runs on by itself
            Q_UNUSED(loading);
            return;
        }
        const ChatMessage shown = ChatMessage::fromSdkMessage(sent);
        // The listener may have delivered it already.
        if (!isListed(state().messages, shown.msgId()))
            setState(state().copyWith({.messages = state().messages + QList<ChatMessage>{shown}}));
    } else if (container_.exists(chatProvider, targetConversationID)) {
        // Taken in there only once that chat has been loaded.
        container_.read(chatProvider, targetConversationID)->addMessage(sent);
    }
}

// The parameters are taken by value because the coroutine outlives the caller's temporaries across
// its waits.
QCoro::Task<bool> ChatNotifier::deliverToConversation(QString targetConversationID, SdkMessage message,
                                                      QString pushText) {
    const std::optional<SendTarget> target = parseSendTarget(targetConversationID);
    if (!target) {
        Log::e(kLog + QStringLiteral("无效的目标会话ID格式: ") + targetConversationID);
        co_return false;
    }
    const OwnProfile me = ownProfile();
    const CallGuard guard(this);
    // Both optionals hold a value whichever kind the target is; the side that does not apply is an
    // empty string, not nullopt.
    const std::optional<QString> overrideGroupID = target->groupID;
    const std::optional<QString> overrideReceiver = target->receiver;
    const QString senderName = co_await getOfflinePushSenderName(me.nickname, me.userID, overrideGroupID, overrideReceiver);
    if (!guard) co_return false;
    const std::optional<SdkOfflinePushInfo> push = MessageManager::buildOfflinePushInfo(pushText, target->groupID, senderName);
    const SdkResult<SdkMessage> sent = co_await imSdk().messages().sendMessage(
        message, target->receiver, target->groupID, SDK_PRIORITY_DEFAULT, false, push, true);
    if (!sent.ok()) {
        Log::e(kLog + QStringLiteral("message to ") + targetConversationID + QStringLiteral(" not sent: code=") +
               QString::number(sent.code) + QLatin1Char(' ') + sent.desc);
        // The refused copy the SDK keeps shows in its chat as failed, with
        // the code for its failure tip.
        if (guard && sent.data && !sent.data->msgID.isEmpty()) {
            // The code is set on the copy before it is shown, so the failure tip need not wait for
            // the write below, which goes on separately.
            SdkMessage failed = *sent.data;
            failed.localCustomInt = sent.code;
            auto writing = writeLocalCustomInt(failed.msgID, sent.code);  // runs on by itself
            Q_UNUSED(writing);
            showSentMessage(targetConversationID, failed);
        }
        co_return false;
    }
    // The guard decides only whether the message is shown. The result is true even if the notifier
    // has gone meanwhile, because the message did go out.
    if (guard && sent.data) showSentMessage(targetConversationID, *sent.data);
    co_return true;
}

// Asks two things of the service, the user's own member record and then the group's info. Targets
// that are not groups are never muted here.
QCoro::Task<bool> ChatNotifier::isConversationMuted(QString conversationID) {
    const QString prefix = QString::fromUtf16(groupConversationPrefix);
    if (!conversationID.startsWith(prefix)) co_return false;
    const QString groupID = conversationID.mid(prefix.size());
    const QString ownID = ownProfile().userID;
    if (ownID.isEmpty()) co_return false;

    // Fails open: the service refuses a muted sender anyway.
    const CallGuard guard(this);
    const QStringList members{ownID};
    const SdkResult<QList<SdkGroupMemberFullInfo>> own = co_await imSdk().groups().getGroupMembersInfo(groupID, members);
    if (!guard) co_return false;
    if (!own.ok() || !own.data || own.data->isEmpty()) co_return false;
    const SdkGroupMemberFullInfo& record = own.data->first();
    const GroupRoleType role = GroupMember::fromSdkGroupMemberFullInfo(record).role;
    const std::optional<qint64> muteUntil = record.muteUntil;
    // The mute ends at the stored second: with muteUntil 1000 the user is muted at 999 and free at
    // 1000. No value means no personal mute.
    const bool personalMuted = muteUntil && *muteUntil > Clock::instance().nowSecs();

    const QStringList groups{groupID};
    const SdkResult<QList<SdkGroupInfoResult>> info = co_await imSdk().groups().getGroupsInfo(groups);
    if (!guard) co_return false;
    // If the group info can't be had this is false, yet a personal mute found above still counts.
    const bool allMuted = info.ok() && info.data && !info.data->isEmpty() && info.data->first().info.isAllMuted;

    Log::w(QStringLiteral("禁言预检 groupID=") + groupID + QStringLiteral(" allMuted=") +
           (allMuted ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" role=") + toString(role) +
           QStringLiteral(" muteUntil=") + (muteUntil ? QString::number(*muteUntil) : QStringLiteral("null")) +
           QStringLiteral(" personalMuted=") + (personalMuted ? QStringLiteral("true") : QStringLiteral("false")));
    // Owners, administrators and whitelisted members may always send.
    if (role != GroupRoleType::member) co_return false;
    // Only plain members get this far, and either mute is enough to refuse.
    co_return allMuted || personalMuted;
}

// The mute test comes first, so a refused forward creates no copy.
QCoro::Task<bool> ChatNotifier::forwardSingleMessageToConversation(QString msgID, QString targetConversationID) {
    const CallGuard guard(this);
    const bool muted = co_await isConversationMuted(targetConversationID);
    if (!guard) co_return false;
    if (muted) {
        Log::w(QStringLiteral("目标会话 ") + targetConversationID + QStringLiteral(" 已禁言，转发被拦截"));
        co_return false;
    }
    // What gets sent is a new message the SDK makes from msgID, not the listed one.
    const SdkResult<SdkMessage> copy = co_await imSdk().messages().createForwardMessage(msgID);
    if (!guard) co_return false;
    if (!copy.ok() || !copy.data) {
        Log::e(kLog + QStringLiteral("forward copy of ") + msgID + QStringLiteral(" not created: ") + copy.desc);
        co_return false;
    }
    const SdkMessage message = *copy.data;
    const QString pushText = QStringLiteral("[消息]");
    const bool sent = co_await deliverToConversation(targetConversationID, message, pushText);
    // Needs no guard, as it uses only locals and the file's log prefix.
    if (sent) Log::i(kLog + QStringLiteral("forwarded ") + msgID + QStringLiteral(" to ") + targetConversationID);
    co_return sent;
}

// An empty selection is refused before the service is asked anything.
QCoro::Task<bool> ChatNotifier::forwardMultipleMessagesToConversation(QStringList abstractList, QStringList msgIDList,
                                                                      QString targetConversationID, QString title) {
    if (msgIDList.isEmpty()) {
        Log::e(kLog + QStringLiteral("nothing to forward to ") + targetConversationID);
        co_return false;
    }
    const CallGuard guard(this);
    const bool muted = co_await isConversationMuted(targetConversationID);
    if (!guard) co_return false;
    if (muted) {
        Log::w(QStringLiteral("目标会话 ") + targetConversationID + QStringLiteral(" 已禁言，转发被拦截"));
        co_return false;
    }
    // The whole selection becomes one message: five IDs give one record, one send and one push, so
    // it succeeds or fails as a whole.
    const SdkResult<SdkMessage> record = co_await imSdk().messages().createMergerMessage(msgIDList, title, abstractList);
    if (!guard) co_return false;
    if (!record.ok() || !record.data) {
        Log::e(kLog + QStringLiteral("chat record not created: ") + record.desc);
        co_return false;
    }
    const SdkMessage message = *record.data;
    const QString pushText = QStringLiteral("[聊天记录]");
    const bool sent = co_await deliverToConversation(targetConversationID, message, pushText);
    if (sent)
        Log::i(kLog + QStringLiteral("forwarded ") + QString::number(msgIDList.size()) +
               QStringLiteral(" messages to ") + targetConversationID);
    co_return sent;
}

}  // namespace velora
