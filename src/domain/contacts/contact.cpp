/*
 * Turns an SDK friend record into a Contact and derives the texts shown for it: name, index
 * letter, full remark and account number. These are worked out on each call and not stored, so a
 * copy with another remark gives the matching name and letter at once.
 */
#include "domain/contacts/contact.h"

#include "domain/contacts/pinyin_index.h"
#include "domain/contacts/friend_remark_util.h"
#include "platform/chat_sdk/sdk_friend.h"
#include "shared/utils/platform_util.h"

#include <QVariantMap>

namespace velora {

Contact Contact::fromSdkFriendInfo(const SdkFriendInfo& info) {
    Contact c;
    c.userID = info.userID;
    // With remark "Ann" and nickname "Ann" the remark is stored empty, so displayName() goes on to
    // the nickname.
    c.remark = info.friendRemark == info.userProfile.nickName ? QString() : info.friendRemark;
    c.nickName = info.userProfile.nickName;
    c.faceUrl = info.userProfile.faceUrl;
    c.customInfo = info.userProfile.customInfo;
    c.friendCustomInfo = info.friendCustomInfo;
    c.groups = info.friendGroups;
    return c;
}

QString Contact::displayName() const {
    if (!remark.isEmpty()) return remark;
    if (!nickName.isEmpty()) return nickName;
    return userID;
}

QString Contact::pinyin() const { return PinyinIndex::indexLetter(displayName()); }

QString Contact::fullRemark() const { return FriendRemarkUtil::resolveFullRemark(friendCustomInfo, remark); }

bool Contact::shouldShowFullRemark() const { return FriendRemarkUtil::shouldShowFullRemark(friendCustomInfo, remark); }

QString Contact::veloraId() const {
    // getVeloraId is handed a QVariantMap, so each text is wrapped as a variant first.
    QVariantMap map;
    for (auto it = customInfo.constBegin(); it != customInfo.constEnd(); ++it) map.insert(it.key(), it.value());
    return MyUtil::getVeloraId(map);
}

Contact Contact::copyWith(const CustomInfo& newFriendCustomInfo, const QString& newRemark) const {
    Contact c = *this;
    c.friendCustomInfo = newFriendCustomInfo;
    c.remark = newRemark;
    return c;
}

}  // namespace velora
