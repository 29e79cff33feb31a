/*
 * Turns chat actions into calls on the SDK's message manager and its answers into ChatMessage
 * values, codes or flags. Most sends run in two steps: a create call makes an SDK message, then
 * sendCreated or the method itself hands it to sendMessage, and sendResultOf usually shapes the
 * outcome. No state is kept here, since the SDK is fetched through imSdk() for each call. Where a
 * method catches exceptions, it logs them and answers with -1 or an empty optional; in the methods
 * without a try block, an exception reaches whoever awaits the task.
 */
#include "im/im_managers/message_manager.h"

#include "im/im_managers/im_sdk.h"
#include "core/storage/user_storage.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/upload_payload_keys.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "shared/media/raster_picture.h"

#include <QJsonDocument>

#include <algorithm>
#include <exception>

namespace velora {

namespace {

// Compact output keeps the text on one line. QJsonObject holds its keys sorted, so the order in
// which callers insert them does not show in the result.
QString toJsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

// Message and code are independent: a refused send that still carries data yields both a message
// and a nonzero code. Callers must therefore read the code to learn whether the send worked, not
// just test for a message.
MessageSendResult MessageManager::sendResultOf(const SdkResult<SdkMessage>& sent) {
    // An accepted answer without data gives code 0 and no message, so code 0 alone does not
    // promise that a message is present.
    if (!sent.data) return MessageSendResult{std::nullopt, sent.ok() ? 0 : sent.code};
    // A refused message comes back as the SDK keeps it (failed, under its
    // own id), so that the chat shows that one copy and can send it again.
    const int code = sent.ok() ? 0 : sent.code;
    return MessageSendResult{ChatMessage::fromSdkMessage(*sent.data), code};
}

// With group "g1", nickname "Ann" and text "hi" the result is "Ann: hi". If either the group or
// the nickname is empty the text comes back unchanged, so one-to-one pushes carry no prefix; there
// the sender shows in the title alone.
QString MessageManager::groupPushText(const QString& text, const QString& groupID, const QString& senderNickName) {
    if (groupID.isEmpty() || senderNickName.isEmpty()) return text;
    return senderNickName + QStringLiteral(": ") + text;
}

// Builds the JSON that tells the receiving device which conversation the push belongs to. A
// non-empty groupID wins and needs no signed-in user; the one-to-one form does, and gives nullopt
// when no user id is stored.
std::optional<QString> MessageManager::buildOfflinePushExt(const QString& groupID) {
    QJsonObject ext;
    if (!groupID.isEmpty()) {
        ext.insert(QStringLiteral("conversationID"), groupConversationId(groupID));
        ext.insert(QStringLiteral("type"), QStringLiteral("group"));
    } else {
        // The receiver sees a one-to-one chat as a conversation with the sender, so the id is
        // built from our own user id. Using the receiver's id would point the push at a
        // conversation with themselves.
        const QString ownId = UserStorage::instance().getCurrentUserId().value_or(QString());
        if (ownId.isEmpty()) return std::nullopt;
        ext.insert(QStringLiteral("conversationID"), c2cConversationId(ownId));
        ext.insert(QStringLiteral("type"), QStringLiteral("c2c"));
    }
    return toJsonText(ext);  // keys come out in the order conversationID, type
}

SdkOfflinePushInfo MessageManager::buildOfflinePushInfo(const QString& pushText, const QString& groupID,
                                                        const QString& senderName) {
    SdkOfflinePushInfo info;
    info.title = senderName.isEmpty() ? defaultSenderName : senderName;
    info.desc = pushText;
    // A missing ext becomes an empty string rather than stopping the send: the message still goes
    // out, only without the conversation data in its push.
    info.ext = buildOfflinePushExt(groupID).value_or(QString());
    info.oppoCategory = QStringLiteral("IM");
    info.vivoCategory = QStringLiteral("IM");
    info.vivoClassification = 1;
    info.huaweiCategory = QStringLiteral("IM");
    return info;
}

// Parameters are taken by value because the coroutine suspends: its frame keeps its own copies,
// whereas a reference could dangle once the caller's temporaries are gone.
QCoro::Task<MessageSendResult> MessageManager::sendTextMessage(QString text, QString groupID, QString receiver,
                                                               QString senderName, QString senderNickName) {
    const QString pushText = groupPushText(text, groupID, senderNickName);
    SdkResult<SdkMessage> created = co_await imSdk().messages().createTextMessage(text);
    MessageSendResult result = co_await sendCreated(std::move(created), groupID, receiver, senderName, pushText, {});
    co_return result;
}

// Second half of the text, mention, reply and image sends. It takes the create call's result as it
// is, so those methods need not check it themselves. An empty groupID makes this a one-to-one
// push, and an empty cloudCustomData means that nothing extra is attached.
QCoro::Task<MessageSendResult> MessageManager::sendCreated(SdkResult<SdkMessage> created, QString groupID,
                                                           QString receiver, QString senderName, QString pushText,
                                                           QString cloudCustomData) {
    try {
        // A message that could not be created never reaches sendMessage; the caller gets the
        // create call's own code.
        if (!created.ok()) co_return MessageSendResult{std::nullopt, created.code};
        if (!created.data) co_return MessageSendResult{std::nullopt, 0};
        const SdkOfflinePushInfo push = buildOfflinePushInfo(pushText, groupID, senderName);
        // The false after the priority is the argument that sendOnlineOnlyCustomMessage sets to
        // true; here the message is an ordinary one, with an offline push attached.
        const SdkResult<SdkMessage> sent = co_await imSdk().messages().sendMessage(
            *created.data, receiver, groupID, SDK_PRIORITY_DEFAULT, false, push, true, cloudCustomData);
        co_return sendResultOf(sent);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("发送消息异常: ") + errorText(e));
        co_return MessageSendResult{std::nullopt, -1};
    }
}

QCoro::Task<MessageSendResult> MessageManager::sendAtMessage(QStringList atUserList, QString groupID,
                                                             QString senderName, QString senderNickName,
                                                             QString text) {
    // Mentions go to a group and nowhere else, so the prefix depends on the nickname alone,
    // without the groupID test of groupPushText. For the same reason the receiver is passed empty
    // below.
    const QString pushText = senderNickName.isEmpty() ? text : senderNickName + QStringLiteral(": ") + text;
    SdkResult<SdkMessage> created = co_await imSdk().messages().createTextAtMessage(text, atUserList);
    MessageSendResult result = co_await sendCreated(std::move(created), groupID, {}, senderName, pushText, {});
    co_return result;
}

// Differs from sendTextMessage only in cloudCustomData, which is handed on unread. The caller must
// put the whole description of the quoted message there, because nothing here builds or checks it.
QCoro::Task<MessageSendResult> MessageManager::sendReplyMessage(QString cloudCustomData, QString groupID,
                                                                QString receiver, QString senderName,
                                                                QString senderNickName, QString text) {
    const QString pushText = groupPushText(text, groupID, senderNickName);
    SdkResult<SdkMessage> created = co_await imSdk().messages().createTextMessage(text);
    MessageSendResult result =
        co_await sendCreated(std::move(created), groupID, receiver, senderName, pushText, cloudCustomData);
    co_return result;
}

// Combines the mention form of creation with the reply's cloudCustomData; like sendAtMessage it
// has a group as its only target.
QCoro::Task<MessageSendResult> MessageManager::sendReplyAtMessage(QStringList atUserList, QString cloudCustomData,
                                                                  QString groupID, QString senderName,
                                                                  QString senderNickName, QString text) {
    const QString pushText = senderNickName.isEmpty() ? text : senderNickName + QStringLiteral(": ") + text;
    SdkResult<SdkMessage> created = co_await imSdk().messages().createTextAtMessage(text, atUserList);
    MessageSendResult result =
        co_await sendCreated(std::move(created), groupID, {}, senderName, pushText, cloudCustomData);
    co_return result;
}

QCoro::Task<MessageSendResult> MessageManager::sendImageMessage(QString cloudCustomData, QString groupID,
                                                                QString imagePath, QString receiver,
                                                                QString senderName, QString senderNickName) {
    // Only a picture a chat shows goes as one: each peer decodes a raster
    // picture within the decode bounds, nothing else (checked before the SDK
    // reads it, which lets Qt's readers pick any kind).
    if (!sendableAsPicture(imagePath)) {
        Log::w(QStringLiteral("图片消息: 不是可发送的图片 (PNG、JPEG、GIF)"));
        co_return MessageSendResult{std::nullopt, SDK_ERR_INVALID_PARAMETERS};
    }
    // A picture has no text of its own, so the push shows a fixed placeholder: for nickname "Ann"
    // in a group it reads "Ann: [图片]", and in a one-to-one chat just "[图片]".
    const QString pushText = groupPushText(QStringLiteral("[图片]"), groupID, senderNickName);
    SdkResult<SdkMessage> created = co_await imSdk().messages().createImageMessage(imagePath);
    MessageSendResult result =
        co_await sendCreated(std::move(created), groupID, receiver, senderName, pushText, cloudCustomData);
    co_return result;
}

// Tells one user that a call was blocked, as a custom message whose data and description both come
// from CallMessageData. It bypasses sendCreated, so no push info is built for it.
QCoro::Task<MessageSendResult> MessageManager::sendCallBlockedMessage(bool isVideo, QString receiver) {
    try {
        const QString data = CallMessageData::callBlockedNotice(isVideo).toJsonString();
        const SdkResult<SdkMessage> created =
            co_await imSdk().messages().createCustomMessage(data, CallMessageData::callBlockedDescription());
        if (!created.ok()) co_return MessageSendResult{std::nullopt, created.code};
        if (!created.data) co_return MessageSendResult{std::nullopt, 0};
        // The empty third argument is the group, which makes this one-to-one; the arguments after
        // it are left to sendMessage's defaults.
        const SdkResult<SdkMessage> sent = co_await imSdk().messages().sendMessage(*created.data, receiver, {});
        co_return sendResultOf(sent);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("发送通话拒绝通知异常: ") + errorText(e));
        co_return MessageSendResult{std::nullopt, -1};
    }
}

