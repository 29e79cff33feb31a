/*
 * Gives client tests two loopback servers: one that records requests and answers at once, and one
 * that takes requests in and stays silent. Both listen from their constructor on a port the system
 * picks, so tests build their addresses from base() or origin(). They work through signals and
 * handlers on the event loop of the thread that made them, so a test has to run that loop before a
 * request is seen or answered.
 */
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace velora::test {

// An HTTP server on 127.0.0.1 that records every request and answers each
// path with a canned response (200 with an empty success envelope otherwise).
class TestServer {
public:
    struct Seen {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Every value of a header, matched in any letter case.
        QList<QByteArray> header(const QByteArray& name) const {
            // The result keeps the order of arrival and holds repeated headers one by one; it is
            // empty when the header is absent.
            QList<QByteArray> out;
            for (const auto& [k, v] : headers)
                if (k.compare(name, Qt::CaseInsensitive) == 0) out.append(v);
            return out;
        }
    };
    struct Reply {
        int status = 200;
        QByteArray body = R"({"code":0,"success":true,"data":null})";
        QByteArray location = {};  // for redirects
    };

    TestServer() {
        // No route is registered, so each request ends up in this one handler, whatever its method
        // or path.
        server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            Seen seen{methodName(request.method()), request.url(), request.headers(), request.body()};
            // Recorded before the answer is written: a client that has its reply can rely on the
            // request being in seen().
            seen_.append(seen);
            // Looked up by path alone, so the query and the method make no difference to the
            // answer.
            const Reply reply = replies_.value(request.url().path(), Reply());
            const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
            if (!reply.location.isEmpty())
                responder.write(reply.body, {{"Content-Type", "application/json"}, {"Location", reply.location}}, status);
            else
                responder.write(reply.body, {{"Content-Type", "application/json"}}, status);
        });
        // Port 0 asks the system for a free port; listen returns the one it got.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return port_; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString base() const { return origin() + QStringLiteral("/api"); }
    // The key is the whole path, "/api" included when the client uses base(). A second answer for
    // a path replaces the first.
    void answer(const QString& path, Reply reply) { replies_.insert(path, std::move(reply)); }
    const QList<Seen>& seen() const { return seen_; }
    // Needs at least one recorded request, and the reference holds only until the next one is
    // appended.
    const Seen& last() const { return seen_.last(); }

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

// Accepts connections and reads requests but never answers.
class StalledServer {
public:
    StalledServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this]() {
            // One signal can stand for several waiting connections, hence the loop. What the
            // sockets receive runs together in one buffer.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { received_ += socket->readAll(); });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort()); }
    const QByteArray& received() const { return received_; }

private:
    QTcpServer server_;
    QByteArray received_;
};

}  // namespace velora::test
