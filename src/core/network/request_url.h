#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace velora {

using QueryParams = QList<QPair<QString, QString>>;

// The base URL and the (already encoded) path joined as text, with each query
// key and value percent-encoded ("+" → "%2B", " " → "%20").
QUrl buildRequestUrl(const QString& baseUrl, const QString& path, const QueryParams& params = {});

// Whether a request URL path belongs to an endpoint that must not carry the
// bearer token: it equals or ends with the endpoint, or holds it followed by "/".
bool isPublicEndpointPath(const QString& urlPath);

// Same scheme, host and port (default ports filled in).
bool isSameOrigin(const QUrl& a, const QUrl& b);

}  // namespace velora
