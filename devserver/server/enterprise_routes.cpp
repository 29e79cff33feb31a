// Enterprise codes: binding, the current code, its managers and users, and
// role changes by the code's owner.
#include "devserver/core/chat_core.h"
#include "devserver/core/user_store.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"

#include <QHttpServer>
#include <QJsonArray>

namespace velora::devserver {

namespace {
using Method = QHttpServerRequest::Method;
using AccountRest::badRequest;
using AccountRest::path;
using AccountRest::serviceError;
using AccountRest::textOrNull;
using AccountRest::timeText;

// Largest page a caller may ask for; a bigger size is refused, not cut down.
constexpr int kMaxPageSize = 100;
// Limits the items sent in one role change, counted before duplicates are dropped.
constexpr int kMaxBatch = 1000;

// JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
double number(qint64 value) { return static_cast<double>(value); }

// The caller's own binding, as the answer to a bind request. Here "status" is that of the binding,
// while currentJson sends the status of the code.
QJsonObject bindingJson(const EnterpriseBinding& b) {
    return QJsonObject{{QStringLiteral("id"), number(b.id)},
                       {QStringLiteral("enterpriseCodeId"), number(b.codeId)},
                       {QStringLiteral("accountId"), number(b.accountId)},
                       {QStringLiteral("role"), b.role},
                       {QStringLiteral("status"), b.status},
                       {QStringLiteral("bindTime"), timeText(b.bindTimeMs)}};
}

// One bound user as the code's members see it (InvitedUser); the phone
// number is masked.
QJsonObject invitedUserJson(AccountService& s, const EnterpriseBinding& b) {
    // The account may be missing; phone and nickname are then sent as null and the rest of the
    // entry still stands.
    const auto account = s.accounts().byId(b.accountId);
    // The chat user id is the account id in decimal: account 42 is chat user "42". It serves for
    // both the profile lookup and the online state.
    const QString chatId = QString::number(b.accountId);
    // The chat profile has its own nickname, sent beside the account's, and null when there is no
    // profile.
    const auto profile = UserStore(s.chat()).find(chatId);
    return QJsonObject{
        {QStringLiteral("id"), number(b.id)},
        {QStringLiteral("enterpriseCodeId"), number(b.codeId)},
        {QStringLiteral("accountId"), number(b.accountId)},
        {QStringLiteral("phone"), account ? QJsonValue(maskPhone(account->phone)) : QJsonValue()},
        {QStringLiteral("accountNickname"), account ? QJsonValue(account->nickname) : QJsonValue()},
        {QStringLiteral("accountStatus"), 1},
        {QStringLiteral("imUserId"), chatId},
        {QStringLiteral("imNickname"), profile ? QJsonValue(profile->nickName) : QJsonValue()},
        {QStringLiteral("imStatus"), s.chat().isOnline(chatId) ? 1 : 0},
        {QStringLiteral("lastSigTime"), QJsonValue()},
        {QStringLiteral("role"), b.role},
        {QStringLiteral("status"), b.status},
        {QStringLiteral("specialTag"), QJsonValue()},
        {QStringLiteral("remark"), QJsonValue()},
        {QStringLiteral("bindTime"), timeText(b.bindTimeMs)},
        {QStringLiteral("replacedTime"), timeText(b.replacedTimeMs)},
    };
}

// Describes the caller's enterprise state in two stages. Five fields are sent to everyone; the
// details of binding and code follow only for a bound account. A bound account can still have
// "available" false, with the reason beside it.
QJsonObject currentJson(AccountService& s, const Account& a) {
    const AccountService::EnterpriseView e = s.enterpriseOf(a.id);
    QJsonObject out{{QStringLiteral("bound"), e.bound},
                    {QStringLiteral("available"), e.available},
                    {QStringLiteral("unavailableReason"), textOrNull(e.unavailableReason)},
                    {QStringLiteral("accountId"), number(a.id)},
                    {QStringLiteral("permissions"), QJsonArray()}};
    // Guards the two dereferences below, which need a binding and a code to be present.
    if (!e.bound) return out;
    const EnterpriseBinding& b = *e.binding;
    const EnterpriseCode& c = *e.code;
    out.insert(QStringLiteral("bindingId"), number(b.id));
    out.insert(QStringLiteral("enterpriseCodeId"), number(c.id));
    out.insert(QStringLiteral("enterpriseCode"), c.code);
    out.insert(QStringLiteral("enterpriseCodeName"), c.name);
    out.insert(QStringLiteral("role"), b.role);
    // The status of the code, not of the binding.
    out.insert(QStringLiteral("status"), c.status);
    out.insert(QStringLiteral("bindTime"), timeText(b.bindTimeMs));
    out.insert(QStringLiteral("startTime"), timeText(c.startTimeMs));
    out.insert(QStringLiteral("expireTime"), timeText(c.expireTimeMs));
    out.insert(QStringLiteral("maxUserCount"), c.maxUserCount);
    // Counted at the time of the request, so a client can compare it with maxUserCount.
    out.insert(QStringLiteral("bindCount"), s.enterprise().activeCount(c.id));
    return out;
}

// A positive integer query value; `fallback` when absent, none when malformed.
std::optional<int> pageValue(const QHttpServerRequest& request, const QString& key, int fallback, int max) {
    // An absent key and an empty value look the same here, and both give the fallback.
    const QString text = AccountRest::query(request, key);
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Out of range is an error rather than clamped: with max 100, both "0" and "101" give nullopt,
    // as does "ten".
    if (!ok || value < 1 || value > max) return std::nullopt;
    return value;
}

// A binding id from a JSON number or numeric text.
std::optional<qint64> bindingId(const QJsonValue& value) {
    bool ok = false;
    qint64 id = 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The upper bound is 2^53 - 1, beyond which a double can no longer tell neighbouring whole
        // numbers apart. The last test refuses fractions: 7.5 becomes 7, which differs.
        ok = d >= 1 && d <= 9007199254740991.0 && d == static_cast<double>(static_cast<qint64>(d));
        id = static_cast<qint64>(d);
    } else if (value.isString()) {
        // Text is judged by decimalIdOf alone, so its result is returned as it comes. Other JSON
        // types, such as null or true, leave ok false.
        return decimalIdOf(value.toString());
    }
    if (!ok) return std::nullopt;
    return id;
}

// Role changes: only the owner of the caller's code, only for other
// bindings of that code, and never to or from OWNER. Nothing changes unless
// every target passes.
QHttpServerResponse changeRoles(AccountService& s, const Account& a, const QList<qint64>& ids, const QString& role) {
    // Also catches a missing role, which the routes pass on as empty text. OWNER is refused here,
    // so ownership cannot be given away by this path.
    if (role != EnterpriseRole::kManager && role != EnterpriseRole::kMember)
        return Envelope::fail(400, QStringLiteral("角色参数错误"));
    // The caller's right comes from the active binding; a replaced one gives none.
    const auto own = s.enterprise().activeBindingOf(a.id);
    if (!own || own->role != EnterpriseRole::kOwner)
        return Envelope::fail(403, QStringLiteral("仅企业号所有者可以修改用户角色"));
    // All targets are checked before setRoles writes. With ids 5, 6 and 7 where 7 belongs to
    // another code, the answer is 404 and 5 and 6 keep their roles.
    for (const qint64 id : ids) {
        const auto target = s.enterprise().bindingById(id);
        // An unknown id, one under another code and one no longer active get the same answer, so a
        // caller learns nothing about other codes' bindings.
        if (!target || target->codeId != own->codeId || target->status != EnterpriseStatus::kActive)
            return Envelope::fail(404, QStringLiteral("企业号下不存在该用户"));
        // This covers the caller as well: the caller's own binding is an OWNER one, so owners
        // cannot demote themselves.
        if (target->role == EnterpriseRole::kOwner) return Envelope::fail(403, QStringLiteral("管理员身份不可修改"));
    }
    if (!s.enterprise().setRoles(ids, role)) return serviceError();
    return Envelope::ok();
}

// Binding walks through its checks from cheap to costly: the text, the code, its availability, the
// caller's present binding, then free seats. Only a request that passes them all reaches bind().
void addBindingRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    http.route(path("/chat/enterprise-code/bind"), Method::Post, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        // Missing or unacceptable text becomes empty and gets the message that asks for a code.
        const QString text = AccountRest::text(*body, QStringLiteral("enterpriseCode"), 64).value_or(QString());
        if (text.isEmpty()) return Envelope::fail(400, QStringLiteral("请输入企业号"));
        if (!isEnterpriseCodeText(text)) return Envelope::fail(400, QStringLiteral("企业号为6位字母或数字"));
        const auto code = s.enterprise().codeByText(text);
        if (!code) return Envelope::fail(400, QStringLiteral("企业号不存在"));
        // Status and validity period are judged before the present binding, so re-entering one's
        // own code fails too once it has expired.
        const CodeAvailability availability = availabilityOf(*code, s.nowMs());
        if (!availability.available) return Envelope::fail(400, availability.reason);
        const auto current = s.enterprise().activeBindingOf(a.id);
        // Binding to the same code again succeeds without a change. This has to come before the
        // owner and seat checks, or an owner repeating the own code, or a member of a full code,
        // would be refused.
        if (current && current->codeId == code->id) return Envelope::ok(bindingJson(*current));
        // An owner who moved away would leave the old code without that owner, so the move is
        // refused.
        if (current && current->role == EnterpriseRole::kOwner)
            return Envelope::fail(403, QStringLiteral("企业号所有者不可直接更换，请先转让所有权"));
        // The new member is not counted yet, hence >=: with maxUserCount 5, four active bindings
        // let one more in and five do not.
        if (s.enterprise().activeCount(code->id) >= code->maxUserCount)
            return Envelope::fail(400, QStringLiteral("企业号人数已满"));
        // A newcomer always starts as MEMBER. bind() also retires the binding to the previous
        // code, if there was one.
        const auto binding = s.enterprise().bind(a.id, code->id, EnterpriseRole::kMember, s.nowMs());
        if (!binding) return serviceError();
        return Envelope::ok(bindingJson(*binding));
    }));

    http.route(path("/chat/enterprise-code/current"), Method::Get, signedIn(s, [&s](const QHttpServerRequest&, const Account& a) {
        return Envelope::ok(currentJson(s, a));
    }));
}

