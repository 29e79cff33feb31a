#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velora {

// A group member as named in tips, group events and read-member lists.
struct SdkGroupMemberInfo {
    QString userID;
    QString nickName;
    QString nameCard;
    QString friendRemark;
    QString faceUrl;

    static SdkGroupMemberInfo fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// One changed group property. type: SDK_GROUP_INFO_CHANGE_TYPE_*; for an
// owner change `value` is the new owner's id, for a custom field `key` names
// it, for mute-all `boolValue` holds the flag.
struct SdkGroupChangeInfo {
    int type = 0;
    QString key;
    QString value;
    bool boolValue = false;
    qint64 intValue = 0;

    static SdkGroupChangeInfo fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// A member whose mute time changed (seconds).
struct SdkGroupMemberChangeInfo {
    QString userID;
    qint64 muteTime = 0;

    static SdkGroupMemberChangeInfo fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// The group tips element (elemType 9). type: SDK_GROUP_TIPS_TYPE_*.
struct SdkGroupTipsElem {
    int type = 0;
    QString groupID;
    SdkGroupMemberInfo opMember;
    QList<SdkGroupMemberInfo> memberList;
    QList<SdkGroupChangeInfo> groupChangeInfoList;
    QList<SdkGroupMemberChangeInfo> memberChangeInfoList;
    int memberCount = 0;

    static SdkGroupTipsElem fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

}  // namespace velora
