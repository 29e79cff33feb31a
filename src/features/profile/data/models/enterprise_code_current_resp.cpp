#include "features/profile/data/models/enterprise_code_current_resp.h"
#include "features/profile/data/models/invited_user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace velora {

namespace {
std::optional<qint64> readInt(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<QString> readText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}
}  // namespace

std::optional<EnterpriseCodeCurrentResp> EnterpriseCodeCurrentResp::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    EnterpriseCodeCurrentResp r;
    r.bound = o.value(QStringLiteral("bound")).isBool() && o.value(QStringLiteral("bound")).toBool();
    r.available = o.value(QStringLiteral("available")).isBool() && o.value(QStringLiteral("available")).toBool();
    r.enterpriseCodeId = readInt(o.value(QStringLiteral("enterpriseCodeId")));
    r.enterpriseCode = readText(o.value(QStringLiteral("enterpriseCode")));
    r.role = readText(o.value(QStringLiteral("role")));
    r.status = readText(o.value(QStringLiteral("status")));
    r.startTime = readText(o.value(QStringLiteral("startTime")));
    r.expireTime = readText(o.value(QStringLiteral("expireTime")));
    r.maxUserCount = readInt(o.value(QStringLiteral("maxUserCount")));
    r.bindCount = readInt(o.value(QStringLiteral("bindCount")));
    return r;
}

// Read here beside the current code: both take the enterprise service's
// lenient numbers and texts.
std::optional<InvitedUser> InvitedUser::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    InvitedUser u;
    u.id = readInt(o.value(QStringLiteral("id")));
    u.accountId = readInt(o.value(QStringLiteral("accountId")));
    u.imUserId = readText(o.value(QStringLiteral("imUserId")));
    u.role = readText(o.value(QStringLiteral("role")));
    return u;
}

QString InvitedUser::userId() const {
    if (imUserId) return *imUserId;
    if (accountId) return QString::number(*accountId);
    return QString();
}

}  // namespace velora