// Answers with a bare code instead of a message, so the caller gets nothing to show in the chat.
QCoro::Task<int> MessageManager::sendOnlineOnlyCustomMessage(QJsonObject payload, QString receiver) {
    try {
        const SdkResult<SdkMessage> created = co_await imSdk().messages().createCustomMessage(toJsonText(payload));
        if (!created.ok()) co_return created.code;
        if (!created.data) co_return 0;
        SdkOfflinePushInfo push;
        // Push is switched off because the message is meant for online receivers only, as the true
        // argument below says. Title, description and ext are left unset, so buildOfflinePushInfo
        // is not used.
        push.disablePush = true;
        const SdkResult<SdkMessage> sent = co_await imSdk().messages().sendMessage(
            *created.data, receiver, {}, SDK_PRIORITY_DEFAULT, true, push);
        co_return sent.code;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("发送在线消息异常: ") + errorText(e));
        co_return -1;
    }
}

// Returns the message in two forms, the converted ChatMessage and the SDK's own SdkMessage, so
// that a caller can later pass the latter to modifyCustomMessage. The description serves both as
// the custom message's description and, with the group prefix, as the push text.
QCoro::Task<CustomMessageSendResult> MessageManager::sendCustomMessage(QJsonObject payload, QString description,
                                                                       QString groupID, QString receiver,
                                                                       QString senderName, QString senderNickName,
                                                                       QString cloudCustomData) {
    try {
        const QString pushText = groupPushText(description, groupID, senderNickName);
        const SdkResult<SdkMessage> created =
            co_await imSdk().messages().createCustomMessage(toJsonText(payload), description);
        if (!created.ok()) co_return CustomMessageSendResult{std::nullopt, std::nullopt, created.code};
        if (!created.data) co_return CustomMessageSendResult{std::nullopt, std::nullopt, 0};
        const SdkOfflinePushInfo push = buildOfflinePushInfo(pushText, groupID, senderName);
        const SdkResult<SdkMessage> sent = co_await imSdk().messages().sendMessage(
            *created.data, receiver, groupID, SDK_PRIORITY_DEFAULT, false, push, true, cloudCustomData);
        const MessageSendResult result = sendResultOf(sent);
        // sendResultOf sets a message exactly when sent.data exists, so both forms are present or
        // both are missing. A refused send that carries data returns both along with its nonzero
        // code.
        co_return CustomMessageSendResult{result.message, result.message ? sent.data : std::nullopt, result.code};
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("发送自定义消息异常: ") + errorText(e));
        co_return CustomMessageSendResult{std::nullopt, std::nullopt, -1};
    }
}

