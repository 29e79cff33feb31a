/*
 * Converts SDK member records to GroupMember, picks the name to show and ranks members for
 * sorting. The role is settled on conversion, from the role number and the "whitelist" field
 * together; the permission check and the ordering then look at that result alone.
 */
#include "domain/contacts/group_member.h"

#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group.h"

namespace velora {

namespace {
GroupRoleType memberRole(const SdkGroupMemberFullInfo& info) {
    switch (info.role) {
    case SDK_GROUP_MEMBER_ROLE_SUPER: return GroupRoleType::owner;
    case SDK_GROUP_MEMBER_ROLE_ADMIN:
        // value() gives an empty text for a missing key, so such a member stays a plain
        // administrator. The field is read in this case only: an owner with "1" remains the owner.
        return info.customInfo.value(QStringLiteral("whitelist")) == QLatin1String("1") ? GroupRoleType::white
                                                                                          : GroupRoleType::admin;
    default: return GroupRoleType::member;
    }
}
}  // namespace

GroupMember GroupMember::fromSdkGroupMemberFullInfo(const SdkGroupMemberFullInfo& info) {
    GroupMember m;
    m.userID = info.userID;
    m.nickName = info.nickName;
    m.faceUrl = info.faceUrl;
    m.role = memberRole(info);
    m.joinTime = info.joinTime;
    m.nameCard = info.nameCard;
    m.muted = info.muteUntil.has_value();
    return m;
}

QString GroupMember::displayName() const {
    if (remark && !remark->isEmpty()) return *remark;
    if (!nameCard.isEmpty()) return nameCard;
    if (!nickName.isEmpty()) return nickName;
    return userID;
}

namespace {
int roleRank(GroupRoleType role) {
    if (role == GroupRoleType::owner) return 0;
    if (role == GroupRoleType::admin) return 1;
    return 2;
}
}  // namespace

// Strictly less, as std::sort requires: two administrators (1 and 1) give false both ways. With <=
// the ordering would no longer be valid.
bool groupMemberRoleBefore(const GroupMember& a, const GroupMember& b) { return roleRank(a.role) < roleRank(b.role); }

GroupMember GroupMember::copyWith(const Changes& ch) const {
    GroupMember m = *this;
    if (ch.veloraId) m.veloraId = ch.veloraId;
    if (ch.remark) m.remark = ch.remark;
    if (ch.role) m.role = *ch.role;
    return m;
}

}  // namespace velora
