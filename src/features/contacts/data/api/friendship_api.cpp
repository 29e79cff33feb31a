/*
 * Talks to the chat server about friends: it sends the push for a new friend request and looks up
 * the remark a user has given another. Both calls are coroutines that post a JSON body, return
 * early with the error if the request fails, and otherwise leave the reply to a static parser. The
 * parsers accept any JSON shape and need no network. installFriendRequestPush() hands the push
 * call to FriendshipManager as a callback.
 */
#include "features/contacts/data/api/friendship_api.h"

#include "im/im_managers/friendship_manager.h"

#include "core/network/dio_request.h"
#include "features/contacts/data/api/friend_request_push.h"
#include "platform/logging/log_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora {

// A null client selects the shared DioRequest; a client passed in must outlive this object's
// requests.
FriendshipApi::FriendshipApi(DioRequest* client) : client_(client ? client : &DioRequest::instance()) {}

bool FriendshipApi::pushAccepted(const QJsonValue& data) {
    if (!data.isObject()) return true;
    const QJsonValue success = data.toObject().value(QStringLiteral("success"));
    // Only a boolean false counts as a refusal. A reply that is no object, one without "success",
    // or one with the string "false" is taken as accepted.
    return !(success.isBool() && !success.toBool());
}

// The strings are taken by value so that the coroutine keeps its own copies while it is suspended.
QCoro::Task<FriendRequestPushResult> FriendshipApi::sendFriendRequestPush(QString senderName, QString senderUserID,
                                                                          QString receiverUserID) {
    const FriendRequestPush push{senderName, senderUserID, receiverUserID};
    const OrderedJsonObject body = push.toJson();
    Log::f(QStringLiteral("好友申请推送请求体: ") + body.toJsonString());
    // QJsonObject sorts its keys, so the insertion order survives in the logged text but not in
    // the object posted here.
    const ApiResult r = co_await client_->post(QStringLiteral("/chat/push/batch"), body.toJsonObject());
    // A failed request carries its error, while a refusal by the server gives false with no error,
    // so callers can tell them apart.
    if (!r.ok()) co_return FriendRequestPushResult{false, r.error};
    co_return FriendRequestPushResult{pushAccepted(r.data), std::nullopt};
}

namespace {

QString logText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isUndefined() || value.isNull()) return QStringLiteral("null");
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only arrays and objects, so a number or boolean is wrapped in an array
    // and the brackets are cut off: 5 becomes [5], then 5].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

const QString kRemarkTag = QStringLiteral("Tag_SNS_IM_Remark");

}  // namespace

std::optional<QString> FriendshipApi::remarkFromFriendList(const QJsonValue& data) {
    if (!data.isObject()) return std::nullopt;
    const QJsonValue friends = data.toObject().value(QStringLiteral("friends"));
    if (!friends.isArray() || friends.toArray().isEmpty()) return std::nullopt;
    // Only the first friend is read, which suits a request that names a single account.
    const QJsonValue first = friends.toArray().first();
    if (!first.isObject()) return std::nullopt;
    const QJsonObject entry = first.toObject();
    const QJsonValue code = entry.value(QStringLiteral("resultCode"));
    // An absent or null code passes like a numeric 0; the string "0" does not.
    const bool codeOk = code.isUndefined() || code.isNull() || (code.isDouble() && code.toDouble() == 0);
    if (!codeOk) {
        Log::i(QStringLiteral("离线推送备注查询 resultCode=") + logText(code) + QStringLiteral(", resultInfo=") +
               logText(entry.value(QStringLiteral("resultInfo"))));
        return std::nullopt;
    }
    const QJsonValue items = entry.value(QStringLiteral("profileItems"));
    if (!items.isArray()) return std::nullopt;
    for (const QJsonValue item : items.toArray()) {
        if (!item.isObject()) continue;
        const QJsonObject o = item.toObject();
        if (o.value(QStringLiteral("tag")) != QJsonValue(kRemarkTag)) continue;
        // The remark is the receiver's private name for the sender: never logged.
        const QJsonValue value = o.value(QStringLiteral("value"));
        if (!value.isString()) continue;
        const QString remark = value.toString().trimmed();
        // A blank remark does not end the search; a later item with the same tag may still supply
        // one. The trimmed text is returned.
        if (!remark.isEmpty()) return remark;
    }
    return std::nullopt;
}

QCoro::Task<OfflinePushRemarkResult> FriendshipApi::getRemarkForOfflinePush(QString fromAccount, QString toAccount) {
    QJsonObject body{{QStringLiteral("toAccounts"), QJsonArray{toAccount}},
                     {QStringLiteral("tags"), QJsonArray{QStringLiteral("Tag_Profile_IM_Nick"), kRemarkTag}}};
    // An empty sender is left out of the body altogether, not sent as an empty string.
    if (!fromAccount.isEmpty()) body.insert(QStringLiteral("fromAccount"), fromAccount);
    const ApiResult r = co_await client_->post(QStringLiteral("/chat/friend/list"), body);
    if (!r.ok()) co_return OfflinePushRemarkResult{std::nullopt, r.error};
    Log::i(QStringLiteral("离线推送备注查询返回: toAccount=") + toAccount + QStringLiteral(", fromAccount=") +
           fromAccount);
    // An empty remark without an error means the query worked but found no usable remark.
    co_return OfflinePushRemarkResult{remarkFromFriendList(r.data), std::nullopt};
}

void installFriendRequestPush() {
    FriendshipManager::setFriendRequestPushSender([](QString senderName, QString senderUserID, QString receiverUserID) {
        // Built at the first push and kept from then on, so the object is still there while a
        // returned task waits for its reply.
        static FriendshipApi api;
        return api.sendFriendRequestPush(std::move(senderName), std::move(senderUserID), std::move(receiverUserID));
    });
}

}  // namespace velora
