#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// Lenient readers for the records of the chat service: an absent or
// mistyped value reads as the default. A number read as an integer must be
// whole and within the integer's range (a fraction, 1e300 or 2^63 is no
// valid integer); an invalid one reads like an absent one.
class SdkJson {
public:
    static QString str(const QJsonObject& o, const char* key);
    // A whole JSON number within range, a decimal text, or true/false as 1/0.
    static std::optional<qint64> optInteger(const QJsonValue& v);
    static std::optional<qint64> optInteger(const QJsonObject& o, const char* key);
    static qint64 integer(const QJsonObject& o, const char* key, qint64 fallback = 0);
    // As integer(), within the range of int.
    static int int32(const QJsonObject& o, const char* key, int fallback = 0);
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
