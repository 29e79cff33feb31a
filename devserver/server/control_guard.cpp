/*
 * Judges control requests by their headers and method alone, before a handler reads the body. The
 * checks go from Host to page origin to content type, and the first that fails sets the answer,
 * 403 or 415. A request that passes them yields nullopt, on which controlGuarded runs the wrapped
 * handler.
 */
#include "devserver/server/control_guard.h"

#include "devserver/server/api_server.h"

#include <QUrl>

namespace velora::devserver {

namespace {
bool isCrossSite(const QHttpServerRequest& request) {
    // Origin counts whatever its value, so even a same-origin page that sends one is refused. A
    // client that sends neither header passes.
    for (const auto& [key, value] : request.headers()) {
        if (key.compare("origin", Qt::CaseInsensitive) == 0) return true;
        if (key.compare("sec-fetch-site", Qt::CaseInsensitive) == 0) {
            const QByteArray site = value.trimmed().toLower();
            if (site != "none" && site != "same-origin") return true;
        }
    }
    return false;
}

bool hasJsonBody(const QHttpServerRequest& request) {
    const QByteArray type = ApiServer::header(request, QByteArrayLiteral("content-type"));
    // Parameters are cut off first, so "application/json; charset=utf-8" passes.
    return type.split(';').first().trimmed().toLower() == "application/json";
}
}  // namespace

bool isLoopbackHost(const QHttpServerRequest& request) {
    // Parsing as a URL drops the port: "LOCALHOST:8080" is compared as "localhost".
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(ApiServer::header(request, "host")));
    const QString host = url.host().toLower();
    return url.isValid() && (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost"));
}

std::optional<QHttpServerResponse> controlRefusal(const QHttpServerRequest& request) {
    if (!isLoopbackHost(request)) return Envelope::fail(403, QStringLiteral("Control API is for loopback use"));
    if (isCrossSite(request)) return Envelope::fail(403, QStringLiteral("Control API refuses requests made by web pages"));
    if (request.method() == QHttpServerRequest::Method::Post && !hasJsonBody(request))
        return Envelope::fail(415, QStringLiteral("Control API takes Content-Type: application/json"));
    return std::nullopt;
}

}  // namespace velora::devserver
