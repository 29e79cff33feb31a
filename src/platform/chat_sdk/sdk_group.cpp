/*
 * Maps group and member data between the service's JSON and plain structs. The fromJson functions
 * read answers, filling in an end marker for member pages and keeping an absent mute time distinct
 * from a number. The patch types go the other way and write their identifying fields plus whatever
 * the caller has set, so one patch can change a single property.
 */
#include "platform/chat_sdk/sdk_group.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

SdkGroupInfo SdkGroupInfo::fromJson(const QJsonObject& o) {
    SdkGroupInfo g;
    g.groupID = SdkJson::str(o, "groupID");
    g.groupType = SdkJson::str(o, "groupType");
    g.groupName = SdkJson::str(o, "groupName");
    g.faceUrl = SdkJson::str(o, "faceUrl");
    g.introduction = SdkJson::str(o, "introduction");
    g.notification = SdkJson::str(o, "notification");
    g.owner = SdkJson::str(o, "owner");
    g.createTime = SdkJson::integer(o, "createTime");
    g.memberCount = SdkJson::int32(o, "memberCount");
    g.memberMaxCount = SdkJson::int32(o, "memberMaxCount");
    g.role = SdkJson::int32(o, "role");
    g.recvOpt = SdkJson::int32(o, "recvOpt");
    g.isAllMuted = SdkJson::boolean(o, "isAllMuted");
    g.customInfo = SdkJson::stringMap(o, "customInfo");
    return g;
}

SdkGroupInfoResult SdkGroupInfoResult::fromJson(const QJsonObject& o) {
    // Filled by position in declaration order, with the message under "resultMessage", not
    // "resultInfo" as in the friend results.
    return {SdkJson::int32(o, "resultCode"), SdkJson::str(o, "resultMessage"),
            SdkGroupInfo::fromJson(SdkJson::object(o, "info"))};
}

QJsonObject SdkGroupInfoPatch::toJson() const {
    QJsonObject o{{QStringLiteral("groupID"), groupID}, {QStringLiteral("groupType"), groupType}};
    if (groupName) o.insert(QStringLiteral("groupName"), *groupName);
    if (notification) o.insert(QStringLiteral("notification"), *notification);
    if (introduction) o.insert(QStringLiteral("introduction"), *introduction);
    if (faceUrl) o.insert(QStringLiteral("faceUrl"), *faceUrl);
    // The optional is tested, not the bool inside it. A patch with isAllMuted set to false
    // therefore still sends false, which is how muting is lifted; an unset one sends nothing.
    if (isAllMuted) o.insert(QStringLiteral("isAllMuted"), *isAllMuted);
    // An empty map is left out, so it means no change and cannot be used to clear the custom
    // fields.
    if (!customInfo.isEmpty()) o.insert(QStringLiteral("customInfo"), SdkJson::fromStringMap(customInfo));
    return o;
}

SdkGroupMemberFullInfo SdkGroupMemberFullInfo::fromJson(const QJsonObject& o) {
    SdkGroupMemberFullInfo m;
    m.userID = SdkJson::str(o, "userID");
    m.nickName = SdkJson::str(o, "nickName");
    m.faceUrl = SdkJson::str(o, "faceUrl");
    m.nameCard = SdkJson::str(o, "nameCard");
    m.friendRemark = SdkJson::str(o, "friendRemark");
    m.role = SdkJson::int32(o, "role");
    m.joinTime = SdkJson::integer(o, "joinTime");
    // Only a JSON number is read. A missing, null or string value leaves muteUntil empty instead
    // of turning into a time.
    if (o.value(QLatin1String("muteUntil")).isDouble()) m.muteUntil = SdkJson::optInteger(o, "muteUntil");
    m.customInfo = SdkJson::stringMap(o, "customInfo");
    return m;
}

SdkGroupMemberInfoResult SdkGroupMemberInfoResult::fromJson(const QJsonObject& o) {
    SdkGroupMemberInfoResult r;
    r.nextSeq = SdkJson::str(o, "nextSeq");
    // An empty or missing cursor becomes "0", the end marker, so a paging loop that compares with
    // "0" stops here too.
    if (r.nextSeq.isEmpty()) r.nextSeq = QStringLiteral("0");
    r.memberInfoList = SdkJson::list(o, "memberInfoList", &SdkGroupMemberFullInfo::fromJson);
    return r;
}

QJsonObject SdkGroupMemberInfoPatch::toJson() const {
    QJsonObject o{{QStringLiteral("userID"), userID}};
    if (nameCard) o.insert(QStringLiteral("nameCard"), *nameCard);
    if (!customInfo.isEmpty()) o.insert(QStringLiteral("customInfo"), SdkJson::fromStringMap(customInfo));
    return o;
}

SdkGroupMemberOperationResult SdkGroupMemberOperationResult::fromJson(const QJsonObject& o) {
    return {SdkJson::str(o, "userID"), SdkJson::int32(o, "result")};
}

}  // namespace velora