// The three kinds of access differ: any signed-in account may ask for the managers of its code,
// while the user list and the role changes need an active OWNER binding.
void addMemberRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    // Every member of a code may see who its owners and managers are (the
    // user search shows those to ordinary members).
    http.route(path("/chat/enterprise-code/current/managers"), Method::Get, signedIn(s, [&s](const QHttpServerRequest&, const Account& a) {
        QJsonArray list;
        // An account without a binding gets an empty list, not an error.
        if (const auto own = s.enterprise().activeBindingOf(a.id)) {
            for (const EnterpriseBinding& b : s.enterprise().managers(own->codeId)) list.append(invitedUserJson(s, b));
        }
        return Envelope::ok(list);
    }));

    // The list of bound users is the owner's.
    http.route(path("/chat/enterprise-code/current/users"), Method::Get, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        // The code comes from the caller's binding and never from the request, so an owner can
        // list only the own code's users.
        const auto own = s.enterprise().activeBindingOf(a.id);
        if (!own || own->role != EnterpriseRole::kOwner)
            return Envelope::fail(403, QStringLiteral("仅企业号所有者可以查看用户列表"));
        const auto page = pageValue(request, QStringLiteral("page"), 1, 1'000'000);
        const auto size = pageValue(request, QStringLiteral("size"), 10, kMaxPageSize);
        // A missing page or size has its default by now, so an empty optional means a malformed or
        // out-of-range value.
        if (!page || !size) return badRequest();
        QJsonArray list;
        // Pages count from 1: page 3 with size 10 skips 20 rows. At the limits, page 1,000,000 and
        // size 100, the offset is 99,999,900, which still fits the int cast below.
        const qint64 offset = static_cast<qint64>(*page - 1) * *size;
        // A page past the end skips the query and gives an empty list; the total is sent all the
        // same.
        if (offset < s.enterprise().activeCount(own->codeId)) {
            for (const EnterpriseBinding& b : s.enterprise().activeBindings(own->codeId, static_cast<int>(offset), *size))
                list.append(invitedUserJson(s, b));
        }
        return Envelope::ok(QJsonObject{{QStringLiteral("list"), list},
                                        {QStringLiteral("total"), s.enterprise().activeCount(own->codeId)}});
    }));

    http.route(path("/chat/enterprise-code/current/users/role"), Method::Put, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const QJsonValue idsValue = body->value(QStringLiteral("userIds"));
        const QJsonArray items = idsValue.toArray();
        // toArray() gives an empty array for other types, so the type is tested on the value
        // itself.
        if (!idsValue.isArray() || items.isEmpty() || items.size() > kMaxBatch) return badRequest();
        QList<qint64> ids;
        for (const QJsonValue item : items) {
            const auto id = bindingId(item);
            // One bad id refuses the whole batch; nothing has been written yet.
            if (!id) return badRequest();
            // Keeps the first of equal ids in order: 5, 5, 7 becomes 5, 7.
            if (!ids.contains(*id)) ids.append(*id);
        }
        return changeRoles(s, a, ids, AccountRest::text(*body, QStringLiteral("role"), 32).value_or(QString()));
    }));

    // Changes one user by the binding id in the path. The extra path argument does not fit the
    // handler shape signedIn wraps, so this handler authenticates by itself, before it looks at
    // body or id. It then shares changeRoles with the batch route, so both follow the same rules.
    http.route(path("/chat/enterprise-code/current/users/<arg>/role"), Method::Put,
               [&s](const QString& idText, const QHttpServerRequest& request) {
        const auto account = s.authenticate(request);
        if (!account) return Envelope::unauthorized();
        const auto body = AccountRest::body(request);
        // Wrapped as a JSON string so that the path text takes the text branch of bindingId.
        const auto id = bindingId(QJsonValue(idText));
        if (!body || !id) return badRequest();
        return changeRoles(s, *account, {*id}, AccountRest::text(*body, QStringLiteral("role"), 32).value_or(QString()));
    });
}
}  // namespace

// The handlers hold `service` by reference, so it must stay alive as long as they can be called.
void installEnterpriseRoutes(AccountService& service) {
    addBindingRoutes(service);
    addMemberRoutes(service);
}

}  // namespace velora::devserver
