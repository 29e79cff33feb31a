#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace velora {

struct SdkGroupMemberInfo;
struct SdkGroupChangeInfo;
struct SdkGroupMemberChangeInfo;
struct SdkGroupTipsElem;

// Who acted, or was acted on, in a group tips message.
struct GroupTipsMemberInfo {
    std::optional<QString> userID;
    std::optional<QString> nickName;
    std::optional<QString> nameCard;

    static GroupTipsMemberInfo fromSdkGroupMemberInfo(const SdkGroupMemberInfo& member);
    // The nickname, else the user id, else "未知用户".
    QString shownName() const;
};

// One change of a group profile.
struct GroupTipsChangeInfo {
    // The service's boolean value when it gives one, else its integer value,
    // else its text value.
    using Value = std::variant<std::monostate, bool, qint64, QString>;

    int type = 0;
    std::optional<QString> key;
    Value value;

    static GroupTipsChangeInfo fromSdkGroupChangeInfo(const SdkGroupChangeInfo& change);
    // The value in its text form ("" when there is none).
    QString valueText() const;
};

// One member's change: a mute, or its end.
struct GroupTipsMemberChangeInfo {
    std::optional<QString> userID;
    qint64 muteTime = 0;  // seconds

    static GroupTipsMemberChangeInfo fromSdkGroupMemberChangeInfo(const SdkGroupMemberChangeInfo& change);
};

// A group tips message (type 9) and its display sentence.
struct GroupTipsMessageData {
    int type = 0;
    GroupTipsMemberInfo opMember;
    QList<GroupTipsMemberInfo> memberList;
    QList<GroupTipsChangeInfo> groupChanges;
    QList<GroupTipsMemberChangeInfo> memberChanges;

    static GroupTipsMessageData fromSdkGroupTipsElem(const SdkGroupTipsElem& elem);

    QString displayText() const;
};

}  // namespace velora
