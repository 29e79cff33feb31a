#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace velora {

// Router locations: a path ("/user_detail/u1") with an optional query
// ("?from=conversation&showChatButton=false"). Parameters are percent-encoded
// when a location is built and decoded when it is matched, so any text
// (with "&", "#", "/", "+", spaces or Chinese) travels unchanged.

// UTF-8 percent-encoding of everything except the unreserved characters
// (letters, digits, "-", ".", "_", "~").
QString encodeComponent(const QString& text);
// Reverses it. "+" stays "+": a value written into a location unencoded
// (as some callers do with ids) keeps its plus signs.
QString decodeComponent(const QString& text);

// Builds a location from a path pattern: each ":name" segment is replaced by
// the encoded parameter (the empty text when it is missing, which then
// matches no route), and the query pairs are appended in the given order,
// each key and value encoded.
//
//     buildLocation("/user_detail/:userId", {{"userId", id}}, {{"from", "conversation"}})
QString buildLocation(const QString& pattern, const QHash<QString, QString>& pathParameters = {},
                      const QList<QPair<QString, QString>>& query = {});

struct ParsedLocation {
    QString path;  // still encoded; "/" prefixed, no trailing "/" except for the root
    QString queryString;
    QList<QPair<QString, QString>> query;  // decoded, in order
};

// Splits a location into its path and decoded query; a "#fragment" is dropped.
ParsedLocation parseLocation(const QString& location);

}  // namespace velora
