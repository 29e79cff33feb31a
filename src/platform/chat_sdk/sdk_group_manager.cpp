/*
 * Issues group operations as named requests through the shared SdkClient. Arguments are gathered
 * in a JSON object, mostly starting from the group id, and the answer comes back through a
 * converter as a typed value, or as a bare code where callCode is used. Nothing is cached here, so
 * a caller that pages through members has to carry the cursor from one call to the next. The
 * client is held by reference and must outlive the manager.
 */
#include "platform/chat_sdk/sdk_group_manager.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

namespace {
// Starting object of most single-group requests; callers insert their further keys into it.
QJsonObject group(const QString& groupID) { return QJsonObject{{QStringLiteral("groupID"), groupID}}; }

// Does not fail on an unexpected answer: if the value is not an object, or has no string under
// "groupID", the result is an empty string.
QString groupIdOf(const QJsonValue& v) { return v.toObject().value(QLatin1String("groupID")).toString(); }
}  // namespace

QCoro::Task<SdkResult<QString>> SdkGroupManager::createGroup(SdkCreateGroupInfo info,
                                                             QList<SdkCreateGroupMemberInfo> memberList) {
    // Members are sent as objects with id and role, so each can start with a role of its own. An
    // empty list still sends an empty array.
    QJsonArray members;
    for (const auto& m : memberList)
        members.append(QJsonObject{{QStringLiteral("userID"), m.userID}, {QStringLiteral("role"), m.role}});
    // The creation struct has no toJson, so a new field in it must be added here as well. Fields
    // left empty are sent as empty strings, not omitted.
    const QJsonObject args{{QStringLiteral("groupID"), info.groupID},
                           {QStringLiteral("groupType"), info.groupType},
                           {QStringLiteral("groupName"), info.groupName},
                           {QStringLiteral("faceUrl"), info.faceUrl},
                           {QStringLiteral("introduction"), info.introduction},
                           {QStringLiteral("notification"), info.notification},
                           {QStringLiteral("addOpt"), info.addOpt},
                           {QStringLiteral("memberList"), members}};
    return client_.call(QStringLiteral("group.create"), args, &groupIdOf);
}

QCoro::Task<SdkResult<QList<SdkGroupInfo>>> SdkGroupManager::getJoinedGroupList() {
    return client_.call(QStringLiteral("group.getJoinedList"), QJsonObject{}, &sdkArrayOf<SdkGroupInfo>);
}

QCoro::Task<SdkResult<QList<SdkGroupInfoResult>>> SdkGroupManager::getGroupsInfo(QStringList groupIDList) {
    return client_.call(QStringLiteral("group.getInfo"),
                        QJsonObject{{QStringLiteral("groupIDList"), SdkJson::fromStrings(groupIDList)}},
                        &sdkArrayOf<SdkGroupInfoResult>);
}

QCoro::Task<SdkCode> SdkGroupManager::setGroupInfo(SdkGroupInfoPatch info) {
    return client_.callCode(QStringLiteral("group.setInfo"), info.toJson());
}

QCoro::Task<SdkResult<SdkGroupMemberInfoResult>> SdkGroupManager::getGroupMemberList(QString groupID, int filter,
                                                                                     QString nextSeq) {
    QJsonObject args = group(groupID);
    args.insert(QStringLiteral("filter"), filter);
    // The cursor is passed on unchanged. A caller starts with "0"; if the answer holds "57", it
    // asks again with "57", and it stops once the answer holds "0". Checking for "0" before the
    // first call would read no page at all.
    args.insert(QStringLiteral("nextSeq"), nextSeq);
    return client_.call(QStringLiteral("group.getMemberList"), args, &sdkObjectOf<SdkGroupMemberInfoResult>);
}

QCoro::Task<SdkResult<QList<SdkGroupMemberFullInfo>>> SdkGroupManager::getGroupMembersInfo(QString groupID,
                                                                                          QStringList memberList) {
    QJsonObject args = group(groupID);
    // The ids go out under "userIDList" despite the parameter's name; "memberList" is the key
    // createGroup uses for its objects with roles.
    args.insert(QStringLiteral("userIDList"), SdkJson::fromStrings(memberList));
    return client_.call(QStringLiteral("group.getMembersInfo"), args, &sdkArrayOf<SdkGroupMemberFullInfo>);
}

QCoro::Task<SdkCode> SdkGroupManager::setGroupMemberInfo(QString groupID, SdkGroupMemberInfoPatch info) {
    // Begins with the patch, not with group(), because the patch already holds the user id and the
    // changes but does not know its group.
    QJsonObject args = info.toJson();
    args.insert(QStringLiteral("groupID"), groupID);
    return client_.callCode(QStringLiteral("group.setMemberInfo"), args);
}

QCoro::Task<SdkCode> SdkGroupManager::setGroupMemberRole(QString groupID, QString userID, int role) {
    QJsonObject args = group(groupID);
    args.insert(QStringLiteral("userID"), userID);
    args.insert(QStringLiteral("role"), role);
    return client_.callCode(QStringLiteral("group.setMemberRole"), args);
}

QCoro::Task<SdkCode> SdkGroupManager::transferGroupOwner(QString groupID, QString userID) {
    QJsonObject args = group(groupID);
    args.insert(QStringLiteral("userID"), userID);
    // Names only the new owner; the request carries no role and no previous owner.
    return client_.callCode(QStringLiteral("group.transferOwner"), args);
}

QCoro::Task<SdkCode> SdkGroupManager::dismissGroup(QString groupID) {
    return client_.callCode(QStringLiteral("group.dismiss"), group(groupID));
}

QCoro::Task<SdkResult<QList<SdkGroupMemberOperationResult>>> SdkGroupManager::inviteUserToGroup(
    QString groupID, QStringList userList) {
    QJsonObject args = group(groupID);
    args.insert(QStringLiteral("userIDList"), SdkJson::fromStrings(userList));
    // The answer has an entry type with a result per user, so success of the call as a whole does
    // not show that every user was added. Callers need to look at the entries.
    return client_.call(QStringLiteral("group.invite"), args, &sdkArrayOf<SdkGroupMemberOperationResult>);
}

QCoro::Task<SdkResult<QList<SdkGroupMemberOperationResult>>> SdkGroupManager::kickGroupMember(
    QString groupID, QStringList memberList, QString reason) {
    QJsonObject args = group(groupID);
    args.insert(QStringLiteral("userIDList"), SdkJson::fromStrings(memberList));
    // The reason is sent even when the caller leaves it at its empty default.
    args.insert(QStringLiteral("reason"), reason);
    return client_.call(QStringLiteral("group.kick"), args, &sdkArrayOf<SdkGroupMemberOperationResult>);
}

}  // namespace velora