QCoro::Task<SdkResult<SdkMessage>> MessageManager::reSendMessage(QString msgID) {
    SdkResult<SdkMessage> result = co_await imSdk().messages().reSendMessage(msgID);
    co_return result;
}

// Sends every batch even after one fails, so that one bad batch does not hold back the receipts of
// the others. Only the first failure is reported. An empty list makes no SDK call and answers code
// 0.
QCoro::Task<SdkCode> MessageManager::sendMessageReadReceipts(QStringList msgIDList) {
    SdkCode first{0, {}};
    for (const QStringList& batch : receiptBatches(msgIDList)) {
        const SdkCode sent = co_await imSdk().messages().sendMessageReadReceipts(batch);
        if (sent.ok() || !first.ok()) continue;
        // The count is the size of the first failing batch, not the total that failed. If 50 ids
        // were split as 30 and 20 and the second batch failed, the text would end in " (20 of 50
        // ids)".
        first = SdkCode{sent.code, sent.desc + QStringLiteral(" (%1 of %2 ids)").arg(batch.size()).arg(msgIDList.size())};
    }
    co_return first;
}

// All or nothing, unlike the sending above: the first batch without data ends the loop and its
// result is returned as it stands, dropping receipts already collected. A caller thus never takes
// a partial list for a full one.
QCoro::Task<SdkResult<QList<SdkMessageReceipt>>> MessageManager::getMessageReadReceipts(QStringList msgIDList) {
    // The data starts as an existing empty list, which makes the append below valid and gives an
    // empty id list a successful, empty answer.
    SdkResult<QList<SdkMessageReceipt>> all{0, {}, QList<SdkMessageReceipt>{}};
    for (const QStringList& batch : receiptBatches(msgIDList)) {
        SdkResult<QList<SdkMessageReceipt>> read = co_await imSdk().messages().getMessageReadReceipts(batch);
        if (!read.hasData()) co_return read;
        all.data->append(*read.data);
    }
    co_return all;
}

