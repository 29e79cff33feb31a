#pragma once

#include <QJsonObject>
#include <QList>
#include <QWebSocket>

#include <optional>

namespace velora::test {

// A scripted chat client on the server's WebSocket gateway (JSON frames).
class ChatTestSocket {
public:
    ChatTestSocket();
    bool open(quint16 apiPort);
    bool isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // Sends one request and waits for its answer ({"code": -1} when none comes).
    QJsonObject request(const QString& op, const QJsonObject& args = {});
    // The data of the first event `name` that arrived or arrives in time
    // (taken out of the received list).
    std::optional<QJsonObject> waitEvent(const QString& name, int timeoutMs = 5000);

private:
    QWebSocket socket_;
    qint64 nextId_ = 1;
    QList<QJsonObject> frames_;
};

}  // namespace velora::test
