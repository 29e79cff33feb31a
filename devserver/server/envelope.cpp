/*
 * Builds the JSON answers of the REST API: ok() and fail() pass through body() for the four-field
 * object, then jsonResponse(), which sets no HTTP status, so a failure's number appears only in
 * the JSON.
 */
#include "devserver/server/envelope.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora::devserver {

QJsonObject Envelope::body(int code, bool success, const QString& msg, const QJsonValue& data) {
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("success"), success},
                       {QStringLiteral("msg"), msg},
                       {QStringLiteral("data"), data}};
}

namespace {
QHttpServerResponse jsonResponse(const QJsonObject& object) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QJsonDocument(object).toJson(QJsonDocument::Compact));
}
}  // namespace

QHttpServerResponse Envelope::ok(const QJsonValue& data) {
    return jsonResponse(body(0, true, QStringLiteral("ok"), data));
}

QHttpServerResponse Envelope::fail(int code, const QString& msg) {
    // A default QJsonValue is null, so a failure still carries the "data" key.
    return jsonResponse(body(code, false, msg, QJsonValue()));
}

QHttpServerResponse Envelope::unauthorized() { return fail(401, QStringLiteral("未登录或登录已过期")); }

}  // namespace velora::devserver
