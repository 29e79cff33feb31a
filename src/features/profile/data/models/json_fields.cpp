/*
 * Looks up one key of a JSON object at a time and converts its value; texts, integers and list
 * elements go through jsonText, so they share one text form.
 */
#include "features/profile/data/models/json_fields.h"

#include "core/storage/login_response.h"

#include <QJsonArray>

namespace velora::json_fields {

std::optional<QString> text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return jsonText(v);
}

// Goes through the text form, so 12 and "12" both give 12, while text such as "abc" gives none.
std::optional<qint64> integer(const QJsonObject& o, const char* key) {
    const auto t = text(o, key);
    if (!t) return std::nullopt;
    bool ok = false;
    const qint64 n = t->toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

bool flag(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

std::optional<QStringList> textList(const QJsonObject& o, const char* key, bool& ok) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isArray()) {
        // ok is written only on failure, so the caller sets it to true once and can pass it
        // through several reads.
        ok = false;
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& e : v.toArray()) out << jsonText(e);
    return out;
}

}  // namespace velora::json_fields
