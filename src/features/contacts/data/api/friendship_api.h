#pragma once

#include "core/network/api_error.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

class DioRequest;

// Whether the server took a friend-request push, or the REST client's error
// (transport, HTTP status or a failed envelope).
struct FriendRequestPushResult {
    bool accepted = false;
    std::optional<ApiError> error;

    bool ok() const { return !error.has_value(); }
};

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

}  // namespace velora
