#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace velora::test {

// A loopback HTTP server with fixed answers per path, for the cases the
// loopback services never produce: odd statuses, a forged signature, silence.
class CannedServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false;  // takes the request and never answers
    };

    CannedServer();
    void set(const QByteArray& path, Answer answer) { answers_.insert(path, std::move(answer)); }
    QString url(const QString& path) const;
    // Requests whose head arrived.
    int requestCount() const { return requests_; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QByteArray, Answer> answers_;
    int requests_ = 0;
};

}  // namespace velora::test
