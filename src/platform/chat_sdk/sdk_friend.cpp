/*
 * Converts friend data between the service's JSON and plain structs. Answers and event payloads
 * come in through the static fromJson functions, which nest: a look-up result parses its friend
 * info, which in turn parses the user profile. Requests go out through toJson, where the add
 * request writes all its fields and the patch only those that are to change. No state is kept
 * between calls.
 */
#include "platform/chat_sdk/sdk_friend.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

SdkFriendInfo SdkFriendInfo::fromJson(const QJsonObject& o) {
    SdkFriendInfo f;
    f.userID = SdkJson::str(o, "userID");
    f.friendRemark = SdkJson::str(o, "friendRemark");
    f.friendCustomInfo = SdkJson::stringMap(o, "friendCustomInfo");
    f.friendGroups = SdkJson::strings(o, "friendGroups");
    f.userProfile = SdkUserFullInfo::fromJson(SdkJson::object(o, "userProfile"));
    // A profile that comes without its own id takes the friend's, so code that is handed only
    // userProfile can still tell whose it is. This needs userID to be read first.
    if (f.userProfile.userID.isEmpty()) f.userProfile.userID = f.userID;
    return f;
}

SdkFriendInfoResult SdkFriendInfoResult::fromJson(const QJsonObject& o) {
    // The values fill the struct by position, in the order its fields are declared. resultCode and
    // relation are both int, so swapping them would still compile.
    return {SdkJson::int32(o, "resultCode"), SdkJson::str(o, "resultInfo"),
            SdkJson::int32(o, "relation"),
            SdkFriendInfo::fromJson(SdkJson::object(o, "friendInfo"))};
}

SdkFriendCheckResult SdkFriendCheckResult::fromJson(const QJsonObject& o) {
    return {SdkJson::str(o, "userID"), SdkJson::int32(o, "resultCode"),
            SdkJson::str(o, "resultInfo"), SdkJson::int32(o, "resultType")};
}

SdkFriendOperationResult SdkFriendOperationResult::fromJson(const QJsonObject& o) {
    return {SdkJson::str(o, "userID"), SdkJson::int32(o, "resultCode"),
            SdkJson::str(o, "resultInfo")};
}

SdkFriendApplication SdkFriendApplication::fromJson(const QJsonObject& o) {
    SdkFriendApplication a;
    a.userID = SdkJson::str(o, "userID");
    a.nickname = SdkJson::str(o, "nickname");
    a.faceUrl = SdkJson::str(o, "faceUrl");
    a.addWording = SdkJson::str(o, "addWording");
    a.addSource = SdkJson::str(o, "addSource");
    a.addTime = SdkJson::integer(o, "addTime");
    a.type = SdkJson::int32(o, "type");
    return a;
}

SdkFriendApplicationResult SdkFriendApplicationResult::fromJson(const QJsonObject& o) {
    return {SdkJson::int32(o, "unreadCount"),
            SdkJson::list(o, "applicationList", &SdkFriendApplication::fromJson)};
}

QJsonObject SdkFriendAddApplication::toJson() const {
    return QJsonObject{{QStringLiteral("userID"), userID},
                       {QStringLiteral("friendRemark"), friendRemark},
                       {QStringLiteral("addWording"), addWording},
                       {QStringLiteral("addSource"), addSource},
                       {QStringLiteral("addType"), addType}};
}

QJsonObject SdkFriendInfoPatch::toJson() const {
    QJsonObject o{{QStringLiteral("userID"), userID}};
    // Tests presence, not content: an unset remark is left out, while one set to an empty string
    // is sent as empty.
    if (friendRemark) o.insert(QStringLiteral("friendRemark"), *friendRemark);
    if (!friendCustomInfo.isEmpty())
        o.insert(QStringLiteral("friendCustomInfo"), SdkJson::fromStringMap(friendCustomInfo));
    return o;
}

}  // namespace velora
