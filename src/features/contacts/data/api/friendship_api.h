#pragma once

#include "im/im_managers/friend_request_push_result.h"
#include "core/network/api_outcome.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

class DioRequest;

// The remark that a user gave a friend, as the offline push names the
// sender: the trimmed remark (absent when there is none), or the REST
// client's error.
using OfflinePushRemarkResult = ApiOutcome<QString>;

// The friendship calls of the operator's REST server. Stateless; errors are
// handed to the caller, which decides what to log.
class FriendshipApi {
public:
    // `client` is the REST client to use (the process's when null).
    explicit FriendshipApi(DioRequest* client = nullptr);

    // Tells the receiver, also while offline, that the sender asks to become
    // friends. Accepted unless the answer's data is an object whose
    // "success" is the boolean false.
    QCoro::Task<FriendRequestPushResult> sendFriendRequestPush(QString senderName, QString senderUserID,
                                                               QString receiverUserID);

    static bool pushAccepted(const QJsonValue& data);

    // The remark that `fromAccount` gave `toAccount` in its friend list
    // (fromAccount empty: the signed-in user's list, as the server decides).
    QCoro::Task<OfflinePushRemarkResult> getRemarkForOfflinePush(QString fromAccount, QString toAccount);

    // Reads the remark out of the friend-list answer: the first friend only,
    // its "resultCode" 0 or absent, the first "Tag_SNS_IM_Remark" item whose
    // value is a non-blank string, trimmed. Any other shape gives nothing.
    static std::optional<QString> remarkFromFriendList(const QJsonValue& data);

private:
    DioRequest* client_;
};

// Hands the process's FriendshipApi to the IM core's friendship manager,
// which sends the push after a friend request. Called once at start-up.
void installFriendRequestPush();

}  // namespace velora
