// Taking messages back: revoking for everybody, deleting on this device, and
// the removal of a revoked message from its group's pinned list.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/group_manager.h"
#include "im/im_managers/im_sdk.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/temp_message_id.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"

#include <QSet>

#include <exception>

namespace velora {

namespace {

// Revoking and deleting ask the SDK first and change the shown messages only once it has accepted,
// so a refusal leaves the list as it was. Refusals and exceptions are logged and come back as
// false. Deleted service ids are also kept in the state, where the refresh looks them up to keep
// such messages from being listed again. Removing a pin runs apart from this and is held to one
// attempt at a time per message.
const QString kLog = QStringLiteral("[Chat] ");

}  // namespace

QCoro::Task<bool> ChatNotifier::revokeMessage(QString msgID) {
    try {
        const CallGuard guard(this);
        const SdkCode revoked = co_await imSdk().messages().revokeMessage(msgID);
        if (!revoked.ok()) {
            Log::w(kLog + QStringLiteral("revoke of ") + msgID + QStringLiteral(" refused: ") + revoked.desc);
            co_return false;
        }
        if (!guard) co_return true;  // revoked; the chat is gone
        const OwnProfile me = ownProfile();
        // The own user is entered as the revoker, with an empty nickname if the profile has none.
        ImMessageStatusUpdate revokedHere;
        revokedHere.status = MessageStatus::revokedByApp;
        revokedHere.revokerID = me.userID;
        revokedHere.revokerNickname = me.nickname.value_or(QString());
        updateMessageStatus(msgID, revokedHere);
        Log::i(kLog + QStringLiteral("revoked ") + msgID);
        co_return true;
    } catch (const std::exception& e) {
        Log::e(kLog + QStringLiteral("revoke of ") + msgID + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> ChatNotifier::deleteMessage(QString msgID) {
    const QStringList ids{msgID};
    const bool deleted = co_await deleteMessages(ids);
    co_return deleted;
}

QCoro::Task<bool> ChatNotifier::deleteMessages(QStringList msgIDList) {
    if (msgIDList.isEmpty()) co_return true;
    try {
        // Messages under a temporary id never reached the service.
        QStringList sdkIDs;
        for (const QString& id : msgIDList)
            if (!isTempMessageId(id)) sdkIDs << id;
        // With temporary ids alone there is no call and no wait, and the bubbles go at once.
        if (!sdkIDs.isEmpty()) {
            const CallGuard guard(this);
            const SdkCode deleted = co_await imSdk().messages().deleteMessages(sdkIDs);
            // A refusal stops the whole request: temporary ids in the same list keep their bubbles
            // as well.
            if (!deleted.ok()) {
                Log::w(kLog + QStringLiteral("delete refused: ") + deleted.desc);
                co_return false;
            }
            if (!guard) co_return true;  // deleted; the chat is gone
        }
        // Built from the full list, not from sdkIDs. For one temporary and one service id, the SDK
        // is asked about one, both bubbles go, and one id is remembered as deleted.
        const QSet<QString> gone(msgIDList.cbegin(), msgIDList.cend());
        // Read after the wait, so messages that arrived meanwhile are kept.
        QList<ChatMessage> messages = state().messages;
        messages.removeIf([&gone](const ChatMessage& m) { return gone.contains(m.msgId()); });
        QSet<QString> deletedHere = state().locallyDeletedMessageIds;
        for (const QString& id : sdkIDs) deletedHere.insert(id);
        // List and deleted ids change in one step, so no state shows a message gone but not yet
        // remembered as deleted.
        setState(state().copyWith({.messages = messages, .locallyDeletedMessageIds = deletedHere}));
        Log::i(kLog + QStringLiteral("deleted ") + QString::number(msgIDList.size()) + QStringLiteral(" messages"));
        co_return true;
    } catch (const std::exception& e) {
        Log::e(kLog + QStringLiteral("delete failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// Does nothing outside a group. After a success the key stays in the set, so further calls for the
// same message end early.
QCoro::Task<> ChatNotifier::removePinnedMessageIfRevoked(QString msgID) {
    const QString groupID = getGroupID().value_or(QString());
    if (groupID.isEmpty()) co_return;
    // Taken before the wait: the own revoke and its revoke event start one removal.
    const QString key = groupID + QLatin1Char(':') + msgID;
    if (revokedPinRemovals_.contains(key)) co_return;
    revokedPinRemovals_.insert(key);
    const CallGuard guard(this);
    const GroupActionResult removed = co_await GroupManager::removePinnedMessage(groupID, msgID);
    if (removed.first) co_return;
    Log::w(kLog + QStringLiteral("revoked ") + msgID + QStringLiteral(" still pinned: ") +
           removed.second.value_or(QString()));
    if (guard) revokedPinRemovals_.remove(key);  // a later revoke status tries again
}

bool ChatNotifier::isSelfConversationCallMessage(const ChatMessage& message) const {
    // Messages without custom data end the test here, which also keeps the dereference below
    // valid.
    return message.customData() &&
           CallMessageFilter::isSelfConversationCallMessage(message.conversationID(), ownUserId(), *message.customData());
}

}  // namespace velora
