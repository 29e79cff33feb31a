#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

// Decodes a JSON text. Returns nothing, with the reason in `error`, when the
// text is not JSON (damaged, invalid UTF-8, nested too deep).
std::optional<QJsonValue> decodeJson(const QString& text, QString* error = nullptr);
// The same for a text that must hold an object.
std::optional<QJsonObject> decodeJsonObject(const QString& text, QString* error = nullptr);

// Keys of the map that holds an SDK custom element.
inline constexpr char16_t customElemDataKey[] = u"custom_elem_data";
inline constexpr char16_t customElemDescKey[] = u"custom_elem_desc";
inline constexpr char16_t customElemExtKey[] = u"custom_elem_ext";
inline constexpr char16_t customElemTypeKey[] = u"elem_type";

// The payload of a custom message: the decoded text under "custom_elem_data"
// when the map has that key (an SDK custom element), else the map itself (a
// local copy that holds its payload directly). Nothing, with the reason in
// `error`, when that text is not a JSON object.
std::optional<QJsonObject> customPayload(const QJsonObject& customData, QString* error = nullptr);

// Reads typed fields of a payload object that came from elsewhere. Absent and
// null keys read as nothing; a value of the wrong kind reads as nothing too and
// records an error, so that a reader can take all fields and then decide once
// whether the payload was readable.
class PayloadFields {
public:
    explicit PayloadFields(const QJsonObject& object) : object_(object) {}

    // A JSON string.
    std::optional<QString> text(const QString& key);
    // A JSON string, or a number or boolean in its text form.
    std::optional<QString> asText(const QString& key);
    // A whole number within the 64-bit range (12.0 is read, 12.5 is an error).
    std::optional<qint64> integer(const QString& key);
    // Any number, truncated towards zero; outside the 64-bit range an error.
    std::optional<qint64> toInteger(const QString& key);
    // The same two within the 32-bit range.
    std::optional<int> integer32(const QString& key);
    std::optional<int> toInteger32(const QString& key);
    std::optional<QJsonObject> object(const QString& key);

    bool ok() const { return error_.isEmpty(); }
    // The first error met, as "key: reason".
    const QString& error() const { return error_; }
    void fail(const QString& key, const QString& reason);

private:
    std::optional<QJsonValue> present(const QString& key) const;
    std::optional<int> narrow(const QString& key, std::optional<qint64> value);

    QJsonObject object_;
    QString error_;
};

}  // namespace velora