// Cuts the ids into runs of at most kMaxReceiptIds, keeping their order and any duplicates. If the
// limit were 30, 65 ids would start batches at 0, 30 and 60, giving 30, 30 and 5, since mid()
// stops at the end of the list. The limit must stay above zero or the loop would not advance.
QList<QStringList> MessageManager::receiptBatches(const QStringList& msgIDList) {
    QList<QStringList> batches;
    for (qsizetype at = 0; at < msgIDList.size(); at += SdkMessageManager::kMaxReceiptIds)
        batches.append(msgIDList.mid(at, SdkMessageManager::kMaxReceiptIds));
    return batches;
}

// Fetches one page of up to 20 members. To read on, a caller passes the result to
// parseReadMemberList, isFinished and getNextSeq, then feeds that last value back in as nextSeq.
// The SDK call takes msgID before filter, the reverse of the order here.
QCoro::Task<SdkResult<SdkGroupMessageReadMemberList>> MessageManager::getGroupMessageReadMemberList(int filter,
                                                                                                    QString msgID,
                                                                                                    qint64 nextSeq) {
    SdkResult<SdkGroupMessageReadMemberList> result =
        co_await imSdk().messages().getGroupMessageReadMemberList(msgID, filter, nextSeq, 20);
    co_return result;
}

QList<ReadMemberInfo> MessageManager::parseReadMemberList(const SdkResult<SdkGroupMessageReadMemberList>& result) {
    QList<ReadMemberInfo> members;
    if (!result.hasData()) return members;
    for (const SdkGroupMemberInfo& m : result.data->memberInfoList)
        members.append(ReadMemberInfo::fromSdkGroupMemberInfo(m));
    return members;
}

// A result without data counts as finished, so a paging loop stops after a failed read instead of
// asking again without end.
bool MessageManager::isFinished(const SdkResult<SdkGroupMessageReadMemberList>& result) {
    return result.data ? result.data->isFinished : true;
}

