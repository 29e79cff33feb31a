// Group tips records built from the SDK's typed records.
#include "domain/chat/group_tips_message_data.h"

#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group_tips.h"

namespace velora {

GroupTipsMemberInfo GroupTipsMemberInfo::fromSdkGroupMemberInfo(const SdkGroupMemberInfo& member) {
    return GroupTipsMemberInfo{member.userID, member.nickName, member.nameCard};
}

GroupTipsChangeInfo GroupTipsChangeInfo::fromSdkGroupChangeInfo(const SdkGroupChangeInfo& change) {
    GroupTipsChangeInfo info;
    info.type = change.type;
    if (!change.key.isEmpty()) info.key = change.key;
    // The SDK record carries all three value slots; the one the service gave
    // follows from the kind of change: a flag for mute-all, else the text, else
    // the number.
    if (change.type == SDK_GROUP_INFO_CHANGE_TYPE_SHUT_UP_ALL) {
        info.value = change.boolValue;
    } else if (!change.value.isEmpty() || change.intValue == 0) {
        info.value = change.value;
    } else {
        info.value = change.intValue;
    }
    return info;
}

GroupTipsMemberChangeInfo GroupTipsMemberChangeInfo::fromSdkGroupMemberChangeInfo(
    const SdkGroupMemberChangeInfo& change) {
    return GroupTipsMemberChangeInfo{change.userID, change.muteTime};
}

GroupTipsMessageData GroupTipsMessageData::fromSdkGroupTipsElem(const SdkGroupTipsElem& elem) {
    GroupTipsMessageData data;
    data.type = elem.type;
    data.opMember = GroupTipsMemberInfo::fromSdkGroupMemberInfo(elem.opMember);
    for (const SdkGroupMemberInfo& member : elem.memberList) {
        data.memberList.append(GroupTipsMemberInfo::fromSdkGroupMemberInfo(member));
    }
    for (const SdkGroupChangeInfo& change : elem.groupChangeInfoList) {
        data.groupChanges.append(GroupTipsChangeInfo::fromSdkGroupChangeInfo(change));
    }
    for (const SdkGroupMemberChangeInfo& change : elem.memberChangeInfoList) {
        data.memberChanges.append(GroupTipsMemberChangeInfo::fromSdkGroupMemberChangeInfo(change));
    }
    return data;
}

}  // namespace velora
