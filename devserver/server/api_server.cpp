/*
 * Runs the HTTP server of the API port on the loopback address and gives route handlers helpers
 * for bearer tokens, headers and JSON bodies. It also turns database failures into one uniform
 * answer: a rule registered in the constructor, before other code can reach http(), stores the
 * failed-statement count in failedBefore_, and the afterRequest hook compares it with the count
 * once the handler is done. There is one such field per server, so the scheme relies on a handler
 * finishing before the next request is matched.
 */
#include "devserver/server/api_server.h"

#include "devserver/core/sql.h"
#include "devserver/server/envelope.h"

#include <QHttpServerRouterRule>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

namespace velora::devserver {

namespace {
// Asked first for every request, it matches none: it only notes how many
// statements had failed before the request's own handler runs.
class RequestStart : public QHttpServerRouterRule {
public:
    // The pointer leads to the server's own failedBefore_, which the afterRequest hook reads
    // later.
    RequestStart(quint64* failedBefore, RouterHandler handler)
        : QHttpServerRouterRule(QStringLiteral("/"), std::move(handler)), failedBefore_(failedBefore) {}

protected:
    bool matches(const QHttpServerRequest&, QRegularExpressionMatch*) const override {
        *failedBefore_ = Sql::failedStatements();
        // A false answer makes the router go on to the real routes; true would end each request
        // here with the placeholder 404.
        return false;
    }

private:
    quint64* failedBefore_;
};
}  // namespace

ApiServer::ApiServer(QObject* parent) : QObject(parent), http_(new QHttpServer(this)) {
    // The HTTP status is set to 404 as well, so a client can tell an unknown path without reading
    // the body.
    http_->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        QHttpServerResponse response = Envelope::fail(404, QStringLiteral("Not found"));
        responder.write(response.data(), response.mimeType(), QHttpServerResponder::StatusCode::NotFound);
    });
    // A request during which a statement failed answers a service error,
    // whatever its handler made of the failure (nothing found, an empty list).
    http_->route<RequestStart>(&failedBefore_, [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound); });
    http_->afterRequest([this](QHttpServerResponse&& response) {
        if (Sql::failedStatements() == failedBefore_) return std::move(response);
        // The replacement is built from nothing, so headers and body set by the handler are
        // dropped with its answer.
        QHttpServerResponse failed(QByteArrayLiteral("application/json"),
                                   QJsonDocument(Envelope::body(500, false, QStringLiteral("service error"), {}))
                                       .toJson(QJsonDocument::Compact),
                                   QHttpServerResponder::StatusCode::InternalServerError);
        return failed;
    });
}

ApiServer::~ApiServer() = default;

std::optional<QString> ApiServer::listen(quint16 port) {
    auto* tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        // The text is copied before the socket object that holds it is deleted.
        const QString error = tcp->errorString();
        delete tcp;
        return error;
    }
    // bind() needs a server that already listens, hence the order. tcp_ is set only after success,
    // so port() keeps answering 0 after a failed first try.
    http_->bind(tcp);
    tcp_ = tcp;
    return std::nullopt;
}

quint16 ApiServer::port() const { return tcp_ ? tcp_->serverPort() : 0; }

QTcpSocket* ApiServer::connectionOf(const QWebSocket& socket) const {
    if (!tcp_) return nullptr;
    for (QTcpSocket* connection : tcp_->findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Peer is compared with peer and local with local, because both objects describe the
        // connection from the server's end.
        if (connection->peerPort() == socket.peerPort() && connection->localPort() == socket.localPort() &&
            connection->peerAddress() == socket.peerAddress())
            return connection;
    }
    return nullptr;
}

std::optional<QString> ApiServer::authenticate(const QHttpServerRequest& request) const {
    const QByteArray value = header(request, QByteArrayLiteral("authorization")).trimmed();
    static const QByteArray scheme = QByteArrayLiteral("bearer ");
    // Only the scheme is lowercased for the comparison, so "BEARER AbC" passes and the token stays
    // "AbC". Without a validator no request has an account.
    if (!validator_ || value.size() <= scheme.size() || value.left(scheme.size()).toLower() != scheme) return std::nullopt;
    const QString token = QString::fromLatin1(value.mid(scheme.size()).trimmed());
    if (token.isEmpty()) return std::nullopt;
    return validator_(token);
}

std::optional<QJsonObject> ApiServer::jsonObjectBody(const QHttpServerRequest& request) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &error);
    // An empty body fails to parse, and a valid array such as [1] parses but is not an object;
    // both give none.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QByteArray ApiServer::header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        // When a header is repeated, the first match wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

}  // namespace velora::devserver
