/*
 * Converts the sign-in and user records from JSON, the sign-in also back to it. The sign-in is
 * read leniently through jsonText, so a numeric userId of 42 becomes "42", while a user record is
 * refused as soon as one field is not text.
 */
#include "core/storage/login_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace velora {

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The bound lies just below 2^63 (about 9.22e18), so the cast to qint64 cannot overflow.
        // toInteger then returns a stored integer exactly, where a double would round beyond 2^53.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(value.toInteger(static_cast<qint64>(d)));
        // Uses the fewest digits that read back as the same number: 0.1 gives "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Null and undefined end here; undefined is what a lookup of a missing key yields.
    default:
        return QString();
    }
}

std::optional<LoginResponse> LoginResponse::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    return LoginResponse{jsonText(o.value(QStringLiteral("token"))), jsonText(o.value(QStringLiteral("userId"))),
                         jsonText(o.value(QStringLiteral("userSig")))};
}

// Writes all three as text, so fromJson gives back an equal record.
QJsonObject LoginResponse::toJson() const {
    return QJsonObject{{QStringLiteral("token"), token},
                       {QStringLiteral("userId"), userId},
                       {QStringLiteral("userSig"), userSig}};
}

std::optional<UserInfo> UserInfo::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    UserInfo info;
    // Pairs each key with the field it fills. A failure part way drops the whole local record, so
    // no half-filled one is returned.
    const std::pair<const char*, QString*> fields[] = {
        {"id", &info.id}, {"phone", &info.phone}, {"nickname", &info.nickname}, {"avatar", &info.avatar}};
    for (const auto& [key, target] : fields) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) return std::nullopt;
        *target = v.toString();
    }
    return info;
}

}  // namespace velora
