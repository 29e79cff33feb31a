#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::json_fields {

// Tolerant readers of one key of a response object: a missing key or null
// gives none; texts take the value's text form; integers parse the text form
// in decimal (none when it does not parse); flags are true only for JSON true.
std::optional<QString> text(const QJsonObject& o, const char* key);
std::optional<qint64> integer(const QJsonObject& o, const char* key);
bool flag(const QJsonObject& o, const char* key);
// None for a missing key or null; false in `ok` when the value is no array.
std::optional<QStringList> textList(const QJsonObject& o, const char* key, bool& ok);

}  // namespace velora::json_fields
