#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// A group as the signed-in user sees it. role is the user's own role
// (SDK_GROUP_MEMBER_ROLE_*, 0 when unknown). customInfo: "pinned_message",
// "stranger_info".
struct SdkGroupInfo {
    QString groupID;
    QString groupType;
    QString groupName;
    QString faceUrl;
    QString introduction;
    QString notification;
    QString owner;
    qint64 createTime = 0;
    int memberCount = 0;
    int memberMaxCount = 0;
    int role = 0;
    int recvOpt = 0;
    bool isAllMuted = false;
    QMap<QString, QString> customInfo;

    static SdkGroupInfo fromJson(const QJsonObject& o);
};

// The answer for one group of a group-info look-up.
struct SdkGroupInfoResult {
    int resultCode = 0;
    QString resultMessage;
    SdkGroupInfo info;

    static SdkGroupInfoResult fromJson(const QJsonObject& o);
};

// The group to create: the id is chosen by the client (8 digits), groupType
// "Work", addOpt the join option ("anyone").
struct SdkCreateGroupInfo {
    QString groupID;
    QString groupType = QStringLiteral("Work");
    QString groupName;
    QString faceUrl;
    QString introduction;
    QString notification;
    QString addOpt = QStringLiteral("anyone");
};

// A member handed to createGroup.
struct SdkCreateGroupMemberInfo {
    QString userID;
    int role = 200;
};

// A change of group properties: only the given ones change; custom fields
// merge by key.
struct SdkGroupInfoPatch {
    QString groupID;
    QString groupType = QStringLiteral("Work");
    std::optional<QString> groupName;
    std::optional<QString> notification;
    std::optional<QString> introduction;
    std::optional<QString> faceUrl;
    std::optional<bool> isAllMuted;
    QMap<QString, QString> customInfo;

    QJsonObject toJson() const;
};

// A member with everything the service knows. muteUntil is absent when the
// member was never muted (seconds). customInfo: "whitelist".
struct SdkGroupMemberFullInfo {
    QString userID;
    QString nickName;
    QString faceUrl;
    QString nameCard;
    QString friendRemark;
    int role = 0;
    qint64 joinTime = 0;
    std::optional<qint64> muteUntil;
    QMap<QString, QString> customInfo;

    static SdkGroupMemberFullInfo fromJson(const QJsonObject& o);
};

// One page of members; nextSeq "0" marks the last page.
struct SdkGroupMemberInfoResult {
    QString nextSeq;
    QList<SdkGroupMemberFullInfo> memberInfoList;

    static SdkGroupMemberInfoResult fromJson(const QJsonObject& o);
};

// A change of one member: name card and/or custom fields (merged by key).
struct SdkGroupMemberInfoPatch {
    QString userID;
    std::optional<QString> nameCard;
    QMap<QString, QString> customInfo;

    QJsonObject toJson() const;
};

// The per-user outcome of an invite or a kick (1 = done).
struct SdkGroupMemberOperationResult {
    QString userID;
    int result = 0;

    static SdkGroupMemberOperationResult fromJson(const QJsonObject& o);
};

}  // namespace velora
