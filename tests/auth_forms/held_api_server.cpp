/*
 * Accepts loopback HTTP connections, collects each request until its headers and body are
 * complete, and stores it together with its socket without replying. A later answerOk or
 * answerFailure picks a request by index, and `write` sends the JSON envelope and closes the
 * connection. Requests are never removed, so an index keeps its meaning for the life of the
 * server. Everything runs through Qt signals, so the test has to keep the event loop turning for
 * requests to arrive.
 */
#include "held_api_server.h"

#include <QJsonDocument>
#include <QUrl>

namespace velora::test {

HeldApiServer::HeldApiServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
}

QString HeldApiServer::apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort()); }

void HeldApiServer::onReadyRead(QTcpSocket* socket) {
    // A request may arrive in several pieces, so the bytes so far are kept on the socket itself
    // and joined with the new ones.
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    socket->setProperty("buffered", buffered);
    const qsizetype headerEnd = buffered.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffered.left(headerEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        // 15 is the length of "content-length:". A request without that header keeps length 0 and
        // is complete once its headers are.
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    // The 4 covers the blank line's "\r\n\r\n"; until the whole body is there, the next readyRead
    // tries again.
    if (buffered.size() < headerEnd + 4 + length) return;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = first.value(0);
    request.path = QUrl(QString::fromUtf8(first.value(1))).path();
    request.body = buffered.mid(headerEnd + 4, length);
    request.socket = socket;
    socket->setProperty("buffered", QByteArray());
    requests_.push_back(std::move(request));
}

void HeldApiServer::answerOk(size_t index, const QJsonValue& data) {
    write(index, 200, QJsonObject{{"code", 0}, {"success", true}, {"msg", "ok"}, {"data", data}});
}

void HeldApiServer::answerFailure(size_t index, const QString& msg, int status) {
    write(index, status, QJsonObject{{"code", status}, {"success", false}, {"msg", msg}, {"data", QJsonValue()}});
}

void HeldApiServer::write(size_t index, int status, const QJsonObject& envelope) {
    // `at` throws for an index that has not arrived yet, so a test waits for the request before
    // answering it.
    Request& request = requests_.at(index);
    request.answered = true;
    if (!request.socket) return;
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                       "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    request.socket->write(reply);
    request.socket->disconnectFromHost();
}

}  // namespace velora::test
