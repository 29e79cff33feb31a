#pragma once

#include "platform/chat_sdk/sdk_client.h"
#include "platform/chat_sdk/sdk_receipt.h"
#include "platform/chat_sdk/sdk_search.h"

#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace velora {

// Creating, sending, reading and changing messages.
class SdkMessageManager {
public:
    explicit SdkMessageManager(SdkClient& client) : client_(client) {}

    // ---- creation: a message with a new id that lives on this device until sent ----
    QCoro::Task<SdkResult<SdkMessage>> createTextMessage(QString text);
    // atUserList may hold SDK_AT_ALL_MARKER.
    QCoro::Task<SdkResult<SdkMessage>> createTextAtMessage(QString text, QStringList atUserList);
    // A missing or unreadable file fails here (SDK_ERR_FILE_NOT_FOUND).
    QCoro::Task<SdkResult<SdkMessage>> createImageMessage(QString imagePath);
    QCoro::Task<SdkResult<SdkMessage>> createCustomMessage(QString data, QString description = {},
                                                           QString extension = {});
    QCoro::Task<SdkResult<SdkMessage>> createForwardMessage(QString msgID);
    QCoro::Task<SdkResult<SdkMessage>> createMergerMessage(QStringList msgIDList, QString title,
                                                           QStringList abstractList, QString compatibleText = {});

    // ---- sending ----
    // receiver for a one-to-one send, groupID for a group send. Answers the
    // sent message (status 2, seq, timestamp), or on failure the code with the
    // failed message (status 3), which stays on this device, findable and
    // re-sendable under its id.
    QCoro::Task<SdkResult<SdkMessage>> sendMessage(SdkMessage message, QString receiver, QString groupID,
                                                   int priority = SDK_PRIORITY_DEFAULT, bool onlineUserOnly = false,
                                                   std::optional<SdkOfflinePushInfo> offlinePushInfo = std::nullopt,
                                                   bool needReadReceipt = false, QString cloudCustomData = {});
    QCoro::Task<SdkResult<SdkMessage>> reSendMessage(QString msgID);
    QCoro::Task<SdkResult<SdkMessage>> modifyMessage(SdkMessage message);
    QCoro::Task<SdkCode> revokeMessage(QString msgID);
    QCoro::Task<SdkCode> deleteMessages(QStringList msgIDList);

    // ---- reading ----
    QCoro::Task<SdkResult<QList<SdkMessage>>> findMessages(QStringList msgIDList);
    // getType: SDK_GET_*; userID or groupID names the chat; an empty lastMsgID
    // starts at the newest message. The anchor itself is not included; NEWER
    // answers oldest first, OLDER newest first.
    QCoro::Task<SdkResult<QList<SdkMessage>>> getHistoryMessageList(int count, int getType, QString userID,
                                                                    QString groupID, QString lastMsgID = {});
    QCoro::Task<SdkResult<SdkMessageSearchResult>> searchLocalMessages(SdkMessageSearchParam param);
    QCoro::Task<SdkResult<QList<SdkMessage>>> downloadMergerMessage(QString msgID);
    QCoro::Task<SdkResult<QString>> convertVoiceToText(QString msgID, QString language = {});
    QCoro::Task<SdkResult<SdkMessage>> getMessageOnlineUrl(QString msgID);

    // ---- receipts ----
    QCoro::Task<SdkCode> sendMessageReadReceipts(QStringList msgIDList);
    QCoro::Task<SdkResult<QList<SdkMessageReceipt>>> getMessageReadReceipts(QStringList msgIDList);
    QCoro::Task<SdkResult<SdkGroupMessageReadMemberList>> getGroupMessageReadMemberList(QString msgID, int filter,
                                                                                        qint64 nextSeq,
                                                                                        int count = 20);

    // ---- device-local values (never leave this device) ----
    QCoro::Task<SdkCode> setLocalCustomInt(QString msgID, int value);
    QCoro::Task<SdkCode> setLocalCustomData(QString msgID, QString data);

    // ---- options and history ----
    QCoro::Task<SdkCode> setC2CReceiveMessageOpt(QStringList userIDList, int opt);
    QCoro::Task<SdkCode> setGroupReceiveMessageOpt(QString groupID, int opt);
    // Both clear the chat's history for this user only; the chat itself and
    // the other side's history stay.
    QCoro::Task<SdkCode> clearGroupHistoryMessage(QString groupID);
    QCoro::Task<SdkCode> clearC2CHistoryMessage(QString userID);

    void addAdvancedMsgListener(SdkAdvancedMsgListener* listener) { client_.addAdvancedMsgListener(listener); }
    void removeAdvancedMsgListener(SdkAdvancedMsgListener* listener) {
        client_.removeAdvancedMsgListener(listener);
    }

    // Image uploads above this size are refused before they are sent.
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
    // The service takes at most this many message ids in one receipt call
    // (sending receipts or reading them).
    static constexpr int kMaxReceiptIds = 1000;

private:
    SdkClient& client_;
};

}  // namespace velora
