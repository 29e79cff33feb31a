/*
 * Changes a stored profile and tells others about it, in two steps that can be used apart or
 * together. Storing reads the whole record, lays the patch over it and writes it back. Announcing
 * reads the record again, so the events carry what is stored, not what was asked for.
 */
#include "devserver/core/profile_update.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/custom_fields.h"
#include "devserver/core/friend_area.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"

namespace velora::devserver {

bool storeProfilePatch(ChatCore& core, const QString& userID, const ProfilePatch& patch) {
    UserStore users(core);
    auto user = users.find(userID);
    if (!user) return false;
    if (patch.nickName) user->nickName = *patch.nickName;
    if (patch.faceUrl) user->faceUrl = *patch.faceUrl;
    if (patch.selfSignature) user->selfSignature = *patch.selfSignature;
    if (patch.gender) user->gender = *patch.gender;
    // The merge works on the copy in memory, so a refusal here leaves the stored record as it was,
    // although fields above are already set in the copy.
    if (!CustomFields::merge(user->customInfo, patch.customInfo)) return false;
    return users.upsert(*user);
}

void announceProfile(ChatCore& core, const QString& userID) {
    const auto user = UserStore(core).find(userID);
    if (!user) return;
    core.sendEvent(userID, QStringLiteral("onSelfInfoUpdated"), QJsonObject{{QStringLiteral("userFullInfo"), user->toJson()}});
    for (const auto& owner : FriendStore(core).ownersListing(userID)) FriendEvents::friendsChanged(core, owner, {userID});
}

bool updateProfile(ChatCore& core, const QString& userID, const ProfilePatch& patch) {
    // Stored first: a failed write must not be announced.
    if (!storeProfilePatch(core, userID, patch)) return false;
    announceProfile(core, userID);
    return true;
}

}  // namespace velora::devserver
