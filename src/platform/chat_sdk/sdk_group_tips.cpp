/*
 * Reads and writes the group notice element with its nested members and changes. SdkGroupTipsElem
 * delegates to the smaller types in both directions, and toJson uses the same keys as fromJson, so
 * an element that is written out can be read back. A field added to one direction has to be added
 * to the other, or it is lost on the way. The member and change types are also parsed on their own
 * by the group event handler.
 */
#include "platform/chat_sdk/sdk_group_tips.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

SdkGroupMemberInfo SdkGroupMemberInfo::fromJson(const QJsonObject& o) {
    // All five values are strings filled in by position, so a wrong order would compile and merely
    // mix up names, card and remark.
    return {SdkJson::str(o, "userID"), SdkJson::str(o, "nickName"), SdkJson::str(o, "nameCard"),
            SdkJson::str(o, "friendRemark"), SdkJson::str(o, "faceUrl")};
}

QJsonObject SdkGroupMemberInfo::toJson() const {
    return QJsonObject{{QStringLiteral("userID"), userID},
                       {QStringLiteral("nickName"), nickName},
                       {QStringLiteral("nameCard"), nameCard},
                       {QStringLiteral("friendRemark"), friendRemark},
                       {QStringLiteral("faceUrl"), faceUrl}};
}

SdkGroupChangeInfo SdkGroupChangeInfo::fromJson(const QJsonObject& o) {
    // The text, boolean and integer forms are all read whatever the type is; choosing the one that
    // applies is left to the reader of the struct.
    return {SdkJson::int32(o, "type"), SdkJson::str(o, "key"), SdkJson::str(o, "value"),
            SdkJson::boolean(o, "boolValue"), SdkJson::integer(o, "intValue")};
}

QJsonObject SdkGroupChangeInfo::toJson() const {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("boolValue"), boolValue},
                       {QStringLiteral("intValue"), intValue}};
}

SdkGroupMemberChangeInfo SdkGroupMemberChangeInfo::fromJson(const QJsonObject& o) {
    // muteTime is read as a 64-bit integer, unlike type and memberCount, which are 32-bit.
    return {SdkJson::str(o, "userID"), SdkJson::integer(o, "muteTime")};
}

QJsonObject SdkGroupMemberChangeInfo::toJson() const {
    return QJsonObject{{QStringLiteral("userID"), userID}, {QStringLiteral("muteTime"), muteTime}};
}

SdkGroupTipsElem SdkGroupTipsElem::fromJson(const QJsonObject& o) {
    SdkGroupTipsElem t;
    t.type = SdkJson::int32(o, "type");
    t.groupID = SdkJson::str(o, "groupID");
    t.opMember = SdkGroupMemberInfo::fromJson(SdkJson::object(o, "opMember"));
    // The three lists are parsed independently and nothing ties them to type, so code using an
    // element should not infer from type alone that a list has entries.
    t.memberList = SdkJson::list(o, "memberList", &SdkGroupMemberInfo::fromJson);
    t.groupChangeInfoList = SdkJson::list(o, "groupChangeInfoList", &SdkGroupChangeInfo::fromJson);
    t.memberChangeInfoList = SdkJson::list(o, "memberChangeInfoList", &SdkGroupMemberChangeInfo::fromJson);
    t.memberCount = SdkJson::int32(o, "memberCount");
    return t;
}

QJsonObject SdkGroupTipsElem::toJson() const {
    // Every key is written, even for empty lists and zero values, so the output has the same shape
    // for each type.
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("groupID"), groupID},
                       {QStringLiteral("opMember"), opMember.toJson()},
                       {QStringLiteral("memberList"), SdkJson::toArray(memberList)},
                       {QStringLiteral("groupChangeInfoList"), SdkJson::toArray(groupChangeInfoList)},
                       {QStringLiteral("memberChangeInfoList"), SdkJson::toArray(memberChangeInfoList)},
                       {QStringLiteral("memberCount"), memberCount}};
}

}  // namespace velora
