// The control API's account side: seed enterprise codes and accounts, read
// SMS codes, publish notices, dump the state.
#include "devserver/core/chat_core.h"
#include "devserver/core/op_table.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/auth_crypto.h"
#include "devserver/server/auth_sessions.h"
#include "devserver/server/auth_sms_codes.h"
#include "devserver/server/control_guard.h"
#include "devserver/server/notice_store.h"
#include "devserver/server/server_clock.h"

#include <QHttpServer>
#include <QJsonArray>

namespace velora::devserver {

namespace {
using Method = QHttpServerRequest::Method;

constexpr int kMaxText = 256;
constexpr int kMaxNoticeContent = 256 * 1024;

QHttpServerResponse invalid(const QString& why) { return Envelope::fail(400, why); }

// Exact for whole numbers up to 2^53 (about 9.007e15), which is why the time limits below stop at
// 9e15; a larger id would be rounded in the reply.
double number(qint64 value) { return static_cast<double>(value); }

// An integer member within [min, max]; `fallback` when absent, none when malformed.
std::optional<qint64> integer(const QJsonObject& body, const QString& key, qint64 min, qint64 max, qint64 fallback) {
    // An absent member and an explicit JSON null both give the fallback, which is returned as it
    // is, without a check against min and max.
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) return fallback;
    const double d = value.toDouble();
    if (!value.isDouble() || d < static_cast<double>(min) || d > static_cast<double>(max) ||
        d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// An optional text member: "" when absent, none when not a text or too long.
std::optional<QString> optionalText(const QJsonObject& body, const QString& key, int maxLength) {
    // Keeps "not given" apart from "given but wrong": callers read an empty text as a request for
    // the default and a none as a reason to refuse the request.
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) return QString();
    return AccountRest::text(body, key, maxLength);
}

QJsonObject codeJson(AccountService& s, const EnterpriseCode& c) {
    // Availability is worked out at the moment of the call from the service's clock, and bindCount
    // is asked from the store, so two replies for the same code can differ although the code
    // itself was not changed.
    const CodeAvailability availability = availabilityOf(c, s.nowMs());
    return QJsonObject{{QStringLiteral("id"), number(c.id)},
                       {QStringLiteral("code"), c.code},
                       {QStringLiteral("name"), c.name},
                       {QStringLiteral("status"), c.status},
                       {QStringLiteral("startTimeMs"), number(c.startTimeMs)},
                       {QStringLiteral("expireTimeMs"), number(c.expireTimeMs)},
                       {QStringLiteral("maxUserCount"), c.maxUserCount},
                       {QStringLiteral("bindCount"), s.enterprise().activeCount(c.id)},
                       {QStringLiteral("available"), availability.available}};
}

// Reads the members first, then refuses in a fixed order (code, malformed fields, status), and
// writes only after the last check, so a refused request stores nothing.
QHttpServerResponse seedCode(AccountService& s, const QHttpServerRequest& request) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    EnterpriseCode c;
    // A missing, non-text or overlong code becomes an empty text here and is left to
    // isEnterpriseCodeText below, so these cases share one error message.
    c.code = AccountRest::text(*body, QStringLiteral("code"), 6).value_or(QString());
    const auto name = optionalText(*body, QStringLiteral("name"), kMaxText);
    const auto status = optionalText(*body, QStringLiteral("status"), 16);
    // Without the member a code admits 100 users. The upper bound of 1,000,000 also keeps the
    // later cast to int free of overflow.
    const auto maxUsers = integer(*body, QStringLiteral("maxUserCount"), 1, 1'000'000, 100);
    const auto start = integer(*body, QStringLiteral("startTimeMs"), 0, 9'000'000'000'000'000LL, 0);
    const auto expire = integer(*body, QStringLiteral("expireTimeMs"), 0, 9'000'000'000'000'000LL, 0);
    if (!isEnterpriseCodeText(c.code)) return invalid(QStringLiteral("code must be 6 letters or digits"));
    if (!name || !status || !maxUsers || !start || !expire) return invalid(QStringLiteral("invalid fields"));
    // An empty status is let through because it stands for kActive, which is filled in below.
    if (!status->isEmpty() && !EnterpriseStatus::isStatus(*status)) return invalid(QStringLiteral("invalid status"));
    c.name = *name;
    c.status = status->isEmpty() ? EnterpriseStatus::kActive : *status;
    c.maxUserCount = static_cast<int>(*maxUsers);
    c.startTimeMs = *start;
    c.expireTimeMs = *expire;
    c.createdAtMs = s.nowMs();
    // The local c never gets an id here, so the reply is built from the record that saveCode
    // returns.
    const auto saved = s.enterprise().saveCode(c);
    if (!saved) return AccountRest::serviceError();
    return Envelope::ok(codeJson(s, *saved));
}

// Binds the account with `role`; an OWNER takes the place of the code's
// earlier owner, who becomes a member.
std::optional<EnterpriseBinding> seedBinding(AccountService& s, qint64 accountId, const EnterpriseCode& code,
                                             const QString& role) {
    if (role == EnterpriseRole::kOwner) {
        // The demotion happens inside the condition: setRoles runs only for an owner other than
        // this account, and a failed write ends the function. With owner 7 and a non-owner manager
        // 8, seeding account 9 as owner turns 7 into a member and leaves 8 alone; seeding 7 again
        // as owner demotes nobody.
        for (const EnterpriseBinding& b : s.enterprise().managers(code.id)) {
            if (b.role == EnterpriseRole::kOwner && b.accountId != accountId &&
                !s.enterprise().setRoles({b.id}, EnterpriseRole::kMember))
                return std::nullopt;
        }
    }
    // The role is written once more to the binding that bind returned, so the outcome does not
    // depend on what role that binding carried before. An empty result stands for a failed write,
    // which the caller reports as a service error.
    const auto binding = s.enterprise().bind(accountId, code.id, role, s.nowMs());
    if (!binding || !s.enterprise().setRoles({binding->id}, role)) return std::nullopt;
    // Read again from the store, because the copy in binding was taken before setRoles and may
    // still show the earlier role.
    return s.enterprise().bindingById(binding->id);
}

// Creates the account for a phone number or, when the number is known, reuses it; then binds it to
// an enterprise code if one is given. For a known number only the password can change: username
// and nickname from the body are checked but not applied, and the reply shows the stored ones.
QHttpServerResponse seedAccount(AccountService& s, const QHttpServerRequest& request) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    const QString phone = AccountRest::text(*body, QStringLiteral("phone"), 32).value_or(QString());
    const auto password = optionalText(*body, QStringLiteral("password"), 64);
    const auto username = optionalText(*body, QStringLiteral("username"), 64);
    const auto nickname = optionalText(*body, QStringLiteral("nickname"), kMaxText);
    const auto codeText = optionalText(*body, QStringLiteral("enterpriseCode"), 64);
    const auto roleText = optionalText(*body, QStringLiteral("role"), 16);
    if (!isPhoneNumber(phone)) return invalid(QStringLiteral("phone must be 11 digits starting 13-19"));
    if (!password || !username || !nickname || !codeText || !roleText) return invalid(QStringLiteral("invalid fields"));
    // An empty password skips the strength check, since it means that none was given; for an
    // existing account it leaves the stored hash as it is.
    if (!password->isEmpty() && !isAcceptablePassword(*password))
        return invalid(QStringLiteral("password must have 8-32 characters with a letter and a digit"));
    const QString role = roleText->isEmpty() ? EnterpriseRole::kMember : *roleText;
    // The role is checked even when no enterprise code is given and it would not be used, so a
    // misspelt role is reported either way.
    if (!EnterpriseRole::isRole(role)) return invalid(QStringLiteral("invalid role"));
    std::optional<EnterpriseCode> code;
    // The code is resolved before any account is touched, so an unknown code cannot leave a new
    // account or a changed password behind. Text of the wrong form never reaches the lookup and
    // gets the same answer as a code that does not exist.
    if (!codeText->isEmpty()) {
        if (isEnterpriseCodeText(*codeText)) code = s.enterprise().codeByText(*codeText);
        if (!code) return invalid(QStringLiteral("unknown enterprise code"));
    }

    std::optional<Account> account = s.accounts().byPhone(phone);
    if (account) {
        if (!password->isEmpty()) {
            // An empty hash counts as a failure and is tested before the write, so it never
            // replaces a stored one.
            const QString hash = PasswordHash::make(*password);
            if (hash.isEmpty() || !s.accounts().setPasswordHash(account->id, hash)) return AccountRest::serviceError();
        }
    } else {
        // The result holds either the account or an error text; the text goes back to the caller
        // as a 400.
        auto created = s.createAccount(phone, *password, *username, *nickname, QStringLiteral("CONTROL"));
        if (const auto* error = std::get_if<QString>(&created)) return invalid(*error);
        account = std::get<Account>(created);
    }
    QJsonObject out{{QStringLiteral("accountId"), number(account->id)},
                    {QStringLiteral("imUserId"), account->chatUserId()},
                    {QStringLiteral("phone"), account->phone},
                    {QStringLiteral("username"), account->username},
                    {QStringLiteral("nickname"), account->nickname}};
    // Comes last because the binding needs the account's id. Without a code the reply has neither
    // bindingId nor role.
    if (code) {
        // The role in the reply is taken from the stored binding, not from the request.
        const auto binding = seedBinding(s, account->id, *code, role);
        if (!binding) return AccountRest::serviceError();
        out.insert(QStringLiteral("bindingId"), number(binding->id));
        out.insert(QStringLiteral("role"), binding->role);
    }
    return Envelope::ok(out);
}

QHttpServerResponse publishNotice(AccountService& s, const QHttpServerRequest& request) {
    const auto body = AccountRest::body(request);
    if (!body) return invalid(QStringLiteral("a JSON object is required"));
    Notice n;
    // The title is read with the strict reader and must not be empty, while content and the three
    // addresses may be left out and then become empty texts.
    const auto title = AccountRest::text(*body, QStringLiteral("title"), kMaxText);
    const auto content = optionalText(*body, QStringLiteral("content"), kMaxNoticeContent);
    const auto url = optionalText(*body, QStringLiteral("url"), 2048);
    const auto coverUrl = optionalText(*body, QStringLiteral("coverUrl"), 2048);
    const auto articleUrl = optionalText(*body, QStringLiteral("articleUrl"), 2048);
    // A caller may set a creation time of its own, for instance to seed older notices; without it
    // the service's current time is used.
    const auto createdAt = integer(*body, QStringLiteral("createdAt"), 0, 9'000'000'000'000'000LL, s.nowMs());
    const QJsonValue type = body->value(QStringLiteral("type"));
    const QJsonValue isTop = body->value(QStringLiteral("isTop"));
    if (!title || title->isEmpty() || !content || !url || !coverUrl || !articleUrl || !createdAt)
        return invalid(QStringLiteral("invalid fields"));
    // The two texts differ in one rule: the title has to fit the single-line form, the content may
    // run over many lines.
    if (!isDisplayText(*title, TextLines::One) || !isDisplayText(*content, TextLines::Many))
        return invalid(QStringLiteral("title and content must not hold control or text-direction characters"));
    if (!(type.isUndefined() || type.isNull() || (type.isDouble() && type.toDouble() == type.toInt()) ||
          (type.isString() && type.toString().size() <= 32)))
        return invalid(QStringLiteral("type must be an integer or a short text"));
    if (!(isTop.isUndefined() || isTop.isNull() || isTop.isBool())) return invalid(QStringLiteral("isTop must be a flag"));
    n.title = *title;
    n.content = *content;
    // The type keeps its JSON kind, so a text stays a text and a number stays a number; only a
    // missing or null type becomes 1.
    n.type = type.isUndefined() || type.isNull() ? QJsonValue(1) : type;
    n.createdAtMs = *createdAt;
    // toBool() gives false for a missing or null member, so a notice is not on top unless the
    // request says so.
    n.isTop = isTop.toBool();
    n.url = *url;
    n.coverUrl = *coverUrl;
    n.articleUrl = *articleUrl;
    const auto stored = s.notices().publish(n, s.nowMs());
    if (!stored) return AccountRest::serviceError();
    // The version is read after publish has returned, so that the reply reflects the store with
    // this notice in it.
    return Envelope::ok(QJsonObject{{QStringLiteral("notice"), stored->toJson()},
                                    {QStringLiteral("version"), number(s.notices().version())}});
}

// Everything a test or a demonstration may want to look at, secrets excepted
// (no password digests, no tokens, no codes).
QHttpServerResponse dumpState(AccountService& s) {
    QJsonArray accounts;
    for (const Account& a : s.accounts().all()) {
        // An account without an active binding still gets a bindingId member, holding null, so
        // readers can rely on the key being there.
        const auto binding = s.enterprise().activeBindingOf(a.id);
        accounts.append(QJsonObject{{QStringLiteral("accountId"), number(a.id)},
                                    {QStringLiteral("imUserId"), a.chatUserId()},
                                    {QStringLiteral("phone"), a.phone},
                                    {QStringLiteral("username"), a.username},
                                    {QStringLiteral("nickname"), a.nickname},
                                    {QStringLiteral("avatar"), a.avatar},
                                    {QStringLiteral("gender"), a.gender},
                                    {QStringLiteral("hasPassword"), a.hasPassword()},
                                    {QStringLiteral("registerSource"), a.registerSource},
                                    {QStringLiteral("online"), s.chat().isOnline(a.chatUserId())},
                                    {QStringLiteral("bindingId"), binding ? QJsonValue(number(binding->id)) : QJsonValue()}});
    }
    QJsonArray codes;
    // The enterprise code texts are part of this output; the codes left out of the dump are the
    // SMS ones.
    for (const EnterpriseCode& c : s.enterprise().allCodes()) codes.append(codeJson(s, c));
    QJsonArray bindings;
    for (const EnterpriseBinding& b : s.enterprise().allBindings()) {
        bindings.append(QJsonObject{{QStringLiteral("id"), number(b.id)},
                                    {QStringLiteral("enterpriseCodeId"), number(b.codeId)},
                                    {QStringLiteral("accountId"), number(b.accountId)},
                                    {QStringLiteral("role"), b.role},
                                    {QStringLiteral("status"), b.status},
                                    {QStringLiteral("bindTimeMs"), number(b.bindTimeMs)},
                                    {QStringLiteral("replacedTimeMs"), number(b.replacedTimeMs)}});
    }
    // nowMs is the service's time and clockOffsetMs the offset its clock carries; the live
    // sessions are counted against that same time rather than the machine's own.
    return Envelope::ok(QJsonObject{
        {QStringLiteral("nowMs"), number(s.nowMs())},
        {QStringLiteral("clockOffsetMs"), number(s.clock().offsetMs())},
        {QStringLiteral("accounts"), accounts},
        {QStringLiteral("enterpriseCodes"), codes},
        {QStringLiteral("bindings"), bindings},
        {QStringLiteral("noticeVersion"), number(s.notices().version())},
        {QStringLiteral("noticeCount"), static_cast<int>(s.notices().all().size())},
        {QStringLiteral("liveSessions"), s.sessions().liveCount(s.nowMs())},
    });
}
}  // namespace

// The handlers keep a reference to the service, so it must live for as long as the HTTP server can
// still call them. Each one is wrapped in controlGuarded; a route added here needs the same
// wrapping, or it would answer without that check.
void installAccountControlRoutes(AccountService& s) {
    QHttpServer& http = s.api().http();
    http.route(QStringLiteral("/control/enterprise-codes"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return seedCode(s, request); }));
    http.route(QStringLiteral("/control/accounts"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return seedAccount(s, request); }));
    http.route(QStringLiteral("/control/sms-code"), Method::Get, controlGuarded([&s](const QHttpServerRequest& request) {
        const QString phone = AccountRest::query(request, QStringLiteral("phone"));
        // A code that has been used is not filtered out here; the used flag and the expiry time go
        // into the reply so that the caller can judge.
        const auto latest = s.smsCodes().latest(phone, s.nowMs());
        if (!latest) return Envelope::fail(404, QStringLiteral("no code for this phone"));
        return Envelope::ok(QJsonObject{{QStringLiteral("phone"), phone},
                                        {QStringLiteral("code"), latest->code},
                                        {QStringLiteral("expiresAtMs"), number(latest->expiresAtMs)},
                                        {QStringLiteral("used"), latest->used}});
    }));
    http.route(QStringLiteral("/control/notices"), Method::Post,
               controlGuarded([&s](const QHttpServerRequest& request) { return publishNotice(s, request); }));
    http.route(QStringLiteral("/control/state"), Method::Get,
               controlGuarded([&s](const QHttpServerRequest&) { return dumpState(s); }));
}

}  // namespace velora::devserver
