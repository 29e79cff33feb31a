/*
 * Stands in for the outside world of the media tests: a full disk, two loopback servers and a
 * replaceable configuration. HttpFake sends whole canned replies and keeps the requests for later
 * checks, while RawServer leaves each byte of the answer to the test. Both answer from Qt's event
 * loop, so a test has to let events run before anything arrives. FullDisk and ScopedConfig change
 * process-wide state in their constructors and undo it in their destructors.
 */
#pragma once

#include "core/config/app_config.h"
#include "platform/clock/clock.h"
#include "shared/media/file_download_util_stream.h"
#include "recording_clock.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include <sys/socket.h>

namespace velora::test {

// While it lives every download is written to a device whose writes fail
// as on a full disk (ENOSPC).
class FullDisk {
public:
    // The opener ignores the path it is asked for and hands out /dev/full, which opens normally
    // but refuses the data. QFile buffers, so a small write may fail only when it is flushed. Null
    // is returned where the device cannot be opened.
    FullDisk() {
        DownloadStream::setSinkOpenerForTest([](const QString&) {
            auto full = std::make_unique<QFile>(QStringLiteral("/dev/full"));
            return full->open(QIODevice::WriteOnly) ? std::move(full) : nullptr;
        });
    }
    // Sets an empty opener rather than the one before, so of two nested objects the inner one's
    // end also ends the outer one's effect.
    ~FullDisk() { DownloadStream::setSinkOpenerForTest({}); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

// An HTTP server on 127.0.0.1 that records every request and answers each
// path with a canned reply (200 with an empty success envelope otherwise).
class HttpFake {
public:
    struct Seen {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Returns all values in the order of arrival, since a header may be sent twice; the list
        // is empty when it is absent.
        QList<QByteArray> header(const QByteArray& name) const {
            QList<QByteArray> out;
            for (const auto& [k, v] : headers)
                if (k.compare(name, Qt::CaseInsensitive) == 0) out.append(v);
            return out;
        }
    };
    struct Reply {
        int status = 200;
        QByteArray body = R"({"code":0,"success":true,"data":null})";
    };

    // No route is registered, so the missing handler gets every request. Replies are looked up by
    // path alone: "/m?x=1" gets the reply set for "/m".
    HttpFake() {
        server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            seen_.append(Seen{methodName(request.method()), request.url(), request.headers(), request.body()});
            const Reply reply = replies_.value(request.url().path(), Reply());
            responder.write(reply.body, {{"Content-Type", "application/json"}},
                            static_cast<QHttpServerResponder::StatusCode>(reply.status));
        });
        // Port 0 lets the system pick a free port, so servers can run side by side; origin() needs
        // the number returned here.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    void answer(const QString& path, Reply reply) { replies_.insert(path, std::move(reply)); }
    // The text is pasted into the envelope unchanged, so it must itself be valid JSON.
    void answerData(const QString& path, const QByteArray& dataJson) {
        answer(path, Reply{200, R"({"code":0,"success":true,"data":)" + dataJson + "}"});
    }
    const QList<Seen>& seen() const { return seen_; }
    int count(const QByteArray& method) const {
        int n = 0;
        for (const Seen& s : seen_) n += s.method == method ? 1 : 0;
        return n;
    }

private:
    static QByteArray methodName(QHttpServerRequest::Method m) {
        switch (m) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Put: return "PUT";
        default: return "OTHER";
        }
    }

    QHttpServer server_;
    quint16 port_ = 0;
    QHash<QString, Reply> replies_;
    QList<Seen> seen_;
};

// A bare TCP server for faults: each connection is handed to `onRequest`
// once its request head has arrived; the handler may answer, hold, stall or
// reset it. Records the clock time of every connection.
class RawServer {
public:
    // Looked up when a head is complete, so a test may replace it between connections. While it is
    // empty, connections stay open without an answer.
    std::function<void(QTcpSocket*)> onRequest;

    RawServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this]() {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Taken from the shared Clock, so under a virtual clock the times are virtual too.
                connectionTimes_.push_back(Clock::instance().nowMs());
                sockets_.append(socket);
                // A head may arrive in several reads; this buffer and flag belong to one
                // connection and outlive the loop turn through the lambda's shared pointers.
                auto head = std::make_shared<QByteArray>();
                auto handled = std::make_shared<bool>(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, handled]() {
                    if (*handled) {
                        socket->readAll();
                        return;
                    }
                    *head += socket->readAll();
                    if (!head->contains("\r\n\r\n")) return;
                    *handled = true;
                    // Whatever came in the same read after the blank line, such as the start of a
                    // body, is kept with the head.
                    heads_.append(*head);
                    if (onRequest) onRequest(socket);
                });
            }
        });
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + path;
    }
    int requests() const { return int(heads_.size()); }
    const QList<QByteArray>& heads() const { return heads_; }
    const std::vector<qint64>& connectionTimes() const { return connectionTimes_; }
    // The QPointer becomes null when its socket is deleted, so null can also mean that the last
    // connection is gone.
    QTcpSocket* lastSocket() const { return sockets_.isEmpty() ? nullptr : sockets_.last().data(); }

    // Closes the connection with a reset rather than an orderly close.
    static void reset(QTcpSocket* socket) {
        // Linger switched on with a time of zero makes the close send a reset and drop unsent
        // data.
        struct linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
    }
    // A negative length leaves the header out, and then only the closing of the connection ends
    // the body. Zero announces an empty one.
    static QByteArray head(qint64 contentLength) {
        QByteArray h = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (contentLength >= 0) h += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
        return h + "\r\n";
    }

private:
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QList<QByteArray> heads_;
    std::vector<qint64> connectionTimes_;
};

// Points the file server and the hosts at test values for one scope.
class ScopedConfig {
public:
    // The change is made on a copy that then replaces the whole configuration, so fields it does
    // not touch keep their current values. Nested objects must end in reverse order for the first
    // values to return.
    explicit ScopedConfig(const std::function<void(AppConfig&)>& change) : saved_(AppConfig::instance()) {
        AppConfig config = saved_;
        change(config);
        AppConfig::replace(config);
    }
    ~ScopedConfig() { AppConfig::replace(saved_); }

private:
    AppConfig saved_;
};

}  // namespace velora::test
