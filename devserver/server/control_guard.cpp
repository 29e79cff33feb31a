#include "devserver/server/control_guard.h"

#include "devserver/server/api_server.h"

#include <QUrl>

namespace velora::devserver {

bool isLoopbackHost(const QHttpServerRequest& request) {
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(ApiServer::header(request, "host")));
    const QString host = url.host().toLower();
    return url.isValid() && (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost"));
}

}  // namespace velora::devserver
