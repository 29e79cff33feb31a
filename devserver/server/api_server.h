#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;

namespace velora::devserver {

// The HTTP server of the API port (REST API, file server, control API).
// Route owners register on http(); the bearer-token check goes through one
// replaceable validator.
class ApiServer : public QObject {
    Q_OBJECT
public:
    // Token → account id, or none when the token is unknown or expired.
    using TokenValidator = std::function<std::optional<QString>(const QString& token)>;

    explicit ApiServer(QObject* parent = nullptr);
    ~ApiServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Error text on failure.
    std::optional<QString> listen(quint16 port);
    quint16 port() const;
    QHttpServer& http() { return *http_; }
    // The TCP connection under a WebSocket this port upgraded (it stays a
    // child of the listening server), found by its two ends; none when it is
    // not there. Its readyRead tells of every frame, pings included.
    QTcpSocket* connectionOf(const QWebSocket& socket) const;

    void setTokenValidator(TokenValidator validator) { validator_ = std::move(validator); }
    // The account of the request's "Authorization: Bearer <token>", or none.
    std::optional<QString> authenticate(const QHttpServerRequest& request) const;

    // The request body as a JSON object; none for anything else.
    static std::optional<QJsonObject> jsonObjectBody(const QHttpServerRequest& request);
    // A request header by case-insensitive name; empty when absent.
    static QByteArray header(const QHttpServerRequest& request, const QByteArray& name);

private:
    QHttpServer* http_;
    QTcpServer* tcp_ = nullptr;
    TokenValidator validator_;
    // Statements failed in this process when the request now handled began.
    quint64 failedBefore_ = 0;
};

}  // namespace velora::devserver
