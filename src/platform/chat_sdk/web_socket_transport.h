#pragma once

#include "platform/chat_sdk/sdk_transport.h"
#include "platform/clock/clock.h"

#include <QPointer>
#include <QUrl>

class QWebSocket;

namespace velora {

// Carries the SDK's frames over one WebSocket to the chat service's gateway
// (ws:// or wss:// URL). Every signal of the socket is taken from the event
// loop, so nothing is emitted inside a call; an opening that is neither
// accepted nor refused within kOpenTimeout fails. An open link is pinged every
// kPingInterval; a ping without a pong within kPongTimeout means the link is
// gone without a word (a suspended machine, a dropped route), and it is
// reported closed like any other loss. Whatever the socket reads after the
// ping, the pong or any frame, ends the wait at once, before the frames take
// their turn on the event loop. A wait that ends more than kLateWait after it
// was due says that this process was busy, not that the service was silent:
// the pong may still be unread in the socket, and the link gets one more
// kPongTimeout.
class WebSocketTransport final : public SdkTransport {
    Q_OBJECT
public:
    static constexpr Clock::Ms kOpenTimeout{15000};
    static constexpr Clock::Ms kPingInterval{30000};
    static constexpr Clock::Ms kPongTimeout{10000};
    static constexpr Clock::Ms kLateWait{1000};
    // The largest answer expected (long history pages, merged messages).
    static constexpr qint64 kMaxIncomingBytes = 64LL * 1024 * 1024;

    explicit WebSocketTransport(QUrl url, QObject* parent = nullptr);
    ~WebSocketTransport() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return state_ == State::Open; }
    void sendFrame(const QByteArray& frame) override;

private:
    enum class State { Idle, Opening, Open, Ended };
    void start();
    void onConnected();
    void onDisconnected();
    void ping();
    // `last`: the one more wait after a late one; it ends the link either way.
    void awaitPong(bool last = false);
    void lose(const QString& reason);
    void fail(const QString& reason);
    void release();

    QUrl url_;
    State state_ = State::Idle;
    QPointer<QWebSocket> socket_;
    ClockTimer openTimer_;
    ClockTimer pingTimer_;
    ClockTimer pongTimer_;  // from a ping until its pong
};

}  // namespace velora
