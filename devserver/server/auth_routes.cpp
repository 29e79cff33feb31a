// Sign-in, registration, passwords, sessions and the chat user signature.
#include "devserver/core/chat_core.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/auth_crypto.h"
#include "devserver/server/auth_password_lock.h"
#include "devserver/server/auth_sessions.h"
#include "devserver/server/auth_sms_codes.h"
#include "devserver/server/server_clock.h"

#include <QHttpServer>
#include <QJsonArray>

namespace velora::devserver {

namespace {
using Method = QHttpServerRequest::Method;
using AccountRest::badRequest;
using AccountRest::path;
using AccountRest::serviceError;

// Longest principal the account check takes, and the limit handed to AccountRest::text for the
// plain fields.
constexpr int kMaxField = 256;
// The same figure as the limit inside PasswordKeyPair::decrypt, declared separately; to admit
// longer ciphertexts both must grow.
constexpr int kMaxCipher = 1024;

// For refusals the user can act on. Cases a client may need to tell apart use their own codes: 429
// for too many SMS requests, 409 for a password already set, 403 for no chat access.
QHttpServerResponse refuse(const QString& msg) { return Envelope::fail(400, msg); }

// The common last step of password sign-in, SMS sign-in and registration. It checks no credentials
// itself, so call it only after they have passed.
QHttpServerResponse signedInAnswer(AccountService& s, const Account& account) {
    const auto answer = s.signIn(account);
    if (!answer) return serviceError();
    return Envelope::ok(*answer);
}

// The phone's SMS code check; an empty text when it passed (and is used up).
QString checkCode(AccountService& s, const QString& phone, const QString& code) {
    // Because a pass consumes the code, the routes call this after their other input checks; a
    // refusal there leaves the same code good for another try.
    const SmsCodes::Check check = s.smsCodes().verify(phone, code, s.nowMs());
    return check == SmsCodes::Check::Ok ? QString() : SmsCodes::refusalText(check);
}

// The password check of a sign-in under the account's lock; an empty text
// when it passed. The texts are the ones the client's sign-in form shows.
QString checkPassword(AccountService& s, const Account& account, const QString& password) {
    PasswordLock& lock = s.passwordLock();
    // Asked before the password is looked at, so even the right one is refused during a lock. The
    // call also clears a lock that has run out, which lets recordWrong below start from zero. The
    // added 1 covers the part minute lost in the division: 30,000 ms left reads as 1 minute,
    // 61,000 ms as 2.
    if (const qint64 lockedMs = lock.lockedForMs(account.id, s.nowMs()); lockedMs > 0)
        return QStringLiteral("账号已锁定，请%1分钟后再试").arg(lockedMs / 60'000 + 1);
    if (PasswordHash::verify(password, account.passwordHash)) {
        // Only wrong passwords in a row count, so a correct one clears the earlier ones.
        lock.reset(account.id);
        return {};
    }
    // The first wrong password reports 4 tries left. The fifth returns 0 and sets the lock, and
    // the text then names its full length, 300,000 / 60,000 = 5 minutes.
    const int triesLeft = lock.recordWrong(account.id, s.nowMs());
    if (triesLeft == 0) return QStringLiteral("密码错误次数过多，账号已锁定%1分钟").arg(PasswordLock::kLockMs / 60'000);
    return QStringLiteral("密码错误，还剩%1次尝试机会").arg(triesLeft);
}

// Routes that work without a session. The handlers here and in the other groups hold the service
// by reference, so it must outlive the HTTP server's use of them.
void addPublicRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    // Clients need this key before they can send a password: the sign-in, reset, set and change
    // routes take passwords only in encrypted form.
    http.route(path("/auth/public-key"), Method::Get, [&s](const QHttpServerRequest&) {
        return Envelope::ok(QJsonObject{{QStringLiteral("publicKey"), s.passwordKeys().publicKeyPem()}});
    });

    // An unknown account is still a successful answer: the flag is false and the message holds the
    // text to show. Only an empty or overlong principal is refused.
    http.route(path("/customer/auth/app/account/check"), Method::Get, [&s](const QHttpServerRequest& request) {
        const QString principal = AccountRest::query(request, QStringLiteral("principal")).trimmed();
        if (principal.isEmpty() || principal.size() > kMaxField) return refuse(QStringLiteral("请输入手机号或Velora号"));
        const bool exists = s.accounts().byPrincipal(principal).has_value();
        return Envelope::ok(QJsonObject{{QStringLiteral("appAccountExists"), exists},
                                        {QStringLiteral("message"), exists ? QString() : QStringLiteral("该账号不存在")}});
    });

    http.route(path("/app/user/exists/<arg>"), Method::Get, [&s](const QString& phone, const QHttpServerRequest&) {
        // A malformed number answers false without a lookup, not an error.
        return Envelope::ok(isPhoneNumber(phone) && s.accounts().byPhone(phone).has_value());
    });

    http.route(path("/captcha/sms"), Method::Get, [&s](const QHttpServerRequest& request) {
        const QString phone = AccountRest::query(request, QStringLiteral("phone"));
        if (!isPhoneNumber(phone)) return refuse(QStringLiteral("手机号格式不正确"));
        // Success carries no data, so the code itself is not in the answer. Failed leaves the
        // switch and ends in the service error below it.
        switch (s.smsCodes().issue(phone, s.nowMs())) {
        case SmsCodes::Issue::Issued: return Envelope::ok();
        case SmsCodes::Issue::TooSoon: return Envelope::fail(429, QStringLiteral("验证码发送过于频繁，请稍后再试"));
        case SmsCodes::Issue::Failed: break;
        }
        return serviceError();
    });
}

// Password sign-in, SMS sign-in and registration end in signedInAnswer; the password reset only
// stores the new hash and answers without signing in.
void addSignInRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    http.route(path("/customer/auth/app/login/password"), Method::Post, [&s](const QHttpServerRequest& request) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        // A field that AccountRest::text does not yield becomes an empty text, so one emptiness
        // test covers it along with a blank principal.
        const QString principal = AccountRest::text(*body, QStringLiteral("principal"), kMaxField).value_or(QString()).trimmed();
        const auto cipher = AccountRest::text(*body, QStringLiteral("password"), kMaxCipher);
        if (principal.isEmpty() || !cipher || cipher->isEmpty()) return refuse(QStringLiteral("请输入账号和密码"));
        const auto account = s.accounts().byPrincipal(principal);
        if (!account) return refuse(QStringLiteral("该账号不存在"));
        // Decrypted before the lock is involved, so a text encrypted with an outdated key, for
        // example after a server restart, is not counted as a wrong password.
        const auto password = s.passwordKeys().decrypt(*cipher);
        if (!password) return refuse(QStringLiteral("密码解密失败，请重试"));
        // Without this test, verify() would fail on the empty stored form and the attempt would
        // count toward a lock.
        if (!account->hasPassword()) return refuse(QStringLiteral("该账号未设置密码，请使用验证码登录"));
        if (const QString refusal = checkPassword(s, *account, *password); !refusal.isEmpty()) return refuse(refusal);
        return signedInAnswer(s, *account);
    });

