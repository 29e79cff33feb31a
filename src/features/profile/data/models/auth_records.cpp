/*
 * Translates REST payloads into the account, profile and enterprise records, and writes two of
 * them back to JSON. Every fromJson refuses a value that is not an object. Past that, the fields
 * are read one by one through the json_fields helpers, and only a string list that clears `ok`
 * makes the whole record fail. UserApi's decode turns such an empty result into a format error for
 * its caller.
 */
#include "features/profile/data/models/auth_records.h"

#include "features/profile/data/models/json_fields.h"

#include <QJsonArray>

namespace velora {

using namespace json_fields;

namespace {

// An empty optional becomes JSON null, not undefined: an undefined value would drop the key from a
// QJsonObject, while null keeps it. An expiresIn of 7200 is written as 7200, an unset one as null.
QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue orNull(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
// Keeps "no list" apart from "empty list": the first is written as null, the second as [].
QJsonValue orNull(const std::optional<QStringList>& v) {
    return v ? QJsonValue(QJsonArray::fromStringList(*v)) : QJsonValue();
}

}  // namespace

std::optional<PublicKeyResp> PublicKeyResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    // Only the object itself is required; a record whose publicKey is unset still counts as
    // decoded, so the caller must test the field.
    return PublicKeyResp{text(json.toObject(), "publicKey")};
}

QJsonObject PublicKeyResp::toJson() const { return QJsonObject{{QStringLiteral("publicKey"), orNull(publicKey)}}; }

std::optional<AccountCheckResp> AccountCheckResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // Filled by position, as are the other records built in one braced list. The values must
    // follow the order in which the struct declares its fields; two swapped neighbours of the same
    // type would compile and silently trade places.
    return AccountCheckResp{flag(o, "appAccountExists"), text(o, "message")};
}

std::optional<CustomerRegisterResp> CustomerRegisterResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    bool ok = true;
    CustomerRegisterResp r;
    // The token is a plain string, so a missing one becomes an empty string and the record still
    // decodes. A successful outcome therefore does not prove that a token came.
    r.token = text(o, "token").value_or(QString());
    r.expiresIn = integer(o, "expiresIn");
    r.accountId = integer(o, "accountId");
    r.phone = text(o, "phone");
    r.username = text(o, "username");
    r.nickname = text(o, "nickname");
    r.registerSource = text(o, "registerSource");
    r.enterpriseBindingId = integer(o, "enterpriseBindingId");
    r.enterpriseCodeId = integer(o, "enterpriseCodeId");
    r.enterpriseRole = text(o, "enterpriseRole");
    r.enterpriseUserStatus = text(o, "enterpriseUserStatus");
    r.enterpriseBound = flag(o, "enterpriseBound");
    r.enterpriseAvailable = flag(o, "enterpriseAvailable");
    r.enterpriseUnavailableReason = text(o, "enterpriseUnavailableReason");
    r.permissions = textList(o, "permissions", ok);
    // `ok` starts true and is handed only to textList, so this test has to stay after that call. A
    // refused permissions list discards the whole record, token included.
    if (!ok) return std::nullopt;
    return r;
}

// The keys must match those read in fromJson, so rename them in both places. Unset optionals go
// out as null, while the token and the two enterprise flags are written directly because they are
// not optional.
QJsonObject CustomerRegisterResp::toJson() const {
    return QJsonObject{{QStringLiteral("token"), token},
                       {QStringLiteral("expiresIn"), orNull(expiresIn)},
                       {QStringLiteral("accountId"), orNull(accountId)},
                       {QStringLiteral("phone"), orNull(phone)},
                       {QStringLiteral("username"), orNull(username)},
                       {QStringLiteral("nickname"), orNull(nickname)},
                       {QStringLiteral("registerSource"), orNull(registerSource)},
                       {QStringLiteral("enterpriseBindingId"), orNull(enterpriseBindingId)},
                       {QStringLiteral("enterpriseCodeId"), orNull(enterpriseCodeId)},
                       {QStringLiteral("enterpriseRole"), orNull(enterpriseRole)},
                       {QStringLiteral("enterpriseUserStatus"), orNull(enterpriseUserStatus)},
                       {QStringLiteral("enterpriseBound"), enterpriseBound},
                       {QStringLiteral("enterpriseAvailable"), enterpriseAvailable},
                       {QStringLiteral("enterpriseUnavailableReason"), orNull(enterpriseUnavailableReason)},
                       {QStringLiteral("permissions"), orNull(permissions)}};
}

std::optional<UserSigResp> UserSigResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    bool ok = true;
    // Values in a braced list are evaluated from left to right and completely before the next
    // statement, so `ok` is settled when it is tested below.
    UserSigResp r{integer(o, "accountId"), text(o, "sdkAppId"), text(o, "imUserId"),
                  text(o, "userSig"),      text(o, "expireTime"), textList(o, "permissions", ok)};
    if (!ok) return std::nullopt;
    return r;
}

std::optional<UserProfileResp> UserProfileResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // The times and the masked phone stay text as received; nothing is parsed or worked out here,
    // and the update counts are not compared with each other.
    return UserProfileResp{integer(o, "accountId"),
                           text(o, "phone"),
                           text(o, "phoneMasked"),
                           text(o, "username"),
                           integer(o, "usernameUpdateCount"),
                           integer(o, "usernameMaxUpdateCount"),
                           flag(o, "usernameCanUpdate"),
                           text(o, "usernameNextUpdateTime"),
                           text(o, "nickname"),
                           text(o, "avatar"),
                           integer(o, "gender")};
}

std::optional<CustomerCurrentResp> CustomerCurrentResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    bool ok = true;
    CustomerCurrentResp r;
    r.accountId = integer(o, "accountId");
    r.phone = text(o, "phone");
    r.username = text(o, "username");
    r.nickname = text(o, "nickname");
    r.email = text(o, "email");
    r.hasPassword = flag(o, "hasPassword");
    r.registerSource = text(o, "registerSource");
    // The one field that can make this record fail; the test waits until the remaining fields are
    // read, which changes nothing in the result.
    r.accessChannels = textList(o, "accessChannels", ok);
    r.portalEnabled = flag(o, "portalEnabled");
    r.appEnabled = flag(o, "appEnabled");
    r.status = integer(o, "status");
    r.lastLoginTime = text(o, "lastLoginTime");
    r.createTime = text(o, "createTime");
    if (!ok) return std::nullopt;
    return r;
}

std::optional<CustomerUserSearchResp> CustomerUserSearchResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // A search without a match is still a decoded record: the caller has to look at the found flag
    // before using the account fields.
    return CustomerUserSearchResp{flag(o, "found"),    text(o, "message"),  integer(o, "accountId"),
                                  text(o, "imUserId"), text(o, "username"), text(o, "nickname"),
                                  text(o, "avatar"),   text(o, "phoneMasked")};
}

std::optional<EnterpriseBindResp> EnterpriseBindResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // Serves both bindEnterpriseCode and updateInviteCode, so a change to these fields affects
    // both calls.
    return EnterpriseBindResp{integer(o, "id"), integer(o, "enterpriseCodeId"), integer(o, "accountId"),
                              text(o, "role"),  text(o, "status"),              text(o, "bindTime")};
}

}  // namespace velora
