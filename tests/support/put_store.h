#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <optional>

#include <sys/socket.h>

namespace velora::test {

// An object store taking streamed PUTs: it counts the PUTs each path gets,
// keeps the body of each one it takes whole, and answers it 200. While
// `breakAfter` is set, every PUT is broken off once that many bytes of its
// body came (the rest still on its way): the store closes its side unanswered.
class PutStore {
public:
    std::optional<qint64> breakAfter;

    PutStore() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this]() {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto put = std::make_shared<Put>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, put]() { read(socket, *put); });
            }
        });
    }

    QString url(const QString& pathAndQuery) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + pathAndQuery;
    }
    // How many PUTs `path` got, whole or not.
    int puts(const QString& path) const { return puts_.value(path); }
    int allPuts() const {
        int n = 0;
        for (int count : puts_) n += count;
        return n;
    }
    // The body of the last PUT to `path` taken whole.
    QByteArray stored(const QString& path) const { return stored_.value(path); }

private:
    struct Put {
        QByteArray head;
        QString path;
        qint64 length = -1;
        QByteArray body;
        std::optional<qint64> breakAt;
        bool done = false;
    };

    void read(QTcpSocket* socket, Put& put) {
        if (put.done) return void(socket->readAll());
        if (put.length < 0) {
            put.head += socket->readAll();
            const qsizetype end = put.head.indexOf("\r\n\r\n");
            if (end < 0) return;
            put.body = put.head.mid(end + 4);
            const QList<QByteArray> lines = put.head.left(end).split('\n');
            put.path = QString::fromLatin1(lines.first().split(' ').value(1).split('?').first());
            for (const QByteArray& line : lines)
                if (line.toLower().startsWith("content-length:")) put.length = line.mid(15).trimmed().toLongLong();
            put.length = std::max<qint64>(put.length, 0);
            ++puts_[put.path];
            put.breakAt = breakAfter;
        } else {
            put.body += socket->readAll();
        }
        if (put.breakAt && put.body.size() >= *put.breakAt) {
            // Ends its side of the connection without an answer; what still
            // comes is read and dropped.
            put.done = true;
            socket->flush();
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        } else if (put.body.size() >= put.length) {
            put.done = true;
            stored_.insert(put.path, put.body.left(put.length));
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    }

    QTcpServer server_;
    QHash<QString, int> puts_;
    QHash<QString, QByteArray> stored_;
};

}  // namespace velora::test
