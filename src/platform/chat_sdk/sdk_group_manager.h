#pragma once

#include "platform/chat_sdk/sdk_client.h"
#include "platform/chat_sdk/sdk_group.h"

#include <QStringList>

#include <QCoroTask>

namespace velora {

// Groups of the signed-in user. (Leaving a group is on the base manager.)
class SdkGroupManager {
public:
    explicit SdkGroupManager(SdkClient& client) : client_(client) {}

    // Answers the group id; a taken id is refused with its own code.
    QCoro::Task<SdkResult<QString>> createGroup(SdkCreateGroupInfo info, QList<SdkCreateGroupMemberInfo> memberList);
    QCoro::Task<SdkResult<QList<SdkGroupInfo>>> getJoinedGroupList();
    QCoro::Task<SdkResult<QList<SdkGroupInfoResult>>> getGroupsInfo(QStringList groupIDList);
    QCoro::Task<SdkCode> setGroupInfo(SdkGroupInfoPatch info);
    // nextSeq "0" asks for the first page; the answer's "0" marks the last.
    QCoro::Task<SdkResult<SdkGroupMemberInfoResult>> getGroupMemberList(QString groupID, int filter, QString nextSeq);
    // Only the ids that are members appear in the answer.
    QCoro::Task<SdkResult<QList<SdkGroupMemberFullInfo>>> getGroupMembersInfo(QString groupID,
                                                                             QStringList memberList);
    QCoro::Task<SdkCode> setGroupMemberInfo(QString groupID, SdkGroupMemberInfoPatch info);
    QCoro::Task<SdkCode> setGroupMemberRole(QString groupID, QString userID, int role);
    QCoro::Task<SdkCode> transferGroupOwner(QString groupID, QString userID);
    QCoro::Task<SdkCode> dismissGroup(QString groupID);
    QCoro::Task<SdkResult<QList<SdkGroupMemberOperationResult>>> inviteUserToGroup(QString groupID,
                                                                                   QStringList userList);
    QCoro::Task<SdkResult<QList<SdkGroupMemberOperationResult>>> kickGroupMember(QString groupID,
                                                                                 QStringList memberList,
                                                                                 QString reason = {});

private:
    SdkClient& client_;
};

}  // namespace velora
