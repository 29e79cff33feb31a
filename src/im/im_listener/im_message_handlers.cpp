// Incoming messages: routing to the chat states, notification rules, receipts,
// revokes and the clean-up of uploads an earlier run left unfinished.
#include "im/im_listener/im_listener_manager.h"

#include "im/im_listener/im_call_ports.h"
#include "im/im_listener/im_message_rules.h"
#include "im/im_listener/im_state_holders.h"
#include "im/im_listener/im_ui_ports.h"
#include "im/im_listener/receive_message_opt_util.h"
#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/pending_file_upload.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/global_audio_player.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include <utility>
#include <vector>

namespace velora {

namespace {

// A non-empty groupID wins, whatever the userID: "g1" with "u7" gives the group conversation of
// g1, while an empty groupID with "u7" gives the one-to-one conversation with u7.
QString conversationIdOf(const QString& groupID, const QString& userID) {
    return groupID.isEmpty() ? c2cConversationId(userID) : groupConversationId(groupID);
}

QString conversationIdOf(const SdkMessage& m) { return conversationIdOf(m.groupID, m.userID); }

// Reads the login from storage at each call, so it follows a change of account; without a stored
// login the result is empty.
QString storedUserId() {
    const std::optional<LoginResponse> login = UserStorage::instance().getLoginInfo();
    return login ? login->userId : QString();
}

QString yesNo(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// Sends the message through the call and push filters first; what a filter takes reaches neither a
// chat nor a notification. The rest is added to its conversation and goes on to the receipt,
// notification and mention steps. The coroutines started here are not awaited: they take the
// message by value, so they can go on after this callback has returned.
void IMListenerManager::onRecvNewMessage(const SdkMessage& message) {
    // Comes before the filters, because one of them may take the invitation and return before the
    // player is stopped.
    if (isIncomingCallInvitation(message)) GlobalAudioPlayer::stop();
    Log::i(QStringLiteral("收到新消息: msgID=%1, userID=%2, groupID=%3, elemType=%4, isSelf=%5")
               .arg(message.msgID, message.userID, message.groupID)
               .arg(message.elemType)
               .arg(yesNo(message.isSelf)));
    const ImCallPorts& calls = ImCallPorts::registered();
    // An installed call handler decides alone; the plain heartbeat test is used only when none is
    // installed.
    if (calls.consumeIncomingMessage ? calls.consumeIncomingMessage(message)
                                     : CallHeartbeatData::isHeartbeatMessage(message))
        return;
    if (isCallForceCloseMessage(message)) {
        Log::i(QStringLiteral("收到通话强制关闭消息，关闭桌面通话弹窗: msgID=") + message.msgID);
        // Whether it ends the call is the call support's decision (only its peer may).
        if (calls.dismissActiveCallOnForceClose) calls.dismissActiveCallOnForceClose(message);
        return;
    }
    if (isCallHeartbeatMessage(message)) {
        Log::i(QStringLiteral("跳过 call_heartbeat 消息: msgID=") + message.msgID);
        return;
    }
    if (isFriendRequestPushShadowMessage(message)) {
        Log::i(QStringLiteral("跳过好友申请推送的聊天副本: msgID=") + message.msgID);
        return;
    }

    const QString conversationID = conversationIdOf(message);
    scheduleRoleChangeTips(message);

    ImChatStates& chats = ImStateHolders::chats();
    const QString open = chats.currentConversationID();
    // An empty ID means that no chat is open, so it must not count as a match.
    if (!open.isEmpty() && open == conversationID) {
        // A message the open chat lists is reported read by the chat, with
        // the rest of its burst.
        if (!chats.addMessage(conversationID, message, true)) sendReadReceiptIfNeeded(message);
        handleDesktopNotification(message);
    } else {
        chats.addMessage(conversationID, message, false);
        showLocalNotification(message, true);
    }
    checkCustomMessageAt(message, conversationID, open);
}

// Reacts only to group tips that grant or take away the administrator role and name at least one
// member. The group ID, the new role and the members are copied out because the queued function
// runs when message may already be gone.
void IMListenerManager::scheduleRoleChangeTips(const SdkMessage& message) {
    if (message.groupID.isEmpty() || message.elemType != MessageType::groupTips || !message.groupTipsElem) return;
    const SdkGroupTipsElem& tips = *message.groupTipsElem;
    if (tips.type != SDK_GROUP_TIPS_TYPE_SET_ADMIN && tips.type != SDK_GROUP_TIPS_TYPE_CANCEL_ADMIN) return;
    if (tips.memberList.isEmpty()) return;
    const QString groupID = message.groupID;
    const bool administrator = tips.type == SDK_GROUP_TIPS_TYPE_SET_ADMIN;
    const QList<SdkGroupMemberInfo> members = tips.memberList;
    microtask([groupID, administrator, members] {
        ImGroupMembers& lists = ImStateHolders::members();
        for (const SdkGroupMemberInfo& member : members) {
            if (member.userID.isEmpty()) continue;
            lists.updateMemberRole(groupID, member.userID, administrator);
            lists.loadMembers(groupID, true);
        }
    });
}

// Receipts go out only for other people's messages in groups: a one-to-one message has an empty
// groupID and ends here, as does the user's own.
QCoro::Task<> IMListenerManager::sendReadReceiptIfNeeded(SdkMessage message) {
    if (message.groupID.isEmpty() || message.isSelf) co_return;
    const QStringList ids{message.msgID};
    const SdkCode result = co_await MessageManager::sendMessageReadReceipts(ids);
    if (!result.ok())
        Log::e(QStringLiteral("发送已读回执失败: ") + result.desc);
    else
        Log::i(QStringLiteral("发送已读回执成功: ") + message.msgID);
}

// Turns the window's focus into the banner flag: focused gives false, not focused gives true, and
// a state that cannot be read gives false as well.
QCoro::Task<> IMListenerManager::handleDesktopNotification(SdkMessage message) {
    const std::optional<bool> focused = ImUiPorts::instance().isMainWindowFocused();
    if (!focused) {
        Log::w(QStringLiteral("检查窗口聚焦状态失败: 读不到主窗口"));
        co_await showLocalNotification(std::move(message), false);
        co_return;
    }
    co_await showLocalNotification(std::move(message), !*focused);
}

// Puts the message through three tests, the cheap ones first: own message, sync window, then the
// conversation's receive option, which may need an awaited lookup. Only a message that passes them
// all reaches showNotification; banner is handed on unchanged and decides nothing here.
QCoro::Task<> IMListenerManager::showLocalNotification(SdkMessage message, bool banner) {
    const CallGuard guard(this);
    const QString conversationID = conversationIdOf(message);
    Log::d(QStringLiteral("尝试显示本地通知: conversationID=%1, msgID=%2").arg(conversationID, message.msgID));
    if (message.isSelf) co_return;

    const qint64 ts = message.timestamp;
    const QString values =
        QStringLiteral("msgID=%1, messageTimestamp=%2, notificationStartTimestamp=%3")
            .arg(message.msgID)
            .arg(ts)
            .arg(notificationStartTimestamp_ ? QString::number(*notificationStartTimestamp_) : QStringLiteral("null"));
    // Decided before the first await, so a sync that ends during the conversation lookup does not
    // change the verdict for this message.
    switch (onlineStartDecision(ts, isSyncing_, notificationStartTimestamp_)) {
        case OnlineStartDecision::syncing:
            Log::i(QStringLiteral("跳过同步阶段消息通知: ") + values);
            co_return;
        case OnlineStartDecision::catchUp:
            Log::i(QStringLiteral("跳过补偿消息通知: ") + values);
            co_return;
        case OnlineStartDecision::allow:
            break;
    }

    // The list holds the conversation's receive option and name as its
    // events keep them: a burst asks the service only for a conversation it
    // does not list, not once a message.
    std::optional<Conversation> conversation = ImStateHolders::conversations().listed(conversationID);
    if (!conversation) {
        conversation = co_await ConversationManager::getConversation(conversationID);
        if (!guard) co_return;
    }
    // Empty when the conversation could not be had, which keeps an unknown option apart from an
    // option whose value is 0.
    const std::optional<int> receiveOpt =
        conversation ? std::optional<int>(conversation->recvOpt) : std::optional<int>();
    const std::optional<QStringList> mentions(message.groupAtUserList);
    if (shouldSuppressLocalNotificationForReceiveOpt(mentions, storedUserId(), receiveOpt)) {
        Log::i(QStringLiteral("会话 ") + conversationID + QStringLiteral(" 已开启免打扰，不显示通知"));
        co_return;
    }
    const NotificationText text = notificationText(message, conversation ? conversation->showName : QString());
    co_await ImUiPorts::instance().showNotification(text.title, text.body, conversationID, banner);
}

// Marks a conversation that is not open when a custom message in it mentions the user. The mention
// sits in the custom payload, so a throwaway ChatMessage is built just to reuse parseCustomData;
// it is never stored or shown.
void IMListenerManager::checkCustomMessageAt(const SdkMessage& message, const QString& conversationID,
                                             const QString& currentConversationID) {
    if (message.elemType != MessageType::custom || conversationID == currentConversationID) return;
    ChatMessageFields f;
    f.msgId = message.msgID;
    f.conversationID = conversationID;
    f.type = MessageType::custom;
    f.isSelf = false;
    f.status = MessageStatus::sending;
    f.timestamp = message.timestamp;
    f.isPeerRead = false;
    f.localCustomInt = 0;
    QJsonObject custom;
    if (message.customElem) {
        custom.insert(QStringView(customElemDataKey), message.customElem->data);
        custom.insert(QStringView(customElemDescKey), message.customElem->desc);
        custom.insert(QStringView(customElemExtKey), message.customElem->extension);
        custom.insert(QStringView(customElemTypeKey), MessageType::custom);
    }
    f.customData = custom;
    QString error;
    // Checked before parsing, so that a payload that cannot be read is logged with its reason and
    // ends here.
    if (!customPayload(custom, &error)) {
        Log::e(QStringLiteral("解析自定义消息@信息失败: ") + error);
        return;
    }
    const ChatMessage minimal(std::move(f));
    const ChatMessage parsed = minimal.parseCustomData(minimal.customData());
    if (!parsed.atUserList() || parsed.atUserList()->isEmpty()) return;
    if (parsed.isAtUser(storedUserId())) ImStateHolders::conversations().markLocalAt(conversationID);
}

void IMListenerManager::onRecvMessageModified(const SdkMessage& message) {
    Log::i(QStringLiteral("收到消息修改: ") + message.msgID);
    const QString conversationID = conversationIdOf(message);
    ImChatStates& chats = ImStateHolders::chats();
    // From here on the repaired copy stands for the message: the status update carries it, and its
    // media keys decide which cached files stay.
    const ChatMessage repaired =
        chats.fixPlaceholderMessageStatus(conversationID, ChatMessage::fromSdkMessage(message));
    if (!message.msgID.isEmpty()) chats.clearUploadProgress(conversationID, message.msgID);
    ImMessageStatusUpdate update;
    update.newMsg = repaired;
    chats.updateMessageStatus(conversationID, message.msgID, update);
    // The cached files of the addresses the sender changed away from go
    // (a picture, a video, a cover, a file, a rich text's pieces); those it
    // still names stay.
    MediaStorageService::dropStaleMedia(repaired.msgId(), repaired.timestamp(), mediaKeysOf(repaired));
}

void IMListenerManager::onRecvMessageReadReceipts(const QList<SdkMessageReceipt>& receipts) {
    Log::i(QStringLiteral("收到已读回执: %1 条").arg(receipts.size()));
    microtask([receipts] {
        ImChatStates& chats = ImStateHolders::chats();
        for (const SdkMessageReceipt& r : receipts) {
            const QString conversationID = conversationIdOf(r.groupID, r.userID);
            // A receipt for a message the chats do not follow is passed over without ending the
            // loop: of three receipts with the second unknown, the first and third are still
            // applied.
            if (!chats.followsMessage(conversationID, r.msgID)) {
                Log::d(QStringLiteral("已读回执不在已加载的会话中: ") + conversationID);
                continue;
            }
            chats.updateMessageReadCounts(conversationID, r.msgID, r.isPeerRead, r.readCount, r.unreadCount);
            Log::d(QStringLiteral("已读回执已应用到会话: ") + conversationID);
        }
    });
}

// No revoker is known here, so both values go on as nullopt and applyRevoke takes them from the
// message it finds. A failed lookup is logged as an error, unlike in the variant below.
void IMListenerManager::onRecvMessageRevoked(const QString& msgID) {
    Log::i(QStringLiteral("收到消息撤回: ") + msgID);
    microtask([this, msgID] { applyRevoke(msgID, std::nullopt, std::nullopt, true); });
}

// Both values are passed as set, even if the SDK left them empty, so applyRevoke does not turn to
// the message's own revoker in this case.
void IMListenerManager::onRecvMessageRevokedWithInfo(const QString& msgID, const SdkUserFullInfo& operateUser,
                                                     const QString& reason) {
    Log::i(QStringLiteral("收到消息撤回: %1, reason=%2").arg(msgID, reason));
    const QString revokerID = operateUser.userID;
    const QString revokerNickname = operateUser.nickName;
    microtask([this, msgID, revokerID, revokerNickname] { applyRevoke(msgID, revokerID, revokerNickname, false); });
}

// revokerID and revokerNickname absent: taken from the message's revoker.
QCoro::Task<> IMListenerManager::applyRevoke(QString msgID, std::optional<QString> revokerID,
                                             std::optional<QString> revokerNickname, bool logLookupFailure) {
    const CallGuard guard(this);
    try {
        const QStringList ids{msgID};
        // Kept to notice a change of account: if someone else, or nobody, is signed in after a
        // wait, the revoke is dropped.
        const QString user = imSdk().client().loginUser();
        SdkResult<QList<SdkMessage>> found;
        // Lets an outage be logged once: std::exchange gives false on the first round, which logs,
        // and true on the later ones.
        bool waitedForLink = false;
        // Only a network error repeats the lookup; success and other errors leave the loop. With
        // the link down for 10 seconds and lookups that fail at once, the tries come at about 0,
        // 3, 6, 9 and 12 seconds, and the last one finds the link back.
        for (;;) {
            found = co_await imSdk().messages().findMessages(ids);
            if (!guard) co_return;
            if (found.code != SDK_ERR_NETWORK) break;
            // The link went while the message was looked up: the revoke waits
            // for it, however long it is down. The end of the session ends it.
            if (!std::exchange(waitedForLink, true))
                Log::w(QStringLiteral("撤回的消息等待连接后再查找: ") + msgID);
            co_await Clock::instance().sleep(Clock::Ms(kRevokeLookupRetryMs));
            if (!guard || imSdk().client().loginUser() != user) co_return;
        }
        if (!found.hasData() || found.data->isEmpty()) {
            if (logLookupFailure) Log::e(QStringLiteral("查找消息失败: ") + found.desc);
            co_return;
        }
        const SdkMessage& message = found.data->first();
        ImMessageStatusUpdate update;
        update.status = MessageStatus::revokedByApp;
        const bool fromMessage = !revokerID && !revokerNickname;
        // If the message carries no revoker either, both fields stay unset and the message is
        // still marked as revoked.
        if (fromMessage && message.revokerInfo) {
            update.revokerID = message.revokerInfo->userID;
            update.revokerNickname = message.revokerInfo->nickName;
        } else if (!fromMessage) {
            update.revokerID = revokerID;
            update.revokerNickname = revokerNickname;
        }
        ImStateHolders::chats().updateMessageStatus(conversationIdOf(message), msgID, update);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("处理消息撤回异常: ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---------------------------------------------------------------- unfinished uploads

QCoro::Task<> IMListenerManager::retryPendingFileUploads() {
    // The flag spans the awaits below, so a second call made meanwhile returns instead of marking
    // the same uploads again.
    if (isRetryingPendingUploads_) {
        Log::i(QStringLiteral("未完成的文件上传任务正在处理，跳过"));
        co_return;
    }
    isRetryingPendingUploads_ = true;
    const CallGuard guard(this);
    UserStorage& storage = UserStorage::instance();
    const QList<QJsonObject> stored = storage.getPendingFileUploads();
    if (stored.isEmpty()) {
        isRetryingPendingUploads_ = false;
        co_return;
    }
    QList<PendingFileUpload> uploads;
    for (const QJsonObject& json : stored) {
        if (std::optional<PendingFileUpload> upload = PendingFileUpload::fromJson(json))
            uploads.append(*upload);
        else
            Log::w(QStringLiteral("未完成的上传任务记录无法读取，丢弃"));
    }
    Log::i(QStringLiteral("发现 %1 个未完成的文件上传任务，标记为失败").arg(uploads.size()));
    // A QCoro task starts when it is called, so the marks are all under way before the first is
    // awaited. Waiting for every one of them keeps the records in storage until the marks have
    // ended, so a run that is cut short finds them again next time.
    std::vector<QCoro::Task<>> marks;
    marks.reserve(uploads.size());
    for (const PendingFileUpload& upload : uploads) marks.push_back(markOneUploadFailed(upload));
    for (QCoro::Task<>& mark : marks) co_await mark;
    // Only the records read above are done with: an upload recorded while the
    // marks ran belongs to this run and stays listed.
    for (const QJsonObject& json : stored) storage.removePendingFileUpload(json.value(QStringLiteral("id")).toString());
    // The manager may have gone during the marks. The storage is reached through its own instance,
    // so the clean-up above runs either way; only this member needs the guard.
    if (guard) isRetryingPendingUploads_ = false;
}

// Sets two marks, the message's failed state and a local integer. A failure of the first is only
// logged, and the second is still tried.
QCoro::Task<> IMListenerManager::markOneUploadFailed(PendingFileUpload upload) {
    // Exceptions stop here because the caller awaits the marks one after another without a try:
    // one that escaped would skip the removal of the records and leave the retry flag set.
    try {
        const std::pair<bool, int> marked = co_await MessageManager::markCustomMessageFailedById(upload.id);
        if (!marked.first)
            Log::w(QStringLiteral("标记上传占位消息失败: %1, code=%2").arg(upload.fileName).arg(marked.second));
        const QString msgID = upload.id;
        const int mark = localUploadFailedMark;
        const SdkCode result = co_await imSdk().messages().setLocalCustomInt(msgID, mark);
        if (!result.ok())
            Log::e(QStringLiteral("启动时标记文件上传失败异常: ") + upload.fileName + QStringLiteral(", ") +
                   result.desc);
        else
            Log::i(QStringLiteral("启动时标记文件上传失败: ") + upload.fileName);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("标记上传任务失败异常: ") + upload.fileName + QStringLiteral(", ") +
               QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace velora
