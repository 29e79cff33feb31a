#pragma once

#include "platform/chat_sdk/sdk_client.h"

#include <QStringList>

#include <QCoroTask>

namespace velora {

// Friends, friend applications and the blacklist of the signed-in user.
class SdkFriendshipManager {
public:
    explicit SdkFriendshipManager(SdkClient& client) : client_(client) {}

    QCoro::Task<SdkResult<QList<SdkFriendInfo>>> getFriendList();
    // A known non-friend still yields a result whose friend info carries the profile.
    QCoro::Task<SdkResult<QList<SdkFriendInfoResult>>> getFriendsInfo(QStringList userIDList);
    // checkType: SDK_FRIEND_TYPE_SINGLE or SDK_FRIEND_TYPE_BOTH.
    QCoro::Task<SdkResult<QList<SdkFriendCheckResult>>> checkFriend(QStringList userIDList, int checkType);
    // Answers 0 also while the request waits for the other user's approval.
    QCoro::Task<SdkResult<SdkFriendOperationResult>> addFriend(SdkFriendAddApplication application);
    QCoro::Task<SdkResult<QList<SdkFriendOperationResult>>> deleteFromFriendList(QStringList userIDList,
                                                                                 int deleteType);
    QCoro::Task<SdkCode> setFriendInfo(SdkFriendInfoPatch info);
    QCoro::Task<SdkResult<SdkFriendApplicationResult>> getFriendApplicationList();
    // responseType: SDK_FRIEND_ACCEPT_AGREE_AND_ADD.
    QCoro::Task<SdkResult<SdkFriendOperationResult>> acceptFriendApplication(QString userID, int responseType);
    QCoro::Task<SdkResult<SdkFriendOperationResult>> refuseFriendApplication(QString userID);
    QCoro::Task<SdkResult<QList<SdkFriendInfo>>> getBlackList();
    QCoro::Task<SdkResult<QList<SdkFriendOperationResult>>> addToBlackList(QStringList userIDList);
    QCoro::Task<SdkResult<QList<SdkFriendOperationResult>>> deleteFromBlackList(QStringList userIDList);

    void addFriendListener(SdkFriendshipListener* listener) { client_.addFriendListener(listener); }
    void removeFriendListener(SdkFriendshipListener* listener) { client_.removeFriendListener(listener); }

private:
    SdkClient& client_;
};

}  // namespace velora
