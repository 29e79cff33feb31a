#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

// The stored sign-in: bearer token of the REST service and the chat-service
// user id and signature. Kept under "login_info".
struct LoginResponse {
    QString token;
    QString userId;
    QString userSig;

    // Each key's text form; a missing or null key gives "". Fails only when
    // `json` is not an object.
    static std::optional<LoginResponse> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;

    bool operator==(const LoginResponse&) const = default;
};

// A plain user record. Every key must be present with a text value.
struct UserInfo {
    QString id;
    QString phone;
    QString nickname;
    QString avatar;

    static std::optional<UserInfo> fromJson(const QJsonValue& json);

    bool operator==(const UserInfo&) const = default;
};

// The text form of a JSON value: text as it is, numbers in decimal (integers
// without a fraction), true/false, "" for null, objects and arrays as JSON.
QString jsonText(const QJsonValue& value);

}  // namespace velora
