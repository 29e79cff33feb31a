/*
 * Writes JSON text directly, so keys keep their insertion order. Each insert or append overload
 * turns its value into finished JSON bytes and passes them to insertRaw or appendRaw, which add
 * them to body_ with a comma where needed. body_ holds the entries without the outer brackets;
 * toJson() adds those, so a writer can be read at any point and then extended. Nested writers are
 * copied in as text, so changing them afterwards has no effect on the outer one.
 */
#include "shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora {

namespace {
const char hexDigits[] = "0123456789abcdef";

QByteArray compactValue(const QJsonValue& value) {
    // Wrapped in an array so that scalars are written too, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Removes the outer brackets: the value 5 is written as [5] and comes back as 5.
    return wrapped.mid(1, wrapped.size() - 2);
}
}  // namespace

QByteArray jsonQuoted(QStringView text) {
    QString escaped;
    // Room for the text and its two quotes; each escape adds characters, and the string then grows
    // by itself.
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    // Walks UTF-16 units, not whole characters. Both halves of a surrogate pair take the default
    // branch unchanged and are joined again by toUtf8().
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': escaped += QLatin1String("\\\""); break;
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'\b': escaped += QLatin1String("\\b"); break;
        case u'\f': escaped += QLatin1String("\\f"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default:
            if (u < 0x20) {
                escaped += QLatin1String("\\u00");
                escaped += QLatin1Char(hexDigits[u >> 4]);
                escaped += QLatin1Char(hexDigits[u & 0xf]);
            } else {
                escaped += c;
            }
        }
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

// rawValue must already be valid JSON, as it is added unchecked. Inserting a = 1 and then b = true
// leaves "a":1,"b":true in body_. Even an empty key adds its quotes, so an empty body_ reliably
// means that no entry precedes.
OrderedJsonObject& OrderedJsonObject::insertRaw(QStringView key, const QByteArray& rawValue) {
    if (!body_.isEmpty()) body_ += ',';
    body_ += jsonQuoted(key);
    body_ += ':';
    body_ += rawValue;
    return *this;
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, const QString& value) {
    return insertRaw(key, jsonQuoted(value));
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and ranks above the conversion to QString.
OrderedJsonObject& OrderedJsonObject::insert(QStringView key, const char* value) {
    return insertRaw(key, jsonQuoted(QString::fromUtf8(value)));
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, bool value) {
    return insertRaw(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, int value) {
    return insertRaw(key, QByteArray::number(value));
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, qint64 value) {
    return insertRaw(key, QByteArray::number(value));
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, const QStringList& value) {
    // An empty list still writes its key, with [] as the value.
    OrderedJsonArray array;
    for (const QString& s : value) array.append(s);
    return insert(key, array);
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, const OrderedJsonObject& value) {
    return insertRaw(key, value.toJson());
}

OrderedJsonObject& OrderedJsonObject::insert(QStringView key, const OrderedJsonArray& value) {
    return insertRaw(key, value.toJson());
}

OrderedJsonObject& OrderedJsonObject::insertValue(QStringView key, const QJsonValue& value) {
    return insertRaw(key, compactValue(value));
}

QByteArray OrderedJsonObject::toJson() const {
    return '{' + body_ + '}';
}

QJsonObject OrderedJsonObject::toJsonObject() const {
    // Parses the written text again, so the cost grows with the size of the object.
    return QJsonDocument::fromJson(toJson()).object();
}

OrderedJsonArray& OrderedJsonArray::appendRaw(const QByteArray& rawValue) {
    if (!body_.isEmpty()) body_ += ',';
    body_ += rawValue;
    return *this;
}

OrderedJsonArray& OrderedJsonArray::append(const QString& value) {
    return appendRaw(jsonQuoted(value));
}

OrderedJsonArray& OrderedJsonArray::append(const OrderedJsonObject& value) {
    return appendRaw(value.toJson());
}

OrderedJsonArray& OrderedJsonArray::appendValue(const QJsonValue& value) {
    return appendRaw(compactValue(value));
}

QByteArray OrderedJsonArray::toJson() const {
    return '[' + body_ + ']';
}

}  // namespace velora
