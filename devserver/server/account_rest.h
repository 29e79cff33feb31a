#pragma once

#include "devserver/server/envelope.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora::devserver {

// Shared pieces of the account service's REST routes.
namespace AccountRest {

// The REST API lives under "/api" on the API port.
QString path(const char* route);

// Bodies are small JSON objects; anything larger is refused before parsing.
inline constexpr qint64 kMaxBodyBytes = 1024 * 1024;

// The body as a JSON object; none when it is too large, not JSON or not an object.
std::optional<QJsonObject> body(const QHttpServerRequest& request, qint64 maxBytes = kMaxBodyBytes);
// A text member of at most maxLength characters; none when absent or not a text.
std::optional<QString> text(const QJsonObject& object, const QString& key, int maxLength);
// A query value (decoded); empty when absent.
QString query(const QHttpServerRequest& request, const QString& key);
// The raw bearer token of "Authorization: Bearer <token>"; empty when none.
QString bearerToken(const QHttpServerRequest& request);

QHttpServerResponse badRequest();
QHttpServerResponse serviceError();

// "yyyy-MM-dd HH:mm:ss" in the server's time zone; null for 0.
QJsonValue timeText(qint64 ms);
// Null for an empty text.
QJsonValue textOrNull(const QString& text);

}  // namespace AccountRest

}  // namespace velora::devserver
