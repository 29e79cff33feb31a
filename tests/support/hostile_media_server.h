#pragma once

#include "platform/clock/clock.h"
#include "shared/media/file_download_util_stream.h"
#include "test_util.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace velora::test {

// The address of `path` on the host `server` listens on.
inline QString hostUrl(const QTcpServer& server, const QString& path) {
    return QStringLiteral("http://%1:%2").arg(server.serverAddress().toString()).arg(server.serverPort()) + path;
}

// The connections open to several hosts together, the most that were open
// at once, and how many were closed sooner than `brief` after they opened
// (as the hosts accepted them and saw them closed).
struct ConnectionTally {
    std::chrono::milliseconds brief{0};
    int open = 0;
    int most = 0;
    int closedSoon = 0;
};

// Hands every connection `server` accepts to `serve`, counting in `open`
// those not yet closed, and in `tally` (when given) with other hosts'.
inline void serveCountingOpen(QTcpServer& server, int& open, std::function<void(QTcpSocket*)> serve,
                              ConnectionTally* tally = nullptr) {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &open, tally, serve = std::move(serve)]() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++open;
            QElapsedTimer opened;
            if (tally) {
                tally->most = std::max(tally->most, ++tally->open);
                opened.start();
            }
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&open, tally, socket, opened]() {
                --open;
                if (tally) {
                    --tally->open;
                    if (opened.elapsed() < tally->brief.count()) ++tally->closedSoon;
                }
                socket->deleteLater();
            });
            serve(socket);
        }
    });
}

// The `i`-th address of the loopback network after 127.0.0.1: a host of its
// own to a client.
inline QHostAddress loopbackHost(int i) {
    return QHostAddress(QHostAddress(QHostAddress::LocalHost).toIPv4Address() + 1 + quint32(i));
}

// A media host that never stops sending: every GET is answered 200 and then
// fed body bytes as fast as the client takes them. `announce` (when ≥ 0) is
// the Content-Length its head claims; without one the body has no end. So
// that a client with no bound cannot fill the test machine's disk, each
// connection stops sending after `safetyCap` bytes and is then held open.
// It listens on `host`: another address of the loopback network
// (127.0.0.2, …) is another host to a client.
class EndlessMediaServer {
public:
    explicit EndlessMediaServer(qint64 safetyCap, qint64 announce = -1,
                                const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
        : cap_(safetyCap), announce_(announce) {
        server_.listen(host, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this]() {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head]() {
                    if (head->contains("\r\n\r\n")) return void(socket->readAll());
                    *head += socket->readAll();
                    if (!head->contains("\r\n\r\n")) return;
                    ++requests_;
                    const QByteArray path = head->split(' ').value(1);
                    ++requestsOf_[QString::fromLatin1(path)];
                    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n";
                    // One reply a connection: a client asks again on a new one.
                    if (announce_ >= 0)
                        answer += "Content-Length: " + QByteArray::number(announce_) + "\r\nConnection: close\r\n";
                    socket->write(answer + "\r\n");
                    auto sent = std::make_shared<qint64>(0);
                    const QString name = QString::fromLatin1(path);
                    feed(socket, name, *sent);
                    QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                     [this, socket, name, sent]() { feed(socket, name, *sent); });
                });
            }
        });
    }

    QString url(const QString& path) const { return hostUrl(server_, path); }
    int requests() const { return requests_; }
    int requests(const QString& path) const { return requestsOf_.value(path); }
    // Body bytes sent for `path`, over all its requests.
    qint64 sent(const QString& path) const { return sent_.value(path); }
    // Each body starts with `head` (a picture, whose reader stops at its
    // end), the filler after it.
    void startWith(QByteArray head) { head_ = std::move(head); }

private:
    void feed(QTcpSocket* socket, const QString& path, qint64& sent) {
        constexpr qint64 kChunk = 64 * 1024;
        if (socket->bytesToWrite() > kChunk) return;
        const qint64 room = std::min(kChunk, cap_ - sent);
        if (room <= 0) return;
        QByteArray chunk = head_.mid(sent, room);
        chunk.append(QByteArray(room - chunk.size(), '\xff'));
        socket->write(chunk);
        sent += room;
        sent_[path] += room;
    }

    QTcpServer server_;
    QByteArray head_;
    qint64 cap_;
    qint64 announce_;
    int requests_ = 0;
    QHash<QString, int> requestsOf_;
    QHash<QString, qint64> sent_;
};

