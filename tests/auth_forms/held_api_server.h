#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace velora::test {

// A loopback HTTP endpoint that holds every request until the test answers
// it, so the order in which answers arrive is the test's to choose.
class HeldApiServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;  // without the query
        QByteArray body;
        QPointer<QTcpSocket> socket;
        bool answered = false;
    };

    HeldApiServer();
    // "http://127.0.0.1:<port>/api"
    QString apiUrl() const;

    const std::vector<Request>& requests() const { return requests_; }
    // Answers request `index` with an envelope around `data` (ok), or a
    // failed envelope with `msg` (by default in an HTTP 200 answer).
    void answerOk(size_t index, const QJsonValue& data);
    void answerFailure(size_t index, const QString& msg, int status = 200);

private:
    void onReadyRead(QTcpSocket* socket);
    void write(size_t index, int status, const QJsonObject& envelope);

    QTcpServer server_;
    std::vector<Request> requests_;
};

}  // namespace velora::test
