#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/read_member_info.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/chat_sdk/sdk_receipt.h"
#include "platform/chat_sdk/sdk_result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velora {

class SdkAdvancedMsgListener;

// A send's outcome: the SDK's code and the message: the sent one, or on a
// refusal the failed copy the SDK keeps (nothing when the SDK kept none).
struct MessageSendResult {
    std::optional<ChatMessage> message;
    int code = 0;
};

struct CustomMessageSendResult {
    std::optional<ChatMessage> message;
    std::optional<SdkMessage> sdkMessage;
    int code = 0;
};

// The application's gateway to the SDK's message service. Every ordinary send
// asks for a read receipt and carries offline-push information. Never throws:
// failures come back as codes (with the SDK's failed copy of a refused send)
// or nothing, logged once.
class MessageManager {
public:
    static inline const QString defaultSenderName = QStringLiteral("新消息");

    static QCoro::Task<MessageSendResult> sendTextMessage(QString text, QString groupID = {}, QString receiver = {},
                                                          QString senderName = defaultSenderName,
                                                          QString senderNickName = {});
    static QCoro::Task<MessageSendResult> sendAtMessage(QStringList atUserList, QString groupID, QString senderName,
                                                        QString senderNickName, QString text);
    static QCoro::Task<MessageSendResult> sendReplyMessage(QString cloudCustomData, QString groupID, QString receiver,
                                                           QString senderName, QString senderNickName, QString text);
    static QCoro::Task<MessageSendResult> sendReplyAtMessage(QStringList atUserList, QString cloudCustomData,
                                                             QString groupID, QString senderName,
                                                             QString senderNickName, QString text);
    static QCoro::Task<MessageSendResult> sendImageMessage(QString cloudCustomData, QString groupID,
                                                           QString imagePath, QString receiver, QString senderName,
                                                           QString senderNickName);
    // The call-blocked notice: no read receipt, no push information.
    static QCoro::Task<MessageSendResult> sendCallBlockedMessage(bool isVideo, QString receiver);
    // Reaches the receiver only while online; offline push disabled.
    static QCoro::Task<int> sendOnlineOnlyCustomMessage(QJsonObject payload, QString receiver);
    static QCoro::Task<CustomMessageSendResult> sendCustomMessage(QJsonObject payload, QString description,
                                                                  QString groupID, QString receiver,
                                                                  QString senderName, QString senderNickName,
                                                                  QString cloudCustomData = {});
    static QCoro::Task<MessageSendResult> modifyCustomMessage(SdkMessage message, QJsonObject payload);
    // (ok, code): -1 when the message is unknown, not custom, or on an exception.
    static QCoro::Task<std::pair<bool, int>> markCustomMessageFailedById(QString msgID);
    static QCoro::Task<std::optional<SdkMessage>> findSdkMessageById(QString msgID);
    // The forwarded messages, oldest first.
    static QCoro::Task<std::optional<QList<ChatMessage>>> downloadMergerMessage(QString msgID);

    static QCoro::Task<SdkResult<SdkMessage>> reSendMessage(QString msgID);
    // Both go to the service in calls of at most SdkMessageManager::kMaxReceiptIds
    // ids each. Sending tries every call and answers the first refusal (its
    // code, and the reason with how many ids it held); reading answers the
    // receipts of all calls, or the first refusal.
    static QCoro::Task<SdkCode> sendMessageReadReceipts(QStringList msgIDList);
    static QCoro::Task<SdkResult<QList<SdkMessageReceipt>>> getMessageReadReceipts(QStringList msgIDList);
    static QCoro::Task<SdkResult<SdkGroupMessageReadMemberList>> getGroupMessageReadMemberList(int filter,
                                                                                               QString msgID,
                                                                                               qint64 nextSeq);
    static QList<ReadMemberInfo> parseReadMemberList(const SdkResult<SdkGroupMessageReadMemberList>& result);
    static bool isFinished(const SdkResult<SdkGroupMessageReadMemberList>& result);
    static qint64 getNextSeq(const SdkResult<SdkGroupMessageReadMemberList>& result);
    static QCoro::Task<SdkResult<QString>> convertVoiceToText(QString msgID);
    // The message with the online URLs of its media (a voice message's sound URL).
    static QCoro::Task<SdkResult<SdkMessage>> getMessageOnlineUrl(QString msgID);
    // Muted: received without notification (a group still notifies @ mentions).
    // True when the SDK took the option.
    static QCoro::Task<bool> setC2CRecvMessageOpt(bool isMuted, QString userID);
    static QCoro::Task<bool> setGroupRecvMessageOpt(QString groupID, bool isMuted);
    // Removes the group's messages on this device and for this user on the
    // service; false when the service refused.
    static QCoro::Task<bool> clearGroupHistoryMessage(QString groupID);
    // Clears the one-to-one history with userID for the signed-in user only.
    // True when the SDK took it.
    static QCoro::Task<bool> clearC2CHistoryMessage(QString userID);
    static void setAdvancedMsgListener(SdkAdvancedMsgListener* listener);
    static void removeAdvancedMsgListener(SdkAdvancedMsgListener* listener);

    // nickname + ": " + text in a group when a nickname is given, else text.
    static QString groupPushText(const QString& text, const QString& groupID, const QString& senderNickName);
    static SdkOfflinePushInfo buildOfflinePushInfo(const QString& pushText, const QString& groupID,
                                                   const QString& senderName);
    // The conversation the receiver opens from the notification; nothing for
    // a one-to-one send while the stored own user id is empty.
    static std::optional<QString> buildOfflinePushExt(const QString& groupID);

private:
    static MessageSendResult sendResultOf(const SdkResult<SdkMessage>& sent);
    // The ids in runs the service takes in one receipt call, in order.
    static QList<QStringList> receiptBatches(const QStringList& msgIDList);
    // Sends a created message with a read-receipt request and push information.
    static QCoro::Task<MessageSendResult> sendCreated(SdkResult<SdkMessage> created, QString groupID,
                                                      QString receiver, QString senderName, QString pushText,
                                                      QString cloudCustomData);
};

}  // namespace velora
