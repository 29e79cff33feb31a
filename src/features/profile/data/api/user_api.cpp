/*
 * Turns account, profile and enterprise-code calls into REST requests and their replies into typed
 * outcomes. Each method builds what it has to send, awaits the client and hands the result to a
 * helper: decode for records, done where only success matters, raw for JSON passed on as it came;
 * checkUserExists tests its boolean itself. A failed request keeps the client's error, while a
 * successful one with an unusable payload becomes a Type error. No token is kept here, so the
 * caller has to carry it from a login to the calls that take one.
 */
#include "features/profile/data/api/user_api.h"

#include "core/network/api_endpoints.h"
#include "core/network/dio_request.h"
#include "platform/logging/log_util.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velora {

namespace {

// `what` names the operation and not the field at fault: for "checkAccount" the message simply
// ends in that word. It is read as Latin-1, so keep it plain ASCII.
ApiError decodeError(const char* what) {
    ApiError e;
    e.kind = ApiError::Kind::Type;
    e.message = QStringLiteral("响应数据格式错误: %1").arg(QLatin1String(what));
    return e;
}

// T needs a static fromJson that returns an optional, empty when the payload cannot be used.
template <typename T>
ApiOutcome<T> decode(const ApiResult& r, const char* what) {
    // Tested before parsing, otherwise a failed request would lose its own error and show up as a
    // format error.
    if (!r.ok()) return ApiOutcome<T>{std::nullopt, r.error};
    auto v = T::fromJson(r.data);
    if (!v) return ApiOutcome<T>{std::nullopt, decodeError(what)};
    return ApiOutcome<T>{std::move(v), std::nullopt};
}

// Success gives true and drops the reply's data; a failure is an empty value with the error, never
// false. Callers therefore have to test the outcome, not the boolean.
ApiOutcome<bool> done(const ApiResult& r) {
    if (!r.ok()) return ApiOutcome<bool>{std::nullopt, r.error};
    return ApiOutcome<bool>{true, std::nullopt};
}

// The payload's shape is not checked, so the caller must find out whether it is an object, an
// array or something else before reading it.
ApiOutcome<QJsonValue> raw(const ApiResult& r) {
    if (!r.ok()) return ApiOutcome<QJsonValue>{std::nullopt, r.error};
    return ApiOutcome<QJsonValue>{r.data, std::nullopt};
}

QueryParams query(const QString& key, const QString& value) {
    QueryParams q;
    q.append(qMakePair(key, value));
    return q;
}

// The "Bearer " prefix is added here, so the token must come without it: "abc" gives the header
// value "Bearer abc".
DioRequest::HeaderList bearer(const QString& token) {
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
}

}  // namespace

// The pointer is borrowed and not freed here, so a client passed in must outlive this object.
UserApi::UserApi(DioRequest* client) : client_(client ? client : &DioRequest::instance()) {}

