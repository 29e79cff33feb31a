// The two friendship calls of the REST API: the friend-request push and the
// remark a receiver gave the caller (for the caller's offline pushes).
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_service.h"
#include "devserver/core/user_store.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>

namespace velora::devserver {

namespace {
using Method = QHttpServerRequest::Method;
using AccountRest::badRequest;
using AccountRest::path;

constexpr int kMaxAccounts = 100;
constexpr int kMaxText = 256;
constexpr qint64 kMaxExtBytes = 4096;

// "toAccounts": 1 to kMaxAccounts texts, repeats dropped; none when malformed.
std::optional<QStringList> accountList(const QJsonObject& body) {
    const QJsonValue value = body.value(QStringLiteral("toAccounts"));
    const QJsonArray items = value.toArray();
    if (!value.isArray() || items.isEmpty() || items.size() > kMaxAccounts) return std::nullopt;
    QStringList out;
    for (const QJsonValue item : items) {
        const QString id = item.toString();
        if (!item.isString() || id.isEmpty() || id.size() > 128) return std::nullopt;
        if (!out.contains(id)) out.append(id);
    }
    return out;
}

// The push of a friend request the caller made: delivered to each target's
// online session as the shadow message the client recognises and drops. Only
// for the caller's own requests that are still waiting.
QHttpServerResponse pushBatch(AccountService& s, const QHttpServerRequest& request, const Account& a) {
    const auto body = AccountRest::body(request);
    if (!body) return badRequest();
    const auto targets = accountList(*body);
    const auto title = AccountRest::text(*body, QStringLiteral("title"), kMaxText);
    const auto desc = AccountRest::text(*body, QStringLiteral("desc"), kMaxText);
    const QJsonValue extValue = body->value(QStringLiteral("ext"));
    if (!targets || !title || !desc || !(extValue.isObject() || extValue.isString())) return badRequest();
    const QString me = a.chatUserId();
    // "ext" may come as an object or as its JSON text; a text that does not
    // parse into an object is refused. Either way the object checked here is
    // what the receiver gets, written out once.
    QJsonObject extObject = extValue.toObject();
    if (extValue.isString()) {
        if (extValue.toString().size() > kMaxExtBytes) return badRequest();
        const QJsonDocument parsed = QJsonDocument::fromJson(extValue.toString().toUtf8());
        if (!parsed.isObject()) return badRequest();
        extObject = parsed.object();
    }
    const QString ext = QString::fromUtf8(QJsonDocument(extObject).toJson(QJsonDocument::Compact));
    if (ext.toUtf8().size() > kMaxExtBytes) return badRequest();
    const QJsonValue from = extObject.value(QStringLiteral("fromUserId"));
    if (!from.isUndefined() && from.toString() != me)
        return Envelope::fail(403, QStringLiteral("只能推送自己发出的好友申请"));
    for (const QString& to : *targets) {
        if (!hasPendingApplication(s.chat(), me, to))
            return Envelope::fail(403, QStringLiteral("没有待处理的好友申请"));
    }
    int delivered = 0;
    for (const QString& to : *targets) {
        if (deliverOnlineShadowMessage(s.chat(), me, to, *desc, ShadowPush{*title, *desc, ext})) ++delivered;
    }
    return Envelope::ok(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("delivered"), delivered}});
}

// The remark `fromAccount` gave the caller, and nothing about anyone else.
QHttpServerResponse friendList(AccountService& s, const QHttpServerRequest& request, const Account& a) {
    const auto body = AccountRest::body(request);
    if (!body) return badRequest();
    const auto targets = accountList(*body);
    const QString from = AccountRest::text(*body, QStringLiteral("fromAccount"), 128).value_or(QString());
    if (!targets || from.isEmpty()) return badRequest();
    const QString me = a.chatUserId();
    for (const QString& to : *targets) {
        if (to != me) return Envelope::fail(403, QStringLiteral("只能查询对方给自己的备注"));
    }
    QJsonObject entry{{QStringLiteral("to_Account"), me}};
    const auto remark = remarkGivenTo(s.chat(), from, me);
    if (!remark) {
        entry.insert(QStringLiteral("resultCode"), 30001);
        entry.insert(QStringLiteral("resultInfo"), QStringLiteral("not a friend"));
        entry.insert(QStringLiteral("profileItems"), QJsonArray());
    } else {
        const auto profile = UserStore(s.chat()).find(me);
        entry.insert(QStringLiteral("resultCode"), 0);
        entry.insert(QStringLiteral("resultInfo"), QString());
        entry.insert(QStringLiteral("profileItems"),
                     QJsonArray{QJsonObject{{QStringLiteral("tag"), QStringLiteral("Tag_Profile_IM_Nick")},
                                            {QStringLiteral("value"), profile ? profile->nickName : QString()}},
                                QJsonObject{{QStringLiteral("tag"), QStringLiteral("Tag_SNS_IM_Remark")},
                                            {QStringLiteral("value"), *remark}}});
    }
    return Envelope::ok(QJsonObject{{QStringLiteral("friends"), QJsonArray{entry}}});
}
}  // namespace

void installFriendRestRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();
    http.route(path("/chat/push/batch"), Method::Post, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        return pushBatch(s, request, a);
    }));
    http.route(path("/chat/friend/list"), Method::Post, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        return friendList(s, request, a);
    }));
}

}  // namespace velora::devserver
