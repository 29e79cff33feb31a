/*
 * Copies an SDK group member into a read-list record and derives changed copies of it.
 */
#include "domain/chat/read_member_info.h"

#include "platform/chat_sdk/sdk_group_tips.h"

namespace velora {

ReadMemberInfo ReadMemberInfo::fromSdkGroupMemberInfo(const std::optional<SdkGroupMemberInfo>& member) {
    if (!member) return {};
    // Matched by position, so the order must follow the member order of ReadMemberInfo.
    return ReadMemberInfo{member->userID, member->nickName, member->nameCard, member->friendRemark,
                          member->faceUrl};
}

ReadMemberInfo ReadMemberInfo::copyWith(const Changes& changes) const {
    ReadMemberInfo copy = *this;
    // An absent change means keep, so this can replace a value but cannot remove one.
    if (changes.faceUrl) copy.faceUrl = changes.faceUrl;
    if (changes.friendRemark) copy.friendRemark = changes.friendRemark;
    if (changes.nameCard) copy.nameCard = changes.nameCard;
    if (changes.nickName) copy.nickName = changes.nickName;
    return copy;
}

}  // namespace velora