    http.route(path("/customer/auth/app/login/sms"), Method::Post, [&s](const QHttpServerRequest& request) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const QString phone = AccountRest::text(*body, QStringLiteral("phone"), kMaxField).value_or(QString());
        const QString captcha = AccountRest::text(*body, QStringLiteral("captcha"), kMaxField).value_or(QString());
        if (!isPhoneNumber(phone)) return refuse(QStringLiteral("手机号格式不正确"));
        if (captcha.isEmpty()) return refuse(QStringLiteral("请输入验证码"));
        // The account is looked up before the code is checked, so an unregistered phone does not
        // use up its code.
        const auto account = s.accounts().byPhone(phone);
        if (!account) return refuse(QStringLiteral("该账号不存在"));
        if (const QString refusal = checkCode(s, phone, captcha); !refusal.isEmpty()) return refuse(refusal);
        return signedInAnswer(s, *account);
    });

    http.route(path("/customer/auth/app/register"), Method::Post, [&s](const QHttpServerRequest& request) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const QString phone = AccountRest::text(*body, QStringLiteral("phone"), kMaxField).value_or(QString());
        const QString captcha = AccountRest::text(*body, QStringLiteral("captcha"), kMaxField).value_or(QString());
        const QString codeText = AccountRest::text(*body, QStringLiteral("enterpriseCode"), kMaxField).value_or(QString());
        if (!isPhoneNumber(phone)) return refuse(QStringLiteral("手机号格式不正确"));
        // Tested before the SMS code, so a phone that already has an account can still use that
        // code to sign in.
        if (s.accounts().byPhone(phone)) return refuse(QStringLiteral("该手机号已注册"));
        if (captcha.isEmpty()) return refuse(QStringLiteral("请输入验证码"));
        // The enterprise code is checked before the SMS code is used up, so a
        // mistyped enterprise code can be corrected with the same SMS code.
        if (codeText.isEmpty()) return refuse(QStringLiteral("请输入企业号"));
        if (!isEnterpriseCodeText(codeText)) return refuse(QStringLiteral("企业号为6位字母或数字"));
        // The enterprise checks go from cheap to specific: the form of the text, then whether the
        // code exists, whether it is available at the server's current time, and whether it has
        // room.
        const auto code = s.enterprise().codeByText(codeText);
        if (!code) return refuse(QStringLiteral("企业号不存在"));
        const CodeAvailability availability = availabilityOf(*code, s.nowMs());
        if (!availability.available) return refuse(availability.reason);
        // The limit is inclusive: with a maximum of 50, the 50th member is accepted at a count of
        // 49 and the next is refused at 50.
        if (s.enterprise().activeCount(code->id) >= code->maxUserCount) return refuse(QStringLiteral("企业号人数已满"));
        // The last check before anything is written, so the code is consumed only when the
        // enterprise code has been accepted.
        if (const QString refusal = checkCode(s, phone, captcha); !refusal.isEmpty()) return refuse(refusal);

        auto created = s.createAccount(phone, {}, {}, {}, QStringLiteral("APP"));
        // createAccount answers either an error text or the account. The text must be ruled out
        // first, since std::get throws when the variant holds the other type.
        if (const auto* error = std::get_if<QString>(&created)) return refuse(*error);
        const Account account = std::get<Account>(created);
        // The binding needs the id that the insert assigned, so it can only follow the creation.
        if (!s.enterprise().bind(account.id, code->id, EnterpriseRole::kMember, s.nowMs())) return serviceError();
        return signedInAnswer(s, account);
    });

    // The SMS code stands in for the old password here, so the route needs no session and also
    // serves accounts that never had a password.
    http.route(path("/customer/auth/password/reset"), Method::Post, [&s](const QHttpServerRequest& request) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const QString phone = AccountRest::text(*body, QStringLiteral("phone"), kMaxField).value_or(QString());
        const QString captcha = AccountRest::text(*body, QStringLiteral("captcha"), kMaxField).value_or(QString());
        const QString cipher = AccountRest::text(*body, QStringLiteral("password"), kMaxCipher).value_or(QString());
        if (!isPhoneNumber(phone)) return refuse(QStringLiteral("手机号格式不正确"));
        const auto account = s.accounts().byPhone(phone);
        if (!account) return refuse(QStringLiteral("该手机号未注册"));
        if (captcha.isEmpty()) return refuse(QStringLiteral("请输入验证码"));
        // A missing password field arrives as an empty text, which decrypt() answers with none, so
        // it gets the decryption refusal.
        const auto password = s.passwordKeys().decrypt(cipher);
        if (!password) return refuse(QStringLiteral("密码解密失败，请重试"));
        // Checked before the SMS code, so a password that breaks the rule can be corrected and
        // sent again with the same code.
        if (!isAcceptablePassword(*password)) return refuse(QStringLiteral("密码需为8-32位，且包含字母和数字"));
        if (const QString refusal = checkCode(s, phone, captcha); !refusal.isEmpty()) return refuse(refusal);
        const QString hash = PasswordHash::make(*password);
        // An empty hash must not reach the store, where it would turn the account into one without
        // a password.
        if (hash.isEmpty() || !s.accounts().setPasswordHash(account->id, hash)) return serviceError();
        return Envelope::ok();
    });
}

