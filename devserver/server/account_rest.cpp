/*
 * Turns raw HTTP requests into checked values for the route handlers and builds their common error
 * answers. The readers report bad input as an empty optional or an empty text and leave the answer
 * to the handler, which usually sends badRequest.
 */
#include "devserver/server/account_rest.h"

#include "devserver/server/api_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

namespace velora::devserver {

namespace AccountRest {

QString path(const char* route) { return QStringLiteral("/api") + QLatin1String(route); }

std::optional<QJsonObject> body(const QHttpServerRequest& request, qint64 maxBytes) {
    const QByteArray bytes = request.body();
    if (bytes.size() > maxBytes) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is an array fails here too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QString> text(const QJsonObject& object, const QString& key, int maxLength) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    const QString s = value.toString();
    // Over-long text is refused, not cut, so a handler never works on a shortened value.
    if (s.size() > maxLength) return std::nullopt;
    return s;
}

QString query(const QHttpServerRequest& request, const QString& key) {
    return request.query().queryItemValue(key, QUrl::FullyDecoded);
}

QString bearerToken(const QHttpServerRequest& request) {
    const QByteArray value = ApiServer::header(request, QByteArrayLiteral("authorization")).trimmed();
    static const QByteArray scheme = QByteArrayLiteral("bearer ");
    // The value is already trimmed, so a header with the scheme but no token is too short and
    // gives an empty result. The scheme matches in either letter case; the token keeps its own.
    if (value.size() <= scheme.size() || value.left(scheme.size()).toLower() != scheme) return {};
    return QString::fromLatin1(value.mid(scheme.size()).trimmed());
}

QHttpServerResponse badRequest() { return Envelope::fail(400, QStringLiteral("请求参数错误")); }

QHttpServerResponse serviceError() { return Envelope::fail(500, QStringLiteral("服务器繁忙，请稍后重试")); }

QJsonValue timeText(qint64 ms) {
    if (ms == 0) return QJsonValue();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

}  // namespace AccountRest

}  // namespace velora::devserver
