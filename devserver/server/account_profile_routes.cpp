// The signed-in account's own profile, and the user search.
#include "devserver/core/profile_update.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/auth_sms_codes.h"

#include <QHttpServer>

namespace velora::devserver {

namespace {
using Method = QHttpServerRequest::Method;
using AccountRest::badRequest;
using AccountRest::path;
using AccountRest::serviceError;

// Counted in UTF-16 units on the text as sent. For body fields it applies before trimming, for the
// search keyword after it. The tighter rules for each field follow later.
constexpr int kMaxField = 256;

// The refusals here use envelope code 400 with a text meant for the user, while badRequest answers
// a body that cannot be read at all.
QHttpServerResponse refuse(const QString& msg) { return Envelope::fail(400, msg); }

// UserProfileResp. The client sets no limit on username changes and neither
// does the service.
QJsonObject profileJson(const Account& a) {
    // Ids go out as JSON numbers through double, which holds whole numbers exactly up to 2^53. The
    // two QJsonValue() members are sent as null rather than left out.
    return QJsonObject{
        {QStringLiteral("accountId"), static_cast<double>(a.id)},
        {QStringLiteral("phone"), a.phone},
        {QStringLiteral("phoneMasked"), maskPhone(a.phone)},
        {QStringLiteral("username"), a.username},
        {QStringLiteral("usernameUpdateCount"), a.usernameUpdates},
        {QStringLiteral("usernameMaxUpdateCount"), QJsonValue()},
        {QStringLiteral("usernameCanUpdate"), true},
        {QStringLiteral("usernameNextUpdateTime"), QJsonValue()},
        {QStringLiteral("nickname"), a.nickname},
        {QStringLiteral("avatar"), a.avatar},
        {QStringLiteral("gender"), a.gender},
    };
}

// The account as stored now, as the answer of an edit.
QHttpServerResponse currentProfile(AccountService& s, qint64 id) {
    // The handlers hold a copy of the account read before the edit, so answering from that copy
    // would send back the old value. The row is read again by id, which also picks up the username
    // counter raised inside the SQL.
    const auto account = s.accounts().byId(id);
    if (!account) return serviceError();
    return Envelope::ok(profileJson(*account));
}

void addReadRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    // The account passed in was loaded by signedIn for this same request, so it is current and
    // needs no second read.
    http.route(path("/customer/profile/current"), Method::Get, signedIn(s, [](const QHttpServerRequest&, const Account& a) {
        return Envelope::ok(profileJson(a));
    }));

