#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velora {

// Lenient readers for the records of the chat service: an absent or
// mistyped value reads as the default.
class SdkJson {
public:
    static QString str(const QJsonObject& o, const char* key);
    static qint64 integer(const QJsonObject& o, const char* key, qint64 fallback = 0);
    static bool boolean(const QJsonObject& o, const char* key);
    static QStringList strings(const QJsonObject& o, const char* key);
    static QMap<QString, QString> stringMap(const QJsonObject& o, const char* key);
    static QJsonObject object(const QJsonObject& o, const char* key);
    static QJsonArray array(const QJsonObject& o, const char* key);

    static QJsonArray fromStrings(const QStringList& list);
    static QJsonObject fromStringMap(const QMap<QString, QString>& map);

    template <typename T>
    static QList<T> list(const QJsonObject& o, const char* key, T (*convert)(const QJsonObject&)) {
        QList<T> out;
        const QJsonArray a = array(o, key);
        out.reserve(a.size());
        for (const auto& v : a)
            if (v.isObject()) out.append(convert(v.toObject()));
        return out;
    }

    template <typename T>
    static QJsonArray toArray(const QList<T>& items) {
        QJsonArray a;
        for (const auto& item : items) a.append(item.toJson());
        return a;
    }
};

}  // namespace velora