// These handlers are wrapped in signedIn, which supplies the account they work on, so they take no
// account id from the request.
void addSessionRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    http.route(path("/customer/auth/logout"), Method::Post, signedIn(s, [&s](const QHttpServerRequest& request, const Account&) {
        // Removes the session of the token this request carried; the account itself is not
        // consulted.
        s.sessions().remove(AccountRest::bearerToken(request));
        return Envelope::ok();
    }));

    // Built from the account passed in, with no further lookup, so the handler captures nothing.
    // The id goes out as a double, the number type of JSON, which is exact up to 2^53. The stored
    // hash stays out of the answer; only hasPassword tells whether there is one. The email,
    // channel, portal, app and status values are fixed.
    http.route(path("/customer/auth/current"), Method::Get, signedIn(s, [](const QHttpServerRequest&, const Account& a) {
        return Envelope::ok(QJsonObject{
            {QStringLiteral("accountId"), static_cast<double>(a.id)},
            {QStringLiteral("phone"), a.phone},
            {QStringLiteral("username"), a.username},
            {QStringLiteral("nickname"), a.nickname},
            {QStringLiteral("email"), QJsonValue()},
            {QStringLiteral("hasPassword"), a.hasPassword()},
            {QStringLiteral("registerSource"), a.registerSource},
            {QStringLiteral("accessChannels"), QJsonArray{QStringLiteral("APP")}},
            {QStringLiteral("portalEnabled"), false},
            {QStringLiteral("appEnabled"), true},
            {QStringLiteral("status"), 1},
            {QStringLiteral("lastLoginTime"), AccountRest::timeText(a.lastLoginAtMs)},
            {QStringLiteral("createTime"), AccountRest::timeText(a.createdAtMs)},
        });
    }));

    // The chat service's signature for the account's chat user, only while
    // the account may use the service (bound to an available enterprise code).
    http.route(path("/chat/user-sig"), Method::Post, signedIn(s, [&s](const QHttpServerRequest&, const Account& a) {
        // Looked up anew for each request, so an enterprise code that has become unavailable stops
        // new signatures even while the session lasts.
        const AccountService::EnterpriseView e = s.enterpriseOf(a.id);
        if (!e.available) return Envelope::fail(403, e.unavailableReason);
        // The expiry follows the server clock, so its offset moves it too.
        const qint64 validSecs = AccountService::kUserSigLifetimeSecs + s.clock().offsetMs() / 1000;
        // The validity is given in seconds while the offset is kept in milliseconds: an offset of
        // 90,000 adds 90 seconds, and one of 1,500 adds 1 because the division drops the rest.
        const QString sig = s.chat().issueUserSig(a.chatUserId(), validSecs);
        if (sig.isEmpty()) return serviceError();
        // The user id and app id go out as text, the account id as a number. The expiry is a point
        // in time in milliseconds, hence the lifetime times 1000 added to s.nowMs().
        return Envelope::ok(QJsonObject{
            {QStringLiteral("accountId"), static_cast<double>(a.id)},
            {QStringLiteral("sdkAppId"), QString::number(s.chat().config().appID)},
            {QStringLiteral("imUserId"), a.chatUserId()},
            {QStringLiteral("userSig"), sig},
            {QStringLiteral("expireTime"), AccountRest::timeText(s.nowMs() + AccountService::kUserSigLifetimeSecs * 1000)},
            {QStringLiteral("permissions"), QJsonArray()},
        });
    }));
}

