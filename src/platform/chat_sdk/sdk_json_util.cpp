/*
 * Turns loosely typed JSON fields into Qt and C++ values, and string lists and maps back into
 * JSON. The number readers rest on optInteger(), which decides what counts as an integer;
 * integer() and int32() add a fallback and a range. The collection readers go through array() and
 * object(), so a missing or mistyped collection reads as empty.
 */
#include "platform/chat_sdk/sdk_json_util.h"

#include <limits>

namespace velora {

QString SdkJson::str(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        // A numeric id becomes decimal text: 42 gives "42", but 1.5 gives a null string.
        const std::optional<qint64> n = optInteger(v);
        return n ? QString::number(*n) : QString();
    }
    return {};
}

std::optional<qint64> SdkJson::optInteger(const QJsonValue& v) {
    if (v.isDouble()) {
        // Qt converts only a whole number that the integer holds; a value it
        // cannot convert gives back the default, so two defaults tell.
        const qint64 n = v.toInteger(0);
        // 7 comes back as 7 both times and passes; 2.5 comes back as 0, then 1, and is rejected. A
        // real 0 gives 0 twice, so it stays valid.
        if (n == v.toInteger(1)) return n;
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        // The whole text must parse: "12" works, "12.0" and "" do not.
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok) return n;
        return std::nullopt;
    }
    if (v.isBool()) return v.toBool() ? 1 : 0;
    return std::nullopt;
}

std::optional<qint64> SdkJson::optInteger(const QJsonObject& o, const char* key) {
    return optInteger(o.value(QLatin1String(key)));
}

qint64 SdkJson::integer(const QJsonObject& o, const char* key, qint64 fallback) {
    return optInteger(o, key).value_or(fallback);
}

int SdkJson::int32(const QJsonObject& o, const char* key, int fallback) {
    const std::optional<qint64> n = optInteger(o, key);
    // Checked before narrowing, so 2147483648 gives the fallback instead of a wrapped negative
    // number.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return fallback;
    return int(*n);
}

bool SdkJson::boolean(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    // Text is not accepted here: "true" or "1" reads as false.
    if (v.isDouble()) return v.toDouble() != 0;
    return false;
}

QStringList SdkJson::strings(const QJsonObject& o, const char* key) {
    QStringList out;
    // Entries of other types are skipped, so the result can be shorter than the array and
    // positions can shift.
    for (const auto& v : array(o, key))
        if (v.isString()) out.append(v.toString());
    return out;
}

QMap<QString, QString> SdkJson::stringMap(const QJsonObject& o, const char* key) {
    QMap<QString, QString> out;
    const QJsonObject m = object(o, key);
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.value().isString()) out.insert(it.key(), it.value().toString());
    return out;
}

QJsonObject SdkJson::object(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toObject(); }

QJsonArray SdkJson::array(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toArray(); }

QJsonArray SdkJson::fromStrings(const QStringList& list) {
    QJsonArray a;
    for (const auto& s : list) a.append(s);
    return a;
}

QJsonObject SdkJson::fromStringMap(const QMap<QString, QString>& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

}  // namespace velora
