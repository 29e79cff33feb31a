/*
 * Builds the account service and carries out the steps that span several stores: creating an
 * account, signing in and reading the enterprise state. The start method must succeed before the
 * store accessors are used, since it creates the objects they dereference. Afterwards a request's
 * token is resolved to an account id, authenticate loads the row, and the route handler receives
 * it. The stores share one database object, while chat profiles are written through the chat core.
 */
#include "devserver/server/account_service.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/user_store.h"
#include "devserver/server/account_db.h"
#include "devserver/server/account_rest.h"
#include "devserver/server/api_server.h"
#include "devserver/server/auth_crypto.h"
#include "devserver/server/auth_password_lock.h"
#include "devserver/server/auth_sessions.h"
#include "devserver/server/auth_sms_codes.h"
#include "devserver/server/notice_store.h"
#include "devserver/server/secure_random.h"
#include "devserver/server/server_clock.h"
#include "devserver/server/session_table.h"

#include <QJsonArray>

#include <cstring>

namespace velora::devserver {

AccountService::AccountService(ApiServer& api, ChatCore& chat, ServerClock& clock, SessionTable& controlTokens)
    : api_(api), chat_(chat), clock_(clock), controlTokens_(controlTokens) {}

// Defined here because the header only forward-declares several of the owned types, and unique_ptr
// needs the complete type to delete them.
AccountService::~AccountService() = default;

qint64 AccountService::nowMs() const { return clock_.nowMs(); }

std::optional<QString> AccountService::start(const QString& dataDir, const QString& demoPassword) {
    db_ = std::make_unique<AccountDb>();
    // The database opens before the stores that are built on it, and an error ends the start
    // before the API port is touched.
    if (auto error = db_->open(dataDir + QStringLiteral("/accounts.sqlite"))) return error;
    accounts_ = std::make_unique<AccountStore>(*db_);
    sessions_ = std::make_unique<AuthSessions>(*db_);
    sms_ = std::make_unique<SmsCodes>();
    passwordLock_ = std::make_unique<PasswordLock>();
    enterprise_ = std::make_unique<EnterpriseStore>(*db_);
    notices_ = std::make_unique<NoticeStore>(*db_);
    keys_ = std::make_unique<PasswordKeyPair>();
    // Checked before the validator and routes are installed, so a failed key pair leaves no
    // handler that would reach for it.
    if (!keys_->generate()) return QStringLiteral("cannot make the password key pair");

    // Real sessions first; the control API's test tokens stay valid beside them.
    api_.setTokenValidator([this](const QString& token) -> std::optional<QString> {
        // The account id travels as decimal text, which authenticate parses back into a number.
        if (const auto account = sessions_->accountFor(token, nowMs())) return QString::number(*account);
        return controlTokens_.accountFor(token);
    });

    installAuthRoutes(*this);
    installProfileRoutes(*this);
    installEnterpriseRoutes(*this);
    installNoticeRoutes(*this);
    installFriendRestRoutes(*this);
    installAccountControlRoutes(*this);
    installChatControlRoutes(*this);

    // An empty "seeded" setting marks a first start. Later starts only renew the notes about the
    // demo data.
    if (db_->setting(QStringLiteral("seeded")).isEmpty()) seedDemoData(demoPassword);
    else noteDemoData();
    return std::nullopt;
}

std::optional<Account> AccountService::authenticate(const QHttpServerRequest& request) const {
    const auto id = api_.authenticate(request);
    if (!id) return std::nullopt;
    bool ok = false;
    const qint64 accountId = id->toLongLong(&ok);
    // An id that is not a number counts as not signed in, as does a number without an account row
    // below.
    if (!ok) return std::nullopt;
    return accounts_->byId(accountId);
}

QString AccountService::freeUsername() const {
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QByteArray bytes = secureRandomBytes(4);
        // Guards the copy below, which reads exactly four bytes.
        if (bytes.size() != 4) return {};
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), 4);
        // Zero padding gives a fixed form of ten characters that also passes isAcceptableUsername.
        // For example 1234 becomes vl00001234, and 4294967295 leaves the remainder 94967295 and
        // becomes vl94967295.
        const QString candidate = QStringLiteral("vl%1").arg(value % 100'000'000u, 8, 10, QLatin1Char('0'));
        if (!accounts_->byUsername(candidate)) return candidate;
    }
    // Reached after 32 taken candidates. The empty text makes createAccount answer that the server
    // is busy.
    return {};
}

