/*
 * Turns JSON text into checked values in two layers. decodeJson parses the text, and
 * decodeJsonObject and customPayload narrow the result to an object. PayloadFields then reads
 * single keys: its readers fetch the value through present(), so a missing key and a null look the
 * same, and they report a wrong kind through fail(). Because a failed read and an absent key both
 * return nothing, only ok() tells them apart, and it is to be asked after the last read.
 */
#include "domain/chat/payload_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace velora {

namespace {
// Doubles in [-2^63, 2^63) convert to qint64 without overflow.
constexpr double twoPow63 = 9223372036854775808.0;

// The upper bound is exclusive because 2^63 itself is one more than the largest qint64, while
// -2^63 is exactly the smallest.
bool fitsInt64(double d) {
    return std::isfinite(d) && d >= -twoPow63 && d < twoPow63;
}
}  // namespace

std::optional<QJsonValue> decodeJson(const QString& text, QString* error) {
    QJsonParseError parseError{};
    // Wrapped in an array so that any JSON value decodes, not only containers.
    const QByteArray wrapped = QByteArray("[") + text.toUtf8() + QByteArray("]");
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
    // The size test catches what the added brackets let through: "1,2" parses as two elements and
    // an empty text as none, and neither is one value.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        if (error) {
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a single JSON value");
        }
        return std::nullopt;
    }
    return doc.array().at(0);
}

std::optional<QJsonObject> decodeJsonObject(const QString& text, QString* error) {
    const std::optional<QJsonValue> value = decodeJson(text, error);
    if (!value) return std::nullopt;
    if (!value->isObject()) {
        if (error) *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return value->toObject();
}

// An empty text under the key is an error, not a reason to fall back to the map, since it holds no
// JSON value.
std::optional<QJsonObject> customPayload(const QJsonObject& customData, QString* error) {
    const auto it = customData.constFind(QStringView(customElemDataKey));
    if (it == customData.constEnd()) return customData;
    if (!it->isString()) {
        if (error) *error = QStringLiteral("custom_elem_data: not a text");
        return std::nullopt;
    }
    return decodeJsonObject(it->toString(), error);
}

std::optional<QJsonValue> PayloadFields::present(const QString& key) const {
    const auto it = object_.constFind(key);
    if (it == object_.constEnd() || it->isNull() || it->isUndefined()) return std::nullopt;
    return *it;
}

void PayloadFields::fail(const QString& key, const QString& reason) {
    // Later errors are dropped so that the first cause is the one reported. The stored text is
    // never empty, which ok() relies on.
    if (error_.isEmpty()) error_ = key + QStringLiteral(": ") + reason;
}

std::optional<QString> PayloadFields::text(const QString& key) {
    const std::optional<QJsonValue> v = present(key);
    if (!v) return std::nullopt;
    if (!v->isString()) {
        fail(key, QStringLiteral("not a text"));
        return std::nullopt;
    }
    return v->toString();
}

std::optional<QString> PayloadFields::asText(const QString& key) {
    const std::optional<QJsonValue> v = present(key);
    if (!v) return std::nullopt;
    if (v->isString()) return v->toString();
    if (v->isBool()) return v->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v->isDouble()) {
        // Integers are taken from the variant because a double is exact only up to 2^53:
        // 9007199254740993 would otherwise come out as 9007199254740992.
        const QVariant number = v->toVariant();
        if (number.typeId() == QMetaType::LongLong) return QString::number(number.toLongLong());
        // 17 significant digits are enough to give back the same double, at the price of long
        // forms: 0.1 becomes "0.10000000000000001".
        return QString::number(v->toDouble(), 'g', 17);
    }
    fail(key, QStringLiteral("not a text"));
    return std::nullopt;
}

std::optional<qint64> PayloadFields::integer(const QString& key) {
    const std::optional<QJsonValue> v = present(key);
    if (!v) return std::nullopt;
    if (v->isDouble()) {
        const QVariant number = v->toVariant();
        if (number.typeId() == QMetaType::LongLong) return number.toLongLong();
        const double d = v->toDouble();
        // The range is tested before the cast, as converting a double outside it is undefined
        // behaviour. 1e3 reads as 1000; 12.5 differs from its truncation and is refused.
        if (fitsInt64(d) && std::trunc(d) == d) return static_cast<qint64>(d);
    }
    fail(key, QStringLiteral("not an integer"));
    return std::nullopt;
}

std::optional<qint64> PayloadFields::toInteger(const QString& key) {
    const std::optional<QJsonValue> v = present(key);
    if (!v) return std::nullopt;
    if (v->isDouble()) {
        const QVariant number = v->toVariant();
        if (number.typeId() == QMetaType::LongLong) return number.toLongLong();
        // Truncating drops the fraction in both directions: 3.7 gives 3 and -3.7 gives -3.
        const double d = std::trunc(v->toDouble());
        if (fitsInt64(d)) return static_cast<qint64>(d);
    }
    fail(key, QStringLiteral("not a number in range"));
    return std::nullopt;
}

std::optional<QJsonObject> PayloadFields::object(const QString& key) {
    const std::optional<QJsonValue> v = present(key);
    if (!v) return std::nullopt;
    if (!v->isObject()) {
        fail(key, QStringLiteral("not an object"));
        return std::nullopt;
    }
    return v->toObject();
}

// Passes nothing through without a new error, since the 64-bit reader has already recorded one if
// the value was bad. 2147483648 fits qint64 but is one above the int maximum, so it fails here.
std::optional<int> PayloadFields::narrow(const QString& key, std::optional<qint64> value) {
    if (!value) return std::nullopt;
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        fail(key, QStringLiteral("out of range"));
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<int> PayloadFields::integer32(const QString& key) {
    return narrow(key, integer(key));
}

std::optional<int> PayloadFields::toInteger32(const QString& key) {
    return narrow(key, toInteger(key));
}

}  // namespace velora
