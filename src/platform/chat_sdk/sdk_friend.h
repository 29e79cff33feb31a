#pragma once

#include "platform/chat_sdk/sdk_user.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// A friend (or a blacklist entry). friendCustomInfo: "Remark" holds the full
// remark; friendRemark the short one.
struct SdkFriendInfo {
    QString userID;
    QString friendRemark;
    QMap<QString, QString> friendCustomInfo;
    QStringList friendGroups;
    SdkUserFullInfo userProfile;

    static SdkFriendInfo fromJson(const QJsonObject& o);
};

// One answer of the friend-info look-up. relation: SDK_FRIEND_RELATION_TYPE_*.
struct SdkFriendInfoResult {
    int resultCode = 0;
    QString resultInfo;
    int relation = 0;
    SdkFriendInfo friendInfo;

    static SdkFriendInfoResult fromJson(const QJsonObject& o);
};

// One answer of a friend check. resultType: SDK_FRIEND_RELATION_TYPE_*.
struct SdkFriendCheckResult {
    QString userID;
    int resultCode = 0;
    QString resultInfo;
    int resultType = 0;

    static SdkFriendCheckResult fromJson(const QJsonObject& o);
};

// The per-user outcome of a friend operation (delete, blacklist).
struct SdkFriendOperationResult {
    QString userID;
    int resultCode = 0;
    QString resultInfo;

    static SdkFriendOperationResult fromJson(const QJsonObject& o);
};

// A friend application. type: SDK_FRIEND_APPLICATION_COME_IN (someone asks
// me) or SDK_FRIEND_APPLICATION_SEND_OUT (sent by me); addTime in seconds.
struct SdkFriendApplication {
    QString userID;
    QString nickname;
    QString faceUrl;
    QString addWording;
    QString addSource;
    qint64 addTime = 0;
    int type = 0;

    static SdkFriendApplication fromJson(const QJsonObject& o);
};

struct SdkFriendApplicationResult {
    int unreadCount = 0;
    QList<SdkFriendApplication> applicationList;

    static SdkFriendApplicationResult fromJson(const QJsonObject& o);
};

// The arguments of a friend request. addType: SDK_FRIEND_TYPE_*.
struct SdkFriendAddApplication {
    QString userID;
    QString friendRemark;
    QString addWording;
    QString addSource;
    int addType = 2;

    QJsonObject toJson() const;
};

// A change of a friend's remark and custom fields; absent = unchanged, custom
// fields merge by key.
struct SdkFriendInfoPatch {
    QString userID;
    std::optional<QString> friendRemark;
    QMap<QString, QString> friendCustomInfo;

    QJsonObject toJson() const;
};

}  // namespace velora
