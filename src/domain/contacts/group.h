#pragma once

#include "domain/contacts/group_role_type.h"

#include <QMap>
#include <QString>

#include <optional>

namespace velora {

struct SdkGroupInfo;

// A group the user belongs to, with the user's own role in it. Empty texts
// and maps stand for values the SDK did not give.
struct Group {
    using CustomInfo = QMap<QString, QString>;

    QString groupID;
    QString groupName;
    QString faceUrl;
    QString groupType;
    QString introduction;
    QString notification;
    QString owner;  // user id
    qint64 createTime = 0;  // seconds
    int memberCount = 0;
    int maxMemberCount = 0;
    GroupRoleType role = GroupRoleType::unknown;
    std::optional<bool> allMuted;
    // "pinned_message", "stranger_info".
    CustomInfo customInfo;
    // "stranger_info" is "1"; absent when the group has no such field.
    std::optional<bool> banAddStrangers;

    // Each value given replaces its field; an absent one keeps it.
    struct Changes {
        std::optional<bool> allMuted = {};
        std::optional<bool> banAddStrangers = {};
        std::optional<CustomInfo> customInfo = {};
        std::optional<QString> faceUrl = {};
        std::optional<QString> groupName = {};
        std::optional<int> memberCount = {};
        std::optional<QString> notification = {};
        std::optional<QString> owner = {};
        std::optional<GroupRoleType> role = {};
    };

    bool operator==(const Group&) const = default;

    static Group fromSdkGroupInfo(const SdkGroupInfo& info);
    // The SDK's role number of the user: 400 owner, 300 admin, 200 member, else unknown.
    static GroupRoleType ownRoleFromSdk(int role);

    // The name, else the group id.
    QString displayName() const { return groupName.isEmpty() ? groupID : groupName; }
    bool hasAdminPermission() const { return role == GroupRoleType::owner || role == GroupRoleType::admin; }
    Group copyWith(const Changes& changes) const;
};

}  // namespace velora
