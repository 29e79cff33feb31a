#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velora {

class OrderedJsonArray;

// A JSON object written with its keys in the order they were inserted, for
// texts whose layout is a wire or storage format (QJsonObject sorts its keys).
// Output is compact UTF-8 with the same escaping as QJsonDocument's compact
// form. The writer does not look for duplicate keys: callers insert each key
// once.
class OrderedJsonObject {
public:
    OrderedJsonObject& insert(QStringView key, const QString& value);
    OrderedJsonObject& insert(QStringView key, const char* value);
    OrderedJsonObject& insert(QStringView key, bool value);
    OrderedJsonObject& insert(QStringView key, int value);
    OrderedJsonObject& insert(QStringView key, qint64 value);
    OrderedJsonObject& insert(QStringView key, const QStringList& value);
    OrderedJsonObject& insert(QStringView key, const OrderedJsonObject& value);
    OrderedJsonObject& insert(QStringView key, const OrderedJsonArray& value);
    // Any other value, written as QJsonDocument writes it (sorted keys inside).
    OrderedJsonObject& insertValue(QStringView key, const QJsonValue& value);

    bool isEmpty() const { return body_.isEmpty(); }
    // The compact JSON text.
    QByteArray toJson() const;
    QString toJsonString() const { return QString::fromUtf8(toJson()); }
    // The same object as a QJsonObject (key order is then lost).
    QJsonObject toJsonObject() const;

private:
    OrderedJsonObject& insertRaw(QStringView key, const QByteArray& rawValue);
    QByteArray body_;
};

class OrderedJsonArray {
public:
    OrderedJsonArray& append(const QString& value);
    OrderedJsonArray& append(const OrderedJsonObject& value);
    OrderedJsonArray& appendValue(const QJsonValue& value);

    bool isEmpty() const { return body_.isEmpty(); }
    QByteArray toJson() const;

private:
    OrderedJsonArray& appendRaw(const QByteArray& rawValue);
    QByteArray body_;
};

// `text` as a quoted, escaped JSON string.
QByteArray jsonQuoted(QStringView text);

}  // namespace velora
