/*
 * Builds a Group from the SDK's group record and makes changed copies of it. The role number and
 * the "stranger_info" field are translated once, on conversion. A copy takes customInfo and
 * banAddStrangers as separate changes, so a caller that replaces one must pass the other as well
 * to keep them in step.
 */
#include "domain/contacts/group.h"

#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group.h"

namespace velora {

GroupRoleType Group::ownRoleFromSdk(int role) {
    switch (role) {
    case SDK_GROUP_MEMBER_ROLE_MEMBER: return GroupRoleType::member;
    case SDK_GROUP_MEMBER_ROLE_ADMIN: return GroupRoleType::admin;
    case SDK_GROUP_MEMBER_ROLE_SUPER: return GroupRoleType::owner;
    // Another number, such as 0, gives unknown, which hasAdminPermission() counts as no
    // permission.
    default: return GroupRoleType::unknown;
    }
}

Group Group::fromSdkGroupInfo(const SdkGroupInfo& info) {
    Group g;
    g.groupID = info.groupID;
    g.groupName = info.groupName;
    g.faceUrl = info.faceUrl;
    g.groupType = info.groupType;
    g.introduction = info.introduction;
    g.notification = info.notification;
    g.owner = info.owner;
    g.createTime = info.createTime;
    g.memberCount = info.memberCount;
    g.maxMemberCount = info.memberMaxCount;
    g.role = ownRoleFromSdk(info.role);
    g.allMuted = info.isAllMuted;
    g.customInfo = info.customInfo;
    const auto stranger = info.customInfo.constFind(QStringLiteral("stranger_info"));
    // "1" gives true, another text such as "0" gives false, and a missing key leaves the value
    // absent.
    if (stranger != info.customInfo.constEnd()) g.banAddStrangers = stranger.value() == QLatin1String("1");
    return g;
}

Group Group::copyWith(const Changes& ch) const {
    Group g = *this;
    // An absent change means "keep", so a copy cannot turn a known value back into an absent one.
    if (ch.allMuted) g.allMuted = ch.allMuted;
    if (ch.banAddStrangers) g.banAddStrangers = ch.banAddStrangers;
    if (ch.customInfo) g.customInfo = *ch.customInfo;
    if (ch.faceUrl) g.faceUrl = *ch.faceUrl;
    if (ch.groupName) g.groupName = *ch.groupName;
    if (ch.memberCount) g.memberCount = *ch.memberCount;
    if (ch.notification) g.notification = *ch.notification;
    if (ch.owner) g.owner = *ch.owner;
    if (ch.role) g.role = *ch.role;
    return g;
}

}  // namespace velora
