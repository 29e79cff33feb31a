#include "features/contacts/data/api/friendship_api.h"

#include "core/im/im_managers/friendship_manager.h"

#include "core/network/dio_request.h"
#include "features/contacts/data/api/friend_request_push.h"
#include "platform/logging/log_util.h"

#include <QJsonObject>

namespace velora {

FriendshipApi::FriendshipApi(DioRequest* client) : client_(client ? client : &DioRequest::instance()) {}

bool FriendshipApi::pushAccepted(const QJsonValue& data) {
    if (!data.isObject()) return true;
    const QJsonValue success = data.toObject().value(QStringLiteral("success"));
    return !(success.isBool() && !success.toBool());
}

QCoro::Task<FriendRequestPushResult> FriendshipApi::sendFriendRequestPush(QString senderName, QString senderUserID,
                                                                          QString receiverUserID) {
    const FriendRequestPush push{senderName, senderUserID, receiverUserID};
    const OrderedJsonObject body = push.toJson();
    Log::f(QStringLiteral("好友申请推送请求体: ") + body.toJsonString());
    const ApiResult r = co_await client_->post(QStringLiteral("/chat/push/batch"), body.toJsonObject());
    if (!r.ok()) co_return FriendRequestPushResult{false, r.error};
    co_return FriendRequestPushResult{pushAccepted(r.data), std::nullopt};
}

void installFriendRequestPush() {
    FriendshipManager::setFriendRequestPushSender([](QString senderName, QString senderUserID, QString receiverUserID) {
        static FriendshipApi api;
        return api.sendFriendRequestPush(std::move(senderName), std::move(senderUserID), std::move(receiverUserID));
    });
}

}  // namespace velora
