#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>

namespace velora::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpResult {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const;
    QJsonObject json() const;
};

// Blocking-looking HTTP calls for tests.
class HttpTestClient {
public:
    // How a call waits for its answer. `turning`: this thread's event loop
    // runs meanwhile, so a client in this process goes on; the body reaches
    // Qt's network thread 16 KiB at a time, each piece a round trip between
    // the threads, which takes a turn of both on a busy machine. `held`:
    // this thread stands still while a thread of Qt's own sends the body
    // whole and reads the answer; for tests without a client in the process.
    enum class Wait { turning, held };

    HttpResult send(const QByteArray& verb, const QString& url, const QByteArray& body = {},
                    const HeaderList& headers = {}, Wait wait = Wait::turning);
    HttpResult get(const QString& url, const HeaderList& headers = {}) { return send("GET", url, {}, headers); }
    // A JSON POST with an optional bearer token; the answer parsed as an object.
    QJsonObject postJson(const QString& url, const QJsonObject& body, const QString& token = {});

private:
    QNetworkAccessManager nam_;
};

// One exchange on a fresh connection without an HTTP library: writes `data`
// and reads one response (head and Content-Length body); with `awaitClose`
// it then waits for the server to end the connection.
struct RawResponse {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool serverClosed = false;  // the server ended the connection after answering
};
RawResponse rawExchange(quint16 port, const QByteArray& data, bool awaitClose = false);

}  // namespace velora::test
