/*
 * Reads a notice from JSON and writes it back, tolerating missing fields. Text fields, the type
 * and the time go through the small readers defined first, which return none instead of failing;
 * fromJson then picks the default, empty text or 0, where the field is not optional. toJson writes
 * none as null, which fromJson reads as none again, so an absent value survives the cache.
 */
#include "domain/notification/system_notification.h"

#include "core/storage/login_response.h"

#include <cmath>

namespace velora {

std::optional<qint64> jsonInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // Within the range a double holds exactly.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9007199254740992.0) return std::nullopt;
    // The checks above make this cast exact: 3.0 gives 3, while 3.5 has already been turned away.
    return qint64(d);
}

std::optional<QString> optionalJsonText(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    return jsonText(value);
}

// Accepts a number sent as text: " 1700 " is trimmed and gives 1700, while "12.5" or "abc" gives
// none. Text too large for 64 bits fails the conversion and also gives none.
std::optional<qint64> jsonIntegerOrText(const QJsonValue& value) {
    if (const auto whole = jsonInteger(value)) return whole;
    const auto text = optionalJsonText(value);
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 parsed = text->trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return parsed;
}

std::optional<QString> SystemNotification::parseType(const QJsonValue& value) {
    if (const auto whole = jsonInteger(value)) {
        switch (*whole) {
        case 1: return QStringLiteral("system");
        case 2: return QStringLiteral("update");
        case 3: return QStringLiteral("maintenance");
        case 4: return QStringLiteral("article");
        default: return QString::number(*whole);
        }
    }
    return optionalJsonText(value);
}

SystemNotification SystemNotification::fromJson(const QJsonObject& json) {
    SystemNotification n;
    n.id = optionalJsonText(json.value(QLatin1String("id"))).value_or(QString());
    n.title = optionalJsonText(json.value(QLatin1String("title"))).value_or(QString());
    n.content = optionalJsonText(json.value(QLatin1String("content"))).value_or(QString());
    n.type = parseType(json.value(QLatin1String("type")));
    n.createdAt = jsonIntegerOrText(json.value(QLatin1String("createdAt"))).value_or(0);
    // Nothing but a JSON true pins the notice; 1, the text "true", null and a missing key all read
    // as false.
    n.isTop = json.value(QLatin1String("isTop")) == QJsonValue(true);
    n.url = optionalJsonText(json.value(QLatin1String("url")));
    n.coverUrl = optionalJsonText(json.value(QLatin1String("coverUrl")));
    n.articleUrl = optionalJsonText(json.value(QLatin1String("articleUrl")));
    return n;
}

QJsonObject SystemNotification::toJson() const {
    // A default-constructed QJsonValue is null, not undefined. Inserting an undefined value would
    // remove the key, and the object would no longer carry all nine.
    const auto orNull = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("title"), title);
    json.insert(QLatin1String("content"), content);
    json.insert(QLatin1String("type"), orNull(type));
    json.insert(QLatin1String("createdAt"), createdAt);
    json.insert(QLatin1String("isTop"), isTop);
    json.insert(QLatin1String("url"), orNull(url));
    json.insert(QLatin1String("coverUrl"), orNull(coverUrl));
    json.insert(QLatin1String("articleUrl"), orNull(articleUrl));
    return json;
}

// The cache is read back with fromJson, so a key left out here would silently return as its
// default.
QJsonObject SystemNotification::toCacheJson() const { return toJson(); }

}  // namespace velora