// A media host that trickles: every GET is answered 200 without a length and
// then fed `chunk` bytes every `interval` (of real time), for as long as the
// client stays. It counts the connections it holds open, so a test sees a
// client give one up, also in `tally` (which outlives it) when given. It
// listens on `host`, as above.
class TricklingMediaServer {
public:
    explicit TricklingMediaServer(qint64 chunk = 16, std::chrono::milliseconds interval = std::chrono::milliseconds(20),
                                  const QHostAddress& host = QHostAddress(QHostAddress::LocalHost),
                                  ConnectionTally* tally = nullptr)
        : chunk_(chunk), interval_(interval) {
        server_.listen(host, 0);
        serveCountingOpen(server_, open_, [this](QTcpSocket* socket) {
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head]() {
                if (head->contains("\r\n\r\n")) return void(socket->readAll());
                *head += socket->readAll();
                if (!head->contains("\r\n\r\n")) return;
                ++requests_;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n");
                auto* drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [this, socket]() {
                    if (socket->state() != QAbstractSocket::ConnectedState) return;
                    socket->write(QByteArray(chunk_, '\xff'));
                    sent_ += chunk_;
                });
                drip->start(interval_);
            });
        }, tally);
    }

    QString url(const QString& path) const { return hostUrl(server_, path); }
    int requests() const { return requests_; }
    // Connections accepted and not yet closed.
    int openConnections() const { return open_; }
    // Body bytes sent, over all connections.
    qint64 sent() const { return sent_; }

    // Moves `clock` forward by `total` in steps of `step` (shorter than a
    // client's stall limit), each once more bytes were sent, so that a client
    // sees steady progress all along. False when the bytes stopped coming.
    bool passWhileTrickling(VirtualClock& clock, std::chrono::milliseconds total, std::chrono::milliseconds step) {
        for (std::chrono::milliseconds passed{0}; passed < total; passed += step) {
            const qint64 before = sent_;
            if (!waitUntil([&] { return sent_ > before; })) return false;
            clock.advance(std::min(step, total - passed));
        }
        return true;
    }

private:
    QTcpServer server_;
    qint64 chunk_;
    std::chrono::milliseconds interval_;
    int requests_ = 0;
    int open_ = 0;
    qint64 sent_ = 0;
};

// A media host that answers every GET with `body` (announced) and keeps the
// connection open for the next request, as a host serving many pictures
// does, until the client closes it. It counts the connections it holds open.
// It listens on `host`, as above.
class KeptAliveMediaServer {
public:
    explicit KeptAliveMediaServer(QByteArray body, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
        : body_(std::move(body)) {
        server_.listen(host, 0);
        serveCountingOpen(server_, open_, [this](QTcpSocket* socket) {
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head]() {
                *head += socket->readAll();
                for (qsizetype end = head->indexOf("\r\n\r\n"); end >= 0; end = head->indexOf("\r\n\r\n")) {
                    head->remove(0, end + 4);
                    ++requests_;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                }
            });
        });
    }

    QString url(const QString& path) const { return hostUrl(server_, path); }
    int requests() const { return requests_; }
    // Connections accepted and not yet closed.
    int openConnections() const { return open_; }

private:
    QTcpServer server_;
    QByteArray body_;
    int requests_ = 0;
    int open_ = 0;
};

// While it lives every media download is written through a file that counts
// the bytes it takes: the most any one download wrote, and how many began.
class DownloadWriteMeter {
public:
    DownloadWriteMeter() : state_(std::make_shared<State>()) {
        std::shared_ptr<State> state = state_;
        DownloadStream::setSinkOpenerForTest([state](const QString& tmpPath) -> std::unique_ptr<QFile> {
            auto file = std::make_unique<CountingFile>(tmpPath, state, state->written.size());
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
            state->written.append({tmpPath, 0});
            return file;
        });
    }
    ~DownloadWriteMeter() { DownloadStream::setSinkOpenerForTest({}); }
    DownloadWriteMeter(const DownloadWriteMeter&) = delete;
    DownloadWriteMeter& operator=(const DownloadWriteMeter&) = delete;

    // The most bytes one download wrote, over the downloads into a file
    // whose path contains `part`.
    qint64 mostWritten(const QString& part = {}) const {
        qint64 most = 0;
        for (const auto& [path, bytes] : state_->written)
            if (path.contains(part)) most = std::max(most, bytes);
        return most;
    }
    // How many downloads into such a file began.
    int downloads(const QString& part = {}) const {
        return int(std::count_if(state_->written.cbegin(), state_->written.cend(),
                                 [&](const auto& entry) { return entry.first.contains(part); }));
    }

private:
    struct State {
        QList<std::pair<QString, qint64>> written;  // one entry per download
    };
    class CountingFile : public QFile {
    public:
        CountingFile(const QString& path, std::shared_ptr<State> state, qsizetype index)
            : QFile(path), state_(std::move(state)), index_(index) {}

    protected:
        qint64 writeData(const char* data, qint64 length) override {
            const qint64 wrote = QFile::writeData(data, length);
            if (wrote > 0) state_->written[index_].second += wrote;
            return wrote;
        }

    private:
        std::shared_ptr<State> state_;
        qsizetype index_;
    };
    std::shared_ptr<State> state_;
};

}  // namespace velora::test