// The 0 for a result without data is only a filler: test isFinished first, and use this value only
// when that is false.
qint64 MessageManager::getNextSeq(const SdkResult<SdkGroupMessageReadMemberList>& result) {
    return result.data ? result.data->nextSeq : 0;
}

QCoro::Task<SdkResult<QString>> MessageManager::convertVoiceToText(QString msgID) {
    SdkResult<QString> result = co_await imSdk().messages().convertVoiceToText(msgID);
    co_return result;
}

QCoro::Task<SdkResult<SdkMessage>> MessageManager::getMessageOnlineUrl(QString msgID) {
    SdkResult<SdkMessage> result = co_await imSdk().messages().getMessageOnlineUrl(msgID);
    co_return result;
}

// Muting sends 2 here but 3 in the group method below, while both send 0 to unmute; the two muted
// values must not be swapped. The caller learns only success or failure, as the error text goes to
// the log.
QCoro::Task<bool> MessageManager::setC2CRecvMessageOpt(bool isMuted, QString userID) {
    QStringList ids;
    ids.append(userID);
    const SdkCode result = co_await imSdk().messages().setC2CReceiveMessageOpt(ids, isMuted ? 2 : 0);
    if (!result.ok()) Log::e(QStringLiteral("设置单聊消息接收选项失败: ") + result.desc);
    co_return result.ok();
}

QCoro::Task<bool> MessageManager::setGroupRecvMessageOpt(QString groupID, bool isMuted) {
    const SdkCode result = co_await imSdk().messages().setGroupReceiveMessageOpt(groupID, isMuted ? 3 : 0);
    if (!result.ok()) Log::e(QStringLiteral("设置群消息接收选项失败: ") + result.desc);
    co_return result.ok();
}

QCoro::Task<bool> MessageManager::clearGroupHistoryMessage(QString groupID) {
    const SdkCode result = co_await imSdk().messages().clearGroupHistoryMessage(groupID);
    if (!result.ok()) Log::e(QStringLiteral("清除群聊记录失败: ") + result.desc);
    co_return result.ok();
}

QCoro::Task<bool> MessageManager::clearC2CHistoryMessage(QString userID) {
    const SdkCode result = co_await imSdk().messages().clearC2CHistoryMessage(userID);
    if (!result.ok()) Log::e(QStringLiteral("清除单聊记录失败: ") + result.desc);
    co_return result.ok();
}

// Goes to the SDK's add function, so pair it with removeAdvancedMsgListener on the same pointer.
// Both look up imSdk() when called; if the SDK were swapped in between, the removal would go to a
// different one.
void MessageManager::setAdvancedMsgListener(SdkAdvancedMsgListener* listener) {
    imSdk().messages().addAdvancedMsgListener(listener);
}

void MessageManager::removeAdvancedMsgListener(SdkAdvancedMsgListener* listener) {
    imSdk().messages().removeAdvancedMsgListener(listener);
}

// The payload replaces the custom data as a whole and is not merged, so a caller who wants to keep
// existing keys must include them.
QCoro::Task<MessageSendResult> MessageManager::modifyCustomMessage(SdkMessage message, QJsonObject payload) {
    try {
        if (message.customElem) message.customElem->data = toJsonText(payload);
        const SdkResult<SdkMessage> changed = co_await imSdk().messages().modifyMessage(message);
        // Stricter than sendResultOf: a refused change returns no message even if the SDK sent one
        // along, so a caller cannot take it for the changed version.
        if (!changed.ok() || !changed.data) co_return MessageSendResult{std::nullopt, changed.code};
        co_return MessageSendResult{ChatMessage::fromSdkMessage(*changed.data), changed.code};
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("修改自定义消息异常: ") + errorText(e));
        co_return MessageSendResult{std::nullopt, -1};
    }
}

