#pragma once

#include "core/im/im_managers/friend_request_push_result.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

class DioRequest;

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

private:
    DioRequest* client_;
};

// Hands the process's FriendshipApi to the IM core's friendship manager,
// which sends the push after a friend request. Called once at start-up.
void installFriendRequestPush();

}  // namespace velora
