#pragma once

#include "platform/chat_sdk/sdk_message.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// One mention of the user in a group conversation. atType: SDK_AT_*.
struct SdkGroupAtInfo {
    qint64 seq = 0;
    int atType = 0;

    static SdkGroupAtInfo fromJson(const QJsonObject& o);
};

// A conversation of the signed-in user. type: SDK_CONV_C2C or SDK_CONV_GROUP.
// draftTimestamp is set only while a draft exists; c2cReadTimestamp is the
// one-to-one read cursor (seconds) and groupReadSequence the group one.
struct SdkConversation {
    QString conversationID;
    int type = 0;
    QString userID;
    QString groupID;
    QString showName;
    QString faceUrl;
    std::optional<SdkMessage> lastMessage;
    int unreadCount = 0;
    bool isPinned = false;
    QString draftText;
    std::optional<qint64> draftTimestamp;
    int recvOpt = 0;
    QList<SdkGroupAtInfo> groupAtInfoList;
    qint64 c2cReadTimestamp = 0;
    qint64 groupReadSequence = 0;

    static SdkConversation fromJson(const QJsonObject& o);
};

// One page of the conversation list; nextSeq is the opaque position of the
// next page ("0" asks for the first).
struct SdkConversationResult {
    QString nextSeq;
    bool isFinished = true;
    QList<SdkConversation> conversationList;

    static SdkConversationResult fromJson(const QJsonObject& o);
};

}  // namespace velora
