#pragma once

#include "platform/chat_sdk/sdk_group_tips.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velora {

// The read state of one message: a group message counts its readers, a
// one-to-one message has the peer's flag.
struct SdkMessageReceipt {
    QString msgID;
    QString userID;
    QString groupID;
    int readCount = 0;
    int unreadCount = 0;
    bool isPeerRead = false;
    qint64 timestamp = 0;

    static SdkMessageReceipt fromJson(const QJsonObject& o);
};

// One page of the members who have (or have not) read a group message.
struct SdkGroupMessageReadMemberList {
    QList<SdkGroupMemberInfo> memberInfoList;
    qint64 nextSeq = 0;
    bool isFinished = true;

    static SdkGroupMessageReadMemberList fromJson(const QJsonObject& o);
};

}  // namespace velora