// Sets the upload-failed flag inside a message's custom data, so that the peer sees it through the
// modified message. It looks the message up, decodes its data, adds the flag and writes it back.
// The code is -1 for a failure found here or an exception, and the SDK's own code when
// modifyMessage refuses.
QCoro::Task<std::pair<bool, int>> MessageManager::markCustomMessageFailedById(QString msgID) {
    try {
        std::optional<SdkMessage> message = co_await findSdkMessageById(msgID);
        if (!message || !message->customElem) {
            Log::w(QStringLiteral("markCustomMessageFailedById: 未找到消息或非自定义消息: ") + msgID);
            co_return std::pair{false, -1};
        }
        // Empty data is treated as an empty object, as it would otherwise fail to decode; the
        // message then ends up holding nothing but the flag.
        const QString data = message->customElem->data.isEmpty() ? QStringLiteral("{}") : message->customElem->data;
        // Data that is not a JSON object is not ours to rewrite: rewriting it would
        // replace the peer's payload with a bare flag.
        std::optional<QJsonObject> decoded = decodeJsonObject(data);
        if (!decoded) {
            Log::e(QStringLiteral("markCustomMessageFailedById 异常: ") + msgID +
                   QStringLiteral(", 自定义数据不是 JSON 对象"));
            co_return std::pair{false, -1};
        }
        QJsonObject payload = std::move(*decoded);
        // A message already flagged counts as success without another modifyMessage, so repeated
        // calls are harmless. Only a JSON true matches: a value such as 1 or "true" falls through
        // and is overwritten with true.
        if (payload.value(uploadFailedKey).toBool(false)) co_return std::pair{true, 0};
        // The flag joins the decoded payload, so the peer's other keys survive the rewrite.
        payload.insert(uploadFailedKey, true);
        message->customElem->data = toJsonText(payload);
        const SdkResult<SdkMessage> changed = co_await imSdk().messages().modifyMessage(*message);
        if (!changed.ok()) {
            Log::e(QStringLiteral("modifyMessage 通知对端失败: ") + msgID + QStringLiteral(", code=") +
                   QString::number(changed.code));
            co_return std::pair{false, changed.code};
        }
        Log::i(QStringLiteral("已通过 modifyMessage 通知对端上传失败: ") + msgID);
        co_return std::pair{true, 0};
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("markCustomMessageFailedById 异常: ") + msgID + QStringLiteral(", ") + errorText(e));
        co_return std::pair{false, -1};
    }
}

// An empty id, a failed lookup and an unknown message all give nullopt, and only an exception is
// logged; callers cannot tell these cases apart and should log what matters to them.
QCoro::Task<std::optional<SdkMessage>> MessageManager::findSdkMessageById(QString msgID) {
    if (msgID.isEmpty()) co_return std::nullopt;
    try {
        QStringList ids;
        ids.append(msgID);
        const SdkResult<QList<SdkMessage>> found = co_await imSdk().messages().findMessages(ids);
        if (!found.ok() || !found.data || found.data->isEmpty()) co_return std::nullopt;
        std::optional<SdkMessage> first = found.data->first();
        co_return first;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("findSdkMessageById 异常: ") + msgID + QStringLiteral(", ") + errorText(e));
        co_return std::nullopt;
    }
}

// Returns the messages bundled in a merged message, oldest first. Failure is nullopt rather than
// an empty list, so callers can tell it from a bundle without messages.
QCoro::Task<std::optional<QList<ChatMessage>>> MessageManager::downloadMergerMessage(QString msgID) {
    try {
        const SdkResult<QList<SdkMessage>> result = co_await imSdk().messages().downloadMergerMessage(msgID);
        if (!result.hasData()) {
            Log::e(QStringLiteral("下载合并消息失败: ") + result.desc);
            co_return std::nullopt;
        }
        QList<ChatMessage> messages;
        for (const SdkMessage& m : *result.data) messages.append(ChatMessage::fromSdkMessage(m));
        // The sort is stable so that messages with equal timestamps keep the order the SDK gave: A
        // at 5, B at 3 and C at 5 come out as B, A, C. A plain sort could swap A and C.
        std::stable_sort(messages.begin(), messages.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp() < b.timestamp(); });
        Log::i(QStringLiteral("下载合并消息成功，共 ") + QString::number(messages.size()) + QStringLiteral(" 条消息"));
        co_return messages;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("下载合并消息异常: ") + errorText(e));
        co_return std::nullopt;
    }
}

}  // namespace velora
