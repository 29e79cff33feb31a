#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

QString SdkJson::str(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toInteger());
    return {};
}

qint64 SdkJson::integer(const QJsonObject& o, const char* key, qint64 fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) return v.toInteger(static_cast<qint64>(v.toDouble()));
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : fallback;
    }
    if (v.isBool()) return v.toBool() ? 1 : 0;
    return fallback;
}

bool SdkJson::boolean(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    return false;
}

QStringList SdkJson::strings(const QJsonObject& o, const char* key) {
    QStringList out;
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
