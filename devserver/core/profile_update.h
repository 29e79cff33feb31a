#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// A partial change of a user's profile: absent fields stay, custom fields
// merge by key.
struct ProfilePatch {
    std::optional<QString> nickName;
    std::optional<QString> faceUrl;
    std::optional<QString> selfSignature;
    std::optional<int> gender;
    QJsonObject customInfo;
};

// Writes the patch. False for an unknown user, too many custom fields or a
// store failure; nothing is written then.
bool storeProfilePatch(ChatCore& core, const QString& userID, const ProfilePatch& patch);
// Tells the user's session (onSelfInfoUpdated) and everybody who lists the
// user (onFriendInfoChanged) about the profile as it is now.
void announceProfile(ChatCore& core, const QString& userID);
// Both at once: for the account service, which owns the public account
// number ("UserName") and may change any field.
bool updateProfile(ChatCore& core, const QString& userID, const ProfilePatch& patch);

}  // namespace velora::devserver