    // One user by exact phone number or public account number: what anyone
    // who knows either may see (never the full phone number).
    http.route(path("/customer/user/search"), Method::Get, signedIn(s, [&s](const QHttpServerRequest& request, const Account&) {
        // Trimming comes first so that a keyword of blanks counts as empty.
        const QString keyword = AccountRest::query(request, QStringLiteral("keyword")).trimmed();
        if (keyword.isEmpty() || keyword.size() > kMaxField) return refuse(QStringLiteral("请输入手机号或用户名"));
        // The form of the keyword picks the column: 13812345678 is looked up as a phone number,
        // vl00001234 as a username. There is no partial match.
        const auto found = s.accounts().byPrincipal(keyword);
        if (!found) {
            // A miss is a successful answer with found set to false, so the client can tell it
            // from a failed request.
            return Envelope::ok(QJsonObject{{QStringLiteral("found"), false},
                                            {QStringLiteral("message"), QStringLiteral("未找到该用户")}});
        }
        return Envelope::ok(QJsonObject{
            {QStringLiteral("found"), true},
            {QStringLiteral("message"), QString()},
            {QStringLiteral("accountId"), static_cast<double>(found->id)},
            {QStringLiteral("imUserId"), found->chatUserId()},
            {QStringLiteral("username"), found->username},
            {QStringLiteral("nickname"), found->nickname},
            {QStringLiteral("avatar"), found->avatar},
            {QStringLiteral("phoneMasked"), maskPhone(found->phone)},
        });
    }));
}

void addEditRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    http.route(path("/customer/profile/nickname"), Method::Put, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        // A missing, non-text or over-long member becomes an empty text here and is then refused
        // by the rule for empty nicknames. Trimming before the check means the stored nickname is
        // exactly the text that was checked.
        const QString nickname = AccountRest::text(*body, QStringLiteral("nickname"), kMaxField).value_or(QString()).trimmed();
        if (const auto refusal = nicknameRefusal(nickname)) return refuse(*refusal);
        if (!s.accounts().setNickname(a.id, nickname)) return serviceError();
        return currentProfile(s, a.id);
    }));

    http.route(path("/customer/profile/username"), Method::Put, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const QString username = AccountRest::text(*body, QStringLiteral("username"), kMaxField).value_or(QString()).trimmed();
        if (!isAcceptableUsername(username))
            return refuse(QStringLiteral("Velora号需为4-20位，以字母开头，只能包含字母、数字和下划线"));
        // Returning before the write keeps an unchanged name from raising the update counter,
        // which setUsername increments on each successful call.
        if (username == a.username) return currentProfile(s, a.id);
        // A hit on the caller's own row is no conflict; another account's row is.
        if (const auto other = s.accounts().byUsername(username); other && other->id != a.id)
            return refuse(QStringLiteral("该Velora号已被使用"));
        // The lookup above and this write are separate statements, so the write can still fail.
        // Any failure gets the same answer as a name already in use.
        if (!s.accounts().setUsername(a.id, username)) return refuse(QStringLiteral("该Velora号已被使用"));
        // The chat profile carries the public account number too.
        ProfilePatch patch;
        patch.customInfo = QJsonObject{{QStringLiteral("UserName"), username}};
        // Runs after the account row has changed, so a refused name never reaches the chat
        // profile.
        updateProfile(s.chat(), a.chatUserId(), patch);
        return currentProfile(s, a.id);
    }));

    http.route(path("/customer/profile/gender"), Method::Put, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const QJsonValue value = body->value(QStringLiteral("gender"));
        const double gender = value.toDouble(-1);
        // The comparison is made on the double before the cast: 1.5 is refused here, whereas the
        // cast alone would turn it into 1. A number sent as text, such as "1", is refused by
        // isDouble.
        if (!value.isDouble() || (gender != 0 && gender != 1 && gender != 2)) return refuse(QStringLiteral("性别参数错误"));
        if (!s.accounts().setGender(a.id, static_cast<int>(gender))) return serviceError();
        return currentProfile(s, a.id);
    }));

    http.route(path("/customer/profile/phone"), Method::Put, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        // Unlike the nickname and username, the phone number is not trimmed, so surrounding blanks
        // fail the format rule.
        const QString phone = AccountRest::text(*body, QStringLiteral("phone"), kMaxField).value_or(QString());
        const QString captcha = AccountRest::text(*body, QStringLiteral("captcha"), kMaxField).value_or(QString());
        if (!isPhoneNumber(phone)) return refuse(QStringLiteral("手机号格式不正确"));
        if (phone == a.phone) return refuse(QStringLiteral("新手机号不能与当前手机号相同"));
        // The number's own checks come before the code is verified, so verify is not called for a
        // number that could not be taken anyway.
        if (s.accounts().byPhone(phone)) return refuse(QStringLiteral("该手机号已被其他账号使用"));
        if (captcha.isEmpty()) return refuse(QStringLiteral("请输入验证码"));
        // The code is checked against the new number, not the current one: it shows that the
        // caller can receive messages on the number the account is moving to.
        const SmsCodes::Check check = s.smsCodes().verify(phone, captcha, s.nowMs());
        if (check != SmsCodes::Check::Ok) return refuse(SmsCodes::refusalText(check));
        if (!s.accounts().setPhone(a.id, phone)) return refuse(QStringLiteral("该手机号已被其他账号使用"));
        return currentProfile(s, a.id);
    }));
}
}  // namespace

// The handlers keep a reference to the service, so it must outlive the routes installed here.
void installProfileRoutes(AccountService& service) {
    addReadRoutes(service);
    addEditRoutes(service);
}

}  // namespace velora::devserver
