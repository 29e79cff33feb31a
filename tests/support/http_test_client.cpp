/*
 * Sends requests for tests and hands back finished answers as plain values, by two separate
 * routes. The client route uses QNetworkAccessManager: send() waits for the reply, copies status,
 * error, body and headers out of it and releases it, and postJson() builds on that. The raw route
 * writes bytes to a socket of its own and cuts the answer apart by hand. A call that gets no
 * answer returns a result with status 0 instead of throwing.
 */
#include "http_test_client.h"

#include "test_util.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>

namespace velora::test {

QByteArray HttpResult::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QJsonObject HttpResult::json() const { return QJsonDocument::fromJson(body).object(); }

HttpResult HttpTestClient::send(const QByteArray& verb, const QString& url, const QByteArray& body,
                                const HeaderList& headers, Wait wait) {
    QNetworkRequest request{QUrl(url)};
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    // The answer comes when the server has done the work, however busy the
    // machine: the test's own time limit bounds the wait, not a share of it.
    constexpr int kAnswerBoundMs = 280'000;
    request.setTransferTimeout(kAnswerBoundMs);  // a held request has no other bound
    if (wait == Wait::held) request.setAttribute(QNetworkRequest::SynchronousRequestAttribute, true);
    QBuffer* buffer = nullptr;
    // Null and empty differ here: the default argument sends no body device at all, while an empty
    // but non-null array still gets a buffer.
    if (!body.isNull()) {
        buffer = new QBuffer;
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
    }
    // HEAD through its own call: as a custom verb the reply would wait for a body.
    QNetworkReply* reply = verb == "HEAD" ? nam_.head(request) : nam_.sendCustomRequest(request, verb, buffer);
    // The reply reads from the buffer while uploading, so the buffer has to live as long; as its
    // child it goes with the reply's deleteLater().
    if (buffer) buffer->setParent(reply);
    if (!waitUntil([reply]() { return reply->isFinished(); }, kAnswerBoundMs)) reply->abort();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}

QJsonObject HttpTestClient::postJson(const QString& url, const QJsonObject& body, const QString& token) {
    HeaderList headers{{"Content-Type", "application/json"}};
    if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toLatin1()});
    return send("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact), headers).json();
}

RawResponse rawExchange(quint16 port, const QByteArray& data, bool awaitClose) {
    RawResponse response;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&]() { return socket.state() == QAbstractSocket::ConnectedState; })) return response;
    socket.write(data);
    QByteArray received;
    qsizetype headEnd = -1;
    qint64 bodyLength = 0;
    const bool complete = waitUntil([&]() {
        received += socket.readAll();
        if (headEnd < 0) {
            headEnd = received.indexOf("\r\n\r\n");
            if (headEnd < 0) return false;
            static const QRegularExpression length(QStringLiteral("(?i)\\r\\ncontent-length:\\s*(\\d+)"));
            // Without a Content-Length the capture is empty and converts to 0, so the answer
            // counts as complete at the blank line.
            bodyLength = length.match(QString::fromLatin1(received.left(headEnd))).captured(1).toLongLong();
        }
        // With the blank line found at 80 and a length of 5, 89 bytes are needed.
        return received.size() >= headEnd + 4 + bodyLength;
    });
    if (!complete) return response;
    response.head = received.left(headEnd);
    response.body = received.mid(headEnd + 4, bodyLength);
    // In "HTTP/1.1 200 OK" the code starts at offset 9, after the eight-character version and a
    // space.
    response.status = response.head.mid(9, 3).toInt();
    if (awaitClose)
        response.serverClosed = waitUntil([&]() { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return response;
}

}  // namespace velora::test
