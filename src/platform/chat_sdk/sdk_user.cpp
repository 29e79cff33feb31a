/*
 * Converts user profiles, profile changes and user states between their structs and the service's
 * JSON. A full profile is read and written under the same six keys, so a key renamed in one
 * direction must be renamed in the other.
 */
#include "platform/chat_sdk/sdk_user.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

SdkUserFullInfo SdkUserFullInfo::fromJson(const QJsonObject& o) {
    SdkUserFullInfo u;
    u.userID = SdkJson::str(o, "userID");
    u.nickName = SdkJson::str(o, "nickName");
    u.faceUrl = SdkJson::str(o, "faceUrl");
    u.selfSignature = SdkJson::str(o, "selfSignature");
    u.gender = SdkJson::int32(o, "gender");
    u.customInfo = SdkJson::stringMap(o, "customInfo");
    return u;
}

QJsonObject SdkUserFullInfo::toJson() const {
    return QJsonObject{{QStringLiteral("userID"), userID},
                       {QStringLiteral("nickName"), nickName},
                       {QStringLiteral("faceUrl"), faceUrl},
                       {QStringLiteral("selfSignature"), selfSignature},
                       {QStringLiteral("gender"), gender},
                       {QStringLiteral("customInfo"), SdkJson::fromStringMap(customInfo)}};
}

QJsonObject SdkUserFullInfoPatch::toJson() const {
    QJsonObject o;
    // Presence decides, not the value: a gender set to 0 is sent, while an unset one leaves its
    // key out.
    if (nickName) o.insert(QStringLiteral("nickName"), *nickName);
    if (faceUrl) o.insert(QStringLiteral("faceUrl"), *faceUrl);
    if (selfSignature) o.insert(QStringLiteral("selfSignature"), *selfSignature);
    if (gender) o.insert(QStringLiteral("gender"), *gender);
    // The map has no unset state, so an empty one means no change and cannot ask for the custom
    // fields to be cleared.
    if (!customInfo.isEmpty()) o.insert(QStringLiteral("customInfo"), SdkJson::fromStringMap(customInfo));
    return o;
}

SdkUserStatus SdkUserStatus::fromJson(const QJsonObject& o) {
    return {SdkJson::str(o, "userID"), SdkJson::int32(o, "statusType"),
            SdkJson::str(o, "customStatus")};
}

}  // namespace velora
