/*
 * Answers HTTP requests by hand on a plain TCP socket, which leaves the status and body entirely
 * to the test. Bytes gather per socket until the request head is complete; then the path picks an
 * answer, which goes out once before the connection closes.
 */
#include "canned_server.h"

namespace velora::test {

CannedServer::CannedServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { serve(socket); });
        }
    });
}

QString CannedServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void CannedServer::serve(QTcpSocket* socket) {
    // A head may arrive in several reads, so what came so far is kept on the socket itself.
    const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    socket->setProperty("received", received);
    if (!received.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    ++requests_;
    const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
    // The target as sent, query included: "/a?x=1" does not find an answer set for "/a".
    const QByteArray path = requestLine.value(1);
    const auto found = answers_.constFind(path);
    const Answer answer = found != answers_.constEnd() ? *found : Answer{404, "not found", false};
    if (answer.silent) return;  // the socket stays open until the server goes
    // HTTP allows no body with a 304, so a body set for one is dropped.
    const QByteArray body = answer.status == 304 ? QByteArray() : answer.body;
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the written bytes have gone out.
    socket->disconnectFromHost();
}

}  // namespace velora::test
