/*
 * Builds the push body from the inside out: the ext object is completed first because the outer
 * object takes it as its last value, after the single-receiver account list.
 */
#include "features/contacts/data/api/friend_request_push.h"

namespace velora {

OrderedJsonObject FriendRequestPush::toJson() const {
    OrderedJsonObject ext;
    ext.insert(u"type", kExtType).insert(u"route", kRoute).insert(u"fromUserId", senderUserID);
    OrderedJsonObject body;
    body.insert(u"toAccounts", QStringList{receiverUserID})
        .insert(u"title", kTitle)
        .insert(u"desc", senderName + kDescSuffix)
        .insert(u"scene", kScene)
        .insert(u"pushFlag", 0)
        .insert(u"ext", ext);
    return body;
}

}  // namespace velora
