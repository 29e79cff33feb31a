#pragma once

// Serves files from a thread of its own, as a server elsewhere would: a
// player's reading never waits for the test's event loop. Beside them, an
// address that takes connections and never answers.
#include <QHash>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace velora::test {

class VideoServer {
public:
    // `files`: path → (content type, bytes).
    explicit VideoServer(QHash<QString, std::pair<QByteArray, QByteArray>> files) {
        thread_.start();
        anchor_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            anchor_,
            [this, files] {
                auto* server = new QHttpServer(anchor_);
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    const auto [type, bytes] = it.value();
                    server->route(it.key(), [type, bytes] { return QHttpServerResponse(type, bytes); });
                }
                port_ = server->listen(QHostAddress::LocalHost, 0);
                auto* silent = new QTcpServer(anchor_);
                QObject::connect(silent, &QTcpServer::newConnection, silent, [silent] {
                    // Held open and never read or answered.
                    while (QTcpSocket* socket = silent->nextPendingConnection()) socket->setParent(silent);
                });
                silent->listen(QHostAddress::LocalHost, 0);
                silentPort_ = silent->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~VideoServer() {
        QMetaObject::invokeMethod(anchor_, [this] { delete anchor_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    // An address that never answers.
    QString silentUrl(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(silentPort_).arg(path);
    }

private:
    QThread thread_;
    QObject* anchor_ = new QObject;
    quint16 port_ = 0;
    quint16 silentPort_ = 0;
};

}  // namespace velora::test