// Setting a first password and changing an existing one are separate routes, divided by
// hasPassword(): the first refuses accounts that have one, the second those that do not.
void addPasswordRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();

    http.route(path("/customer/auth/password"), Method::Post, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        // Replacing a password needs the old one (the change route).
        if (a.hasPassword()) return Envelope::fail(409, QStringLiteral("已设置密码，请通过原密码修改"));
        // A missing field becomes an empty text and fails decryption, so it needs no test of its
        // own.
        const auto password = s.passwordKeys().decrypt(AccountRest::text(*body, QStringLiteral("password"), kMaxCipher).value_or(QString()));
        if (!password) return refuse(QStringLiteral("密码解密失败，请重试"));
        if (!isAcceptablePassword(*password)) return refuse(QStringLiteral("密码需为8-32位，且包含字母和数字"));
        const QString hash = PasswordHash::make(*password);
        // The hash is made from the decrypted text with a new salt, so two accounts with the same
        // password store different texts.
        if (hash.isEmpty() || !s.accounts().setPasswordHash(a.id, hash)) return serviceError();
        return Envelope::ok();
    }));

    http.route(path("/customer/auth/password/change"), Method::Post, signedIn(s, [&s](const QHttpServerRequest& request, const Account& a) {
        const auto body = AccountRest::body(request);
        if (!body) return badRequest();
        const auto oldPassword = s.passwordKeys().decrypt(AccountRest::text(*body, QStringLiteral("oldPassword"), kMaxCipher).value_or(QString()));
        const auto newPassword = s.passwordKeys().decrypt(AccountRest::text(*body, QStringLiteral("newPassword"), kMaxCipher).value_or(QString()));
        // Both texts must decrypt before either is judged, so a stale key is reported as such and
        // not as a wrong old password.
        if (!oldPassword || !newPassword) return refuse(QStringLiteral("密码解密失败，请重试"));
        // An account without a password gets the same refusal as a wrong old one; it has to use
        // the set route instead.
        if (!a.hasPassword() || !PasswordHash::verify(*oldPassword, a.passwordHash)) return refuse(QStringLiteral("原密码错误"));
        if (!isAcceptablePassword(*newPassword)) return refuse(QStringLiteral("密码需为8-32位，且包含字母和数字"));
        // The decrypted texts are compared because the ciphertexts cannot tell: PKCS#1 v1.5
        // encryption pads with random bytes, so the same password encrypts differently each time.
        if (*newPassword == *oldPassword) return refuse(QStringLiteral("新旧密码不能相同"));
        const QString hash = PasswordHash::make(*newPassword);
        if (hash.isEmpty() || !s.accounts().setPasswordHash(a.id, hash)) return serviceError();
        return Envelope::ok();
    }));
}
}  // namespace

// Registers the four groups on the service's HTTP server. No two of them share a path, so their
// order is free.
void installAuthRoutes(AccountService& service) {
    addPublicRoutes(service);
    addSignInRoutes(service);
    addSessionRoutes(service);
    addPasswordRoutes(service);
}

}  // namespace velora::devserver
