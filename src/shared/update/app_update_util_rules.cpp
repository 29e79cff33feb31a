/*
 * Turns the bytes of the version file into a VersionDocument and two version texts into an order,
 * without network or stored state. parseVersionDocument reads the document-wide fields first and
 * the platform entry second, through small readers that keep the default for an absent or null
 * value; the first error text ends the parse. versionInfo then joins both levels into the one
 * offer that the dialog shows.
 */
#include "shared/update/app_update_util_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace velora {

namespace {
// The cool-down never exceeds this (a year), so huge values stay representable.
constexpr double kMaxCooldownMinutes = 365.0 * 24 * 60;

// One bad part spoils the whole text: "1..2", "1.2." and the empty text have an empty part,
// "1.2-beta" has a part that is no number, and a part beyond 64 bits fails as well.
std::optional<QList<qint64>> versionParts(const QString& text) {
    QList<qint64> parts;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        parts.append(value);
    }
    return parts;
}

bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// A value of the wrong type makes the whole document unreadable.
std::optional<QString> readText(const QJsonObject& object, const char* key, QString* out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (isAbsent(value)) return std::nullopt;
    if (!value.isString()) return QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
    *out = value.toString();
    return std::nullopt;
}

// The returned text is the error, so an empty result means success, with or without a value. The
// target is written only when a value of the right type was there.
std::optional<QString> readBool(const QJsonObject& object, const char* key, bool* out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (isAbsent(value)) return std::nullopt;
    if (!value.isBool()) return QStringLiteral("\"%1\" is not a bool").arg(QLatin1String(key));
    *out = value.toBool();
    return std::nullopt;
}

std::optional<QString> readInteger(const QJsonObject& object, const char* key, qint64* out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (isAbsent(value)) return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key));
    *out = static_cast<qint64>(number);
    return std::nullopt;
}
}  // namespace

std::optional<int> AppUpdateRules::compareVersion(const QString& a, const QString& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right) return std::nullopt;
    // For 1.2 against 1.2.1 the count is 3 and the missing third part reads as 0, which gives -1;
    // 1.2 and 1.2.0 are equal.
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < left->size() ? left->at(i) : 0;
        const qint64 y = i < right->size() ? right->at(i) : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

// 1.5 hours give 90 minutes, -3 gives 0, and 10000 hours are cut from 600000 to 525600 minutes.
// The clamp works on the double, before llround, so the conversion cannot overflow.
std::chrono::minutes AppUpdateRules::promptCooldownFromConfig(const QJsonValue& hours) {
    if (!hours.isDouble() || !std::isfinite(hours.toDouble())) return std::chrono::hours(24);
    const double minutes = std::clamp(hours.toDouble() * 60.0, 0.0, kMaxCooldownMinutes);
    return std::chrono::minutes(std::llround(minutes));
}

std::variant<VersionDocument, QString> AppUpdateRules::parseVersionDocument(const QByteArray& body) {
    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) return parseError.errorString();
    if (!json.isObject()) return QStringLiteral("the version document is not a JSON object");
    const QJsonObject root = json.object();

    VersionDocument document;
    if (auto error = readBool(root, "forceUpdate", &document.forceUpdate)) return *error;
    if (auto error = readText(root, "updateLog", &document.updateLog)) return *error;
    // Unlike the other fields, a value of the wrong type here falls back to the default and does
    // not fail the document.
    document.promptCooldown = promptCooldownFromConfig(root.value(QLatin1String("promptCooldownHours")));

    const QJsonValue entry = root.value(QLatin1String(kPlatformKey));
    // A document without this entry is valid; the caller sees an empty platform, not an error
    // text.
    if (isAbsent(entry)) return document;
    if (!entry.isObject()) return QStringLiteral("\"%1\" is not an object").arg(QLatin1String(kPlatformKey));
    const QJsonObject fields = entry.toObject();
    PlatformVersion platform;
    if (auto error = readText(fields, "versionName", &platform.versionName)) return *error;
    if (auto error = readInteger(fields, "versionCode", &platform.versionCode)) return *error;
    if (auto error = readText(fields, "url", &platform.url)) return *error;
    // Assigned last, so a platform that is present has passed all type checks, though absent
    // fields in it are still empty or 0.
    document.platform = platform;
    return document;
}

VersionInfo AppUpdateRules::versionInfo(const VersionDocument& document, const PlatformVersion& platform) {
    VersionInfo info;
    info.versionName = platform.versionName;
    info.versionCode = platform.versionCode;
    info.forceUpdate = document.forceUpdate;
    info.updateLog = document.updateLog;
    info.url = platform.url;
    info.promptCooldown = document.promptCooldown;
    return info;
}

}  // namespace velora