QString UserApi::maskedPhone(const QString& phone) {
    // Below seven characters the first three and the last four would overlap and repeat digits, so
    // nothing of the number is shown.
    if (phone.size() < 7) return QStringLiteral("***");
    // Four stars are put in whatever the length: 12345678901 becomes 123****8901.
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

QCoro::Task<ApiOutcome<PublicKeyResp>> UserApi::publicKey() {
    const ApiResult r = co_await client_->get(QStringLiteral("/auth/public-key"));
    co_return decode<PublicKeyResp>(r, "publicKey");
}

// The coroutines here take strings and lists by value: the copy lives in the coroutine frame,
// while a reference could dangle once the call is suspended in co_await.
QCoro::Task<ApiOutcome<AccountCheckResp>> UserApi::checkAccount(QString principal) {
    const QueryParams q = query(QStringLiteral("principal"), principal);
    const ApiResult r = co_await client_->get(QStringLiteral("/customer/auth/app/account/check"), q);
    co_return decode<AccountCheckResp>(r, "checkAccount");
}

// The reply is a bare boolean rather than an object, so decode does not fit. False is a real
// answer here, unlike the empty value of a failure.
QCoro::Task<ApiOutcome<bool>> UserApi::checkUserExists(QString phone) {
    const ApiResult r =
        co_await client_->get(QStringLiteral("/app/user/exists/") + APIEndpoints::pathSegment(phone));
    if (!r.ok()) co_return ApiOutcome<bool>{std::nullopt, r.error};
    // toBool() turns a non-boolean into false, so without this test a null or the string "true"
    // would pass as a user who does not exist.
    if (!r.data.isBool()) co_return ApiOutcome<bool>{std::nullopt, decodeError("checkUserExists")};
    co_return ApiOutcome<bool>{r.data.toBool(), std::nullopt};
}

QCoro::Task<ApiOutcome<bool>> UserApi::sendSmsCaptcha(QString phone) {
    const QueryParams q = query(QStringLiteral("phone"), phone);
    const ApiResult r = co_await client_->get(QStringLiteral("/captcha/sms"), q);
    co_return done(r);
}

QCoro::Task<ApiOutcome<CustomerRegisterResp>> UserApi::loginByPassword(QString principal, QString encryptedPassword) {
    const QJsonObject body{{QStringLiteral("principal"), principal}, {QStringLiteral("password"), encryptedPassword}};
    const ApiResult r = co_await client_->post(QStringLiteral("/customer/auth/app/login/password"), body);
    co_return decode<CustomerRegisterResp>(r, "loginByPassword");
}

QCoro::Task<ApiOutcome<CustomerRegisterResp>> UserApi::loginBySms(QString phone, QString captcha) {
    const QJsonObject body{{QStringLiteral("phone"), phone}, {QStringLiteral("captcha"), captcha}};
    const ApiResult r = co_await client_->post(QStringLiteral("/customer/auth/app/login/sms"), body);
    co_return decode<CustomerRegisterResp>(r, "loginBySms");
}

QCoro::Task<ApiOutcome<CustomerRegisterResp>> UserApi::registerAccount(QString phone, QString captcha,
                                                                       QString enterpriseCode) {
    const QString path = QStringLiteral("/customer/auth/app/register");
    // The phone is masked and the captcha left out of the log. The three-argument arg()
    // substitutes in one pass, so a "%1" inside the enterprise code is not taken for a
    // placeholder.
    Log::i(QStringLiteral("register 请求: %1 phone=%2 enterpriseCode=%3")
               .arg(path, maskedPhone(phone), enterpriseCode));
    const QJsonObject body{{QStringLiteral("phone"), phone},
                           {QStringLiteral("captcha"), captcha},
                           {QStringLiteral("enterpriseCode"), enterpriseCode}};
    const ApiResult r = co_await client_->post(path, body);
    auto out = decode<CustomerRegisterResp>(r, "register");
    // An accountId of 0 in this log line can mean that the reply carried none. The failure branch
    // covers both a failed request and an unusable payload.
    if (out.ok())
        Log::i(QStringLiteral("register 响应成功: accountId=%1").arg(out.value->accountId.value_or(0)));
    else
        Log::w(QStringLiteral("register 响应失败: ") + out.error->message);
    co_return out;
}

// The phone and captcha stand in for the old password here, whereas changePassword sends the old
// one and setPassword sends only the new one.
QCoro::Task<ApiOutcome<bool>> UserApi::resetPassword(QString phone, QString captcha, QString encryptedPassword) {
    const QJsonObject body{{QStringLiteral("phone"), phone},
                           {QStringLiteral("captcha"), captcha},
                           {QStringLiteral("password"), encryptedPassword}};
    const ApiResult r = co_await client_->post(QStringLiteral("/customer/auth/password/reset"), body);
    co_return done(r);
}

QCoro::Task<ApiOutcome<UserSigResp>> UserApi::getUserSig(QString token) {
    const DioRequest::HeaderList headers = bearer(token);
    // There is nothing to send; the undefined value only fills the body's place so that the
    // headers can follow it.
    const ApiResult r =
        co_await client_->post(QStringLiteral("/chat/user-sig"), QJsonValue(QJsonValue::Undefined), headers);
    co_return decode<UserSigResp>(r, "getUserSig");
}

QCoro::Task<ApiOutcome<EnterpriseBindResp>> UserApi::bindEnterpriseCode(QString enterpriseCode, QString token) {
    const QJsonObject body{{QStringLiteral("enterpriseCode"), enterpriseCode}};
    const DioRequest::HeaderList headers = bearer(token);
    const ApiResult r = co_await client_->post(QStringLiteral("/chat/enterprise-code/bind"), body, headers);
    co_return decode<EnterpriseBindResp>(r, "bindEnterpriseCode");
}

// Same endpoint, body and record as bindEnterpriseCode, but no Authorization header is passed, so
// this call depends on what the client sends by itself.
QCoro::Task<ApiOutcome<EnterpriseBindResp>> UserApi::updateInviteCode(QString enterpriseCode) {
    const QJsonObject body{{QStringLiteral("enterpriseCode"), enterpriseCode}};
    const ApiResult r = co_await client_->post(QStringLiteral("/chat/enterprise-code/bind"), body);
    co_return decode<EnterpriseBindResp>(r, "updateInviteCode");
}

QCoro::Task<ApiOutcome<bool>> UserApi::logoutApi() {
    const ApiResult r = co_await client_->post(QStringLiteral("/customer/auth/logout"));
    co_return done(r);
}

QCoro::Task<ApiOutcome<CustomerCurrentResp>> UserApi::getCustomerCurrent() {
    const ApiResult r = co_await client_->get(QStringLiteral("/customer/auth/current"));
    co_return decode<CustomerCurrentResp>(r, "getCustomerCurrent");
}

QCoro::Task<ApiOutcome<UserProfileResp>> UserApi::getCustomerProfileCurrent() {
    const ApiResult r = co_await client_->get(QStringLiteral("/customer/profile/current"));
    co_return decode<UserProfileResp>(r, "getCustomerProfileCurrent");
}

QCoro::Task<ApiOutcome<UserProfileResp>> UserApi::updateNickname(QString nickname) {
    const QJsonObject body{{QStringLiteral("nickname"), nickname}};
    const ApiResult r = co_await client_->put(QStringLiteral("/customer/profile/nickname"), body);
    co_return decode<UserProfileResp>(r, "updateNickname");
}

// Like the other profile updates, it returns the profile decoded from the reply, so the caller can
// take the server's values instead of assuming that its own were stored.
QCoro::Task<ApiOutcome<UserProfileResp>> UserApi::updateUsername(QString username) {
    const QJsonObject body{{QStringLiteral("username"), username}};
    const ApiResult r = co_await client_->put(QStringLiteral("/customer/profile/username"), body);
    co_return decode<UserProfileResp>(r, "updateUsername");
}

QCoro::Task<ApiOutcome<UserProfileResp>> UserApi::updateGender(int gender) {
    const QJsonObject body{{QStringLiteral("gender"), gender}};
    const ApiResult r = co_await client_->put(QStringLiteral("/customer/profile/gender"), body);
    co_return decode<UserProfileResp>(r, "updateGender");
}

QCoro::Task<ApiOutcome<UserProfileResp>> UserApi::updatePhone(QString phone, QString captcha) {
    const QJsonObject body{{QStringLiteral("phone"), phone}, {QStringLiteral("captcha"), captcha}};
    const ApiResult r = co_await client_->put(QStringLiteral("/customer/profile/phone"), body);
    co_return decode<UserProfileResp>(r, "updatePhone");
}

QCoro::Task<ApiOutcome<bool>> UserApi::setPassword(QString encryptedPassword) {
    const QJsonObject body{{QStringLiteral("password"), encryptedPassword}};
    const ApiResult r = co_await client_->post(QStringLiteral("/customer/auth/password"), body);
    co_return done(r);
}

QCoro::Task<ApiOutcome<bool>> UserApi::changePassword(QString oldEncrypted, QString newEncrypted) {
    const QJsonObject body{{QStringLiteral("oldPassword"), oldEncrypted}, {QStringLiteral("newPassword"), newEncrypted}};
    const ApiResult r = co_await client_->post(QStringLiteral("/customer/auth/password/change"), body);
    co_return done(r);
}

QCoro::Task<ApiOutcome<CustomerUserSearchResp>> UserApi::searchUser(QString keyword) {
    const QueryParams q = query(QStringLiteral("keyword"), keyword);
    const ApiResult r = co_await client_->get(QStringLiteral("/customer/user/search"), q);
    co_return decode<CustomerUserSearchResp>(r, "searchUser");
}

QCoro::Task<ApiOutcome<EnterpriseCodeCurrentResp>> UserApi::getEnterpriseCodeCurrent() {
    const ApiResult r = co_await client_->get(QStringLiteral("/chat/enterprise-code/current"));
    co_return decode<EnterpriseCodeCurrentResp>(r, "getEnterpriseCodeCurrent");
}

QCoro::Task<ApiOutcome<QJsonValue>> UserApi::getEnterpriseCodeManagers() {
    const ApiResult r = co_await client_->get(QStringLiteral("/chat/enterprise-code/current/managers"));
    co_return raw(r);
}

// The page number goes out unchanged and the page size is fixed at 10, so page 2 is sent as page=2
// and size=10. A caller that works out whether more pages follow has to count with the same 10.
QCoro::Task<ApiOutcome<QJsonValue>> UserApi::getEnterpriseCodeUsers(int page) {
    QueryParams q = query(QStringLiteral("page"), QString::number(page));
    q.append(qMakePair(QStringLiteral("size"), QStringLiteral("10")));
    const ApiResult r = co_await client_->get(QStringLiteral("/chat/enterprise-code/current/users"), q);
    co_return raw(r);
}

// The user is named by the path and only the role travels in the body; the batch call below puts
// both into the body.
QCoro::Task<ApiOutcome<bool>> UserApi::updateEnterpriseUserRole(qint64 userId, QString role) {
    const QJsonObject body{{QStringLiteral("role"), role}};
    const ApiResult r = co_await client_->put(APIEndpoints::enterpriseCodeUserRole(userId), body);
    co_return done(r);
}

QCoro::Task<ApiOutcome<bool>> UserApi::batchUpdateEnterpriseUserRole(QList<qint64> userIds, QString role) {
    QJsonArray ids;
    // Order and duplicates are kept, and an empty list is still sent, as an empty array.
    for (qint64 id : userIds) ids.append(id);
    const QJsonObject body{{QStringLiteral("userIds"), ids}, {QStringLiteral("role"), role}};
    const ApiResult r = co_await client_->put(QStringLiteral("/chat/enterprise-code/current/users/role"), body);
    co_return done(r);
}

}  // namespace velora
