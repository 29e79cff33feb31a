#pragma once

#include "test_images.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QStringList>
#include <QTcpServer>

namespace velora::test {

// A loopback HTTP server that records the paths asked for and answers each
// with a canned body and status (404 for unknown paths).
class ImageServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/png";
    };

    ImageServer() {
        server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            seen_.append(path);
            const auto it = replies_.constFind(path);
            if (it == replies_.constEnd()) {
                responder.write(QByteArray(), "text/plain", QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            responder.write(it->body, it->contentType.constData(), static_cast<QHttpServerResponder::StatusCode>(it->status));
        });
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    void answer(const QString& path, Reply reply) { replies_.insert(path, std::move(reply)); }
    int count(const QString& path) const { return static_cast<int>(seen_.count(path)); }
    const QStringList& seen() const { return seen_; }

    static QByteArray png(const QSize& size, const QColor& color) { return pngBytes(color, size); }

private:
    QHttpServer server_;
    quint16 port_ = 0;
    QHash<QString, Reply> replies_;
    QStringList seen_;
};

}  // namespace velora::test
