/*
 * Plain value records for the answers of the account calls, each filled by its own static
 * fromJson. Emptiness has two levels: an empty optional from fromJson means the whole value was
 * refused, while an empty optional inside a record means that this one field brought nothing. The
 * flags have no such middle state and start out false. Two of the records can also be turned back
 * into JSON.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// Response records of the account REST service. Each decodes from the
// envelope's data object with the tolerant field readers; a data value that
// is no object, or a list field that is no array, fails the decoding.

struct PublicKeyResp {
    std::optional<QString> publicKey;  // PEM text

    // Test both levels before using the key: a record can decode well and still hold no publicKey.
    static std::optional<PublicKeyResp> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};

struct AccountCheckResp {
    // A plain bool, so a missing answer and an explicit false look the same to the caller.
    bool appAccountExists = false;
    std::optional<QString> message;

    static std::optional<AccountCheckResp> fromJson(const QJsonValue& json);
};

// The answer of password sign-in, SMS sign-in and registration.
struct CustomerRegisterResp {
    // The one text of this record that is not optional: test it with isEmpty().
    QString token;  // "" when missing
    std::optional<qint64> expiresIn;
    std::optional<qint64> accountId;
    std::optional<QString> phone;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> registerSource;
    std::optional<qint64> enterpriseBindingId;
    std::optional<qint64> enterpriseCodeId;
    std::optional<QString> enterpriseRole;
    std::optional<QString> enterpriseUserStatus;
    bool enterpriseBound = false;
    bool enterpriseAvailable = false;
    std::optional<QString> enterpriseUnavailableReason;
    // An empty optional and a list without elements are different values; value_or with an empty
    // list merges them where the difference does not matter.
    std::optional<QStringList> permissions;

    static std::optional<CustomerRegisterResp> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;
};

struct UserSigResp {
    std::optional<qint64> accountId;
    std::optional<QString> sdkAppId;
    std::optional<QString> imUserId;
    std::optional<QString> userSig;
    // Stays text: a caller that compares times has to parse it first.
    std::optional<QString> expireTime;
    std::optional<QStringList> permissions;

    static std::optional<UserSigResp> fromJson(const QJsonValue& json);
};

struct UserProfileResp {
    std::optional<qint64> accountId;
    std::optional<QString> phone;
    std::optional<QString> phoneMasked;
    std::optional<QString> username;
    // This count and the maximum below can be missing independently, so compare them only when
    // both are present.
    std::optional<qint64> usernameUpdateCount;
    std::optional<qint64> usernameMaxUpdateCount;
    bool usernameCanUpdate = false;
    std::optional<QString> usernameNextUpdateTime;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<qint64> gender;

    static std::optional<UserProfileResp> fromJson(const QJsonValue& json);
};

struct CustomerCurrentResp {
    std::optional<qint64> accountId;
    std::optional<QString> phone;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> email;
    bool hasPassword = false;
    std::optional<QString> registerSource;
    std::optional<QStringList> accessChannels;
    bool portalEnabled = false;
    bool appEnabled = false;
    std::optional<qint64> status;
    std::optional<QString> lastLoginTime;
    std::optional<QString> createTime;

    static std::optional<CustomerCurrentResp> fromJson(const QJsonValue& json);
};

struct CustomerUserSearchResp {
    bool found = false;
    std::optional<QString> message;
    std::optional<qint64> accountId;
    std::optional<QString> imUserId;
    std::optional<QString> username;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<QString> phoneMasked;

    static std::optional<CustomerUserSearchResp> fromJson(const QJsonValue& json);
};

struct EnterpriseBindResp {
    std::optional<qint64> id;
    std::optional<qint64> enterpriseCodeId;
    std::optional<qint64> accountId;
    std::optional<QString> role;
    std::optional<QString> status;
    std::optional<QString> bindTime;

    static std::optional<EnterpriseBindResp> fromJson(const QJsonValue& json);
};

}  // namespace velora