std::variant<Account, QString> AccountService::createAccount(const QString& phone, const QString& password,
                                                             const QString& username, const QString& nickname,
                                                             const QString& source) {
    if (!isPhoneNumber(phone)) return QStringLiteral("手机号格式不正确");
    if (accounts_->byPhone(phone)) return QStringLiteral("该手机号已注册");
    Account a;
    a.phone = phone;
    a.username = username.isEmpty() ? freeUsername() : username;
    if (a.username.isEmpty()) return QStringLiteral("服务器繁忙，请稍后重试");
    // Only a name given by the caller is checked here; a generated one was already tested for form
    // and use.
    if (!username.isEmpty() && (!isAcceptableUsername(username) || accounts_->byUsername(username)))
        return QStringLiteral("该Velora号不可用");
    if (const auto refusal = nickname.isEmpty() ? std::nullopt : nicknameRefusal(nickname)) return *refusal;
    // For 13812345678 the default nickname is 用户5678.
    a.nickname = nickname.isEmpty() ? QStringLiteral("用户") + phone.right(4) : nickname;
    if (!password.isEmpty()) {
        a.passwordHash = PasswordHash::make(password);
        // An empty hash is what an account without a password carries, so a failed hash must stop
        // here instead of being stored as one.
        if (a.passwordHash.isEmpty()) return QStringLiteral("服务器繁忙，请稍后重试");
    }
    a.registerSource = source;
    a.createdAtMs = nowMs();
    const auto stored = accounts_->insert(a);
    // The insert can fail even after the lookups above passed, so its result decides whether the
    // account exists.
    if (!stored) return QStringLiteral("该手机号已注册");
    UserRecord profile;
    // Taken from the stored row because the id is assigned by the insert; the local account has
    // none yet.
    profile.userID = stored->chatUserId();
    profile.nickName = stored->nickname;
    profile.faceUrl = stored->avatar;
    profile.customInfo = QJsonObject{{QStringLiteral("UserName"), stored->username}};
    UserStore(chat_).upsert(profile);
    return *stored;
}

AccountService::EnterpriseView AccountService::enterpriseOf(qint64 accountId) const {
    EnterpriseView view;
    view.binding = enterprise_->activeBindingOf(accountId);
    if (view.binding) view.code = enterprise_->codeById(view.binding->codeId);
    // Both parts are needed. A binding whose code cannot be found stays in the view but counts as
    // unbound, so callers should test bound rather than binding.
    view.bound = view.binding && view.code;
    if (!view.bound) {
        view.unavailableReason = QStringLiteral("企业号未绑定");
        return view;
    }
    const CodeAvailability availability = availabilityOf(*view.code, nowMs());
    view.available = availability.available;
    view.unavailableReason = availability.reason;
    return view;
}

std::optional<QJsonObject> AccountService::signIn(const Account& a) {
    const QString token = sessions_->create(a.id, nowMs());
    // Leaving here keeps the last login time unchanged when no token was made.
    if (token.isEmpty()) return std::nullopt;
    accounts_->touchLogin(a.id, nowMs());
    const EnterpriseView e = enterpriseOf(a.id);
    using AccountRest::textOrNull;
    return QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("expiresIn"), static_cast<double>(AuthSessions::kLifetimeSecs)},
        {QStringLiteral("accountId"), static_cast<double>(a.id)},
        {QStringLiteral("phone"), a.phone},
        {QStringLiteral("username"), a.username},
        {QStringLiteral("nickname"), a.nickname},
        {QStringLiteral("registerSource"), a.registerSource},
        {QStringLiteral("enterpriseBindingId"), e.binding ? QJsonValue(static_cast<double>(e.binding->id)) : QJsonValue()},
        {QStringLiteral("enterpriseCodeId"), e.code ? QJsonValue(static_cast<double>(e.code->id)) : QJsonValue()},
        {QStringLiteral("enterpriseRole"), e.binding ? QJsonValue(e.binding->role) : QJsonValue()},
        {QStringLiteral("enterpriseUserStatus"), e.binding ? QJsonValue(e.binding->status) : QJsonValue()},
        {QStringLiteral("enterpriseBound"), e.bound},
        {QStringLiteral("enterpriseAvailable"), e.available},
        {QStringLiteral("enterpriseUnavailableReason"), textOrNull(e.unavailableReason)},
        {QStringLiteral("permissions"), QJsonArray()},
    };
}

}  // namespace velora::devserver
