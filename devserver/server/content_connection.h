#pragma once

#include "devserver/server/content_server.h"
#include "platform/clock/clock.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QFile;
class QTcpSocket;

namespace velora::devserver {

class IncomingObject;
struct RequestHead;

// One client connection of the content port, HTTP/1.1 with keep-alive.
// Uploads: the head is checked (key, signature, expiry, Content-Length against
// the signed limit) before any body byte is read; the body then streams to a
// temporary file that becomes the object only when complete. Downloads stream
// from disk with Range support. A refused request is answered, the sending
// side closed, and what the client still sends is discarded for a short while
// so that it can read the answer. A request head gets 10 s to arrive whole.
class ContentConnection : public QObject {
    Q_OBJECT
public:
    ContentConnection(QTcpSocket* socket, const ContentServices& services, QObject* parent);
    ~ContentConnection() override;

private:
    enum class State { Head, Body, Sending, Lingering, Closing };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void onReadyRead();
    void onBytesWritten();
    bool readHead();
    void dispatch(const RequestHead& head);
    void handleUpload(const RequestHead& head);
    void handleDownload(const RequestHead& head, bool headOnly);
    void readBody();
    void finishUpload();
    void pumpFile();
    void respond(int status, Headers headers, const QByteArray& body, bool headOnly = false);
    void refuse(int status, const QByteArray& text, Headers headers = {});
    void endRequest();
    void shutdownSending();
    void checkIdle();
    // Ends the connection at once; an unfinished upload is discarded.
    void drop();

    QTcpSocket* socket_;
    ContentServices services_;
    State state_ = State::Head;
    QByteArray head_;
    bool keepAlive_ = true;
    std::unique_ptr<IncomingObject> incoming_;
    qint64 bodyRemaining_ = 0;
    QByteArray chunk_;
    std::unique_ptr<QFile> file_;
    qint64 sendRemaining_ = 0;
    qint64 lastActivityMs_ = 0;
    qint64 lingerStartMs_ = 0;
    qint64 lingerBytes_ = 0;
    // What a refused request may still send and have read and dropped: its
    // declared body, so that the refusal reaches a client that sends its
    // whole body before it reads the answer.
    qint64 lingerAllowance_ = 0;
    bool sendingShut_ = false;
    bool dropped_ = false;
    ClockTimer idleTimer_;
    ClockTimer headTimer_;  // from the first byte of a request head until it is whole
};

}  // namespace velora::devserver
