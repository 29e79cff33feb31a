#pragma once

#include "domain/contacts/group_role_type.h"

#include <QString>

#include <optional>

namespace velora {

struct SdkGroupMemberFullInfo;

// One member of a group. remark and veloraId are not in the SDK's record: the
// group pages fill them in later, and absent means not known.
struct GroupMember {
    QString userID;
    QString nickName;
    QString faceUrl;
    GroupRoleType role = GroupRoleType::member;
    qint64 joinTime = 0;  // seconds
    QString nameCard;
    // The SDK reports a mute-until time for the member.
    bool muted = false;
    std::optional<QString> remark;
    std::optional<QString> veloraId;

    // Each value given replaces its field; an absent one keeps it.
    struct Changes {
        std::optional<QString> veloraId = {};
        std::optional<QString> remark = {};
        std::optional<GroupRoleType> role = {};
    };

    bool operator==(const GroupMember&) const = default;

    static GroupMember fromSdkGroupMemberFullInfo(const SdkGroupMemberFullInfo& info);
    // Stands in where a member is missing: empty id, role member, not muted.
    static GroupMember empty() { return GroupMember{}; }

    // The remark, else the name card, else the nickname, else the user id.
    QString displayName() const;
    // Owner or administrator; a whitelisted member is not.
    bool hasAdminPermission() const { return role == GroupRoleType::owner || role == GroupRoleType::admin; }
    GroupMember copyWith(const Changes& changes) const;
};

// The order of member lists: the owner first, then administrators, then
// everybody else (whitelisted administrators rank with the members). True when
// `a` goes before `b`; members of equal rank keep no fixed order.
bool groupMemberRoleBefore(const GroupMember& a, const GroupMember& b);

}  // namespace velora
