/*
 * Decodes the enterprise service's answers, the current code and the pages of its invited users,
 * and turns their raw values into the texts the pages show. The fromJson functions share two
 * private readers, readInt and readText, so a number sent as text, or a text sent as a number, is
 * treated alike in each record. A page decodes its entries through InvitedUser::fromJson. The
 * label functions work on the decoded optionals alone and end in a fallback text when nothing
 * matches.
 */
#include "features/profile/data/models/enterprise_code_current_resp.h"
#include "features/profile/data/models/invited_user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace velora {

namespace {
// Takes a number only if it is whole and its size is below 9.0e15, a range in which a double still
// holds each integer exactly: 3.0 gives 3, 3.5 gives none. A text is trimmed and parsed as a
// whole, so " 42 " gives 42 while "3.0" and "" give none. Texts are not held to the 9.0e15 limit,
// only to the range of qint64.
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
        // Whole numbers are printed as integers so that an id sent as 12.0 reads "12" and large
        // ones do not turn into exponent form.
        if (d == std::floor(d) && std::abs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
        // 17 significant digits are enough to read the same double back; the price is that 0.1
        // becomes "0.10000000000000001".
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
    const auto integer = [&o](const char* key) { return readInt(o.value(QLatin1String(key))); };
    const auto text = [&o](const char* key) { return readText(o.value(QLatin1String(key))); };
    InvitedUser u;
    // 0 also stands for an id that is present but unreadable, such as "abc".
    u.id = integer("id").value_or(0);
    u.enterpriseCodeId = integer("enterpriseCodeId");
    u.accountId = integer("accountId");
    u.phone = text("phone");
    u.accountNickname = text("accountNickname");
    u.accountStatus = integer("accountStatus");
    u.imUserId = text("imUserId");
    u.imNickname = text("imNickname");
    u.imStatus = integer("imStatus");
    u.lastSigTime = text("lastSigTime");
    u.role = text("role");
    u.status = text("status");
    u.specialTag = text("specialTag");
    u.remark = text("remark");
    u.bindTime = text("bindTime");
    u.replacedTime = text("replacedTime");
    return u;
}

std::optional<InvitedUserPage> InvitedUserPage::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    InvitedUserPage page;
    // toArray() gives an empty array for a missing or differently typed "list", so the loop then
    // simply does not run.
    for (const QJsonValue& entry : o.value(QStringLiteral("list")).toArray())
        if (std::optional<InvitedUser> user = InvitedUser::fromJson(entry)) page.list.append(std::move(*user));
    // Taken from the answer and not from the decoded entries, so it can differ from list.size().
    page.total = readInt(o.value(QStringLiteral("total"))).value_or(0);
    return page;
}

// Presence decides the order: the account id is used only when imUserId holds no value at all.
QString InvitedUser::userId() const {
    if (imUserId) return *imUserId;
    if (accountId) return QString::number(*accountId);
    return QString();
}

QString InvitedUser::displayName() const {
    if (accountNickname) return *accountNickname;
    if (imNickname) return *imNickname;
    if (phone) return *phone;
    return QStringLiteral("未知用户");
}

QString enterpriseRoleLabel(const std::optional<QString>& role) {
    // Comparing an empty optional with a text gives false, so a missing role passes both tests and
    // ends at the ordinary user's label.
    if (role == QStringLiteral("OWNER")) return QStringLiteral("管理员");
    if (role == QStringLiteral("MANAGER")) return QStringLiteral("白名单用户");
    return QStringLiteral("普通用户");
}

QString EnterpriseCodeCurrentResp::stateLabel() const {
    // Availability comes before the status: a code marked "ACTIVE" but not available is still
    // shown as unavailable.
    if (!available) return QStringLiteral("不可用");
    if (status == QStringLiteral("ACTIVE")) return QStringLiteral("已激活");
    if (status == QStringLiteral("REPLACED")) return QStringLiteral("已更换");
    if (status == QStringLiteral("REVOKED")) return QStringLiteral("已撤销");
    return QStringLiteral("未知");
}

}  // namespace velora
