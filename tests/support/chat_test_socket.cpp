/*
 * Talks to the chat gateway as a scripted client and keeps each received text frame in one list,
 * in order of arrival. Both request() and waitEvent() take their match out of that list and leave
 * the others, so an answer and an event may arrive in either order. open() has to succeed first.
 */
#include "chat_test_socket.h"

#include "test_util.h"

#include <QJsonDocument>
#include <QUrl>

namespace velora::test {

ChatTestSocket::ChatTestSocket() {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        frames_.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
}

bool ChatTestSocket::open(quint16 apiPort) {
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(apiPort)));
    return waitUntil([this]() { return socket_.state() == QAbstractSocket::ConnectedState; });
}

QJsonObject ChatTestSocket::request(const QString& op, const QJsonObject& args) {
    // Each request gets a fresh number, by which its answer is told from late answers to earlier
    // requests.
    const qint64 id = nextId_++;
    socket_.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"id", id}, {"op", op}, {"args", args}}).toJson(QJsonDocument::Compact)));
    QJsonObject answer{{"code", -1}};
    waitUntil([&]() {
        for (qsizetype i = 0; i < frames_.size(); ++i) {
            if (frames_[i].contains("id") && frames_[i].value("id").toInteger() == id) {
                answer = frames_.takeAt(i);
                return true;
            }
        }
        return false;
    });
    return answer;
}

std::optional<QJsonObject> ChatTestSocket::waitEvent(const QString& name, int timeoutMs) {
    std::optional<QJsonObject> data;
    waitUntil(
        [&]() {
            // Searches from the oldest frame, including those that came in during earlier waits,
            // so two events of one name are handed out in order by two calls.
            for (qsizetype i = 0; i < frames_.size(); ++i) {
                if (frames_[i].value("event").toString() == name) {
                    data = frames_.takeAt(i).value("data").toObject();
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return data;
}

}  // namespace velora::test
