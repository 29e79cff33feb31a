#include "platform/chat_sdk/web_socket_transport.h"

#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"

#include <QWebSocket>

#include <algorithm>

namespace velora {

WebSocketTransport::WebSocketTransport(QUrl url, QObject* parent) : SdkTransport(parent), url_(std::move(url)) {}

WebSocketTransport::~WebSocketTransport() { release(); }

void WebSocketTransport::open() {
    if (state_ != State::Idle) return;
    state_ = State::Opening;
    QMetaObject::invokeMethod(this, &WebSocketTransport::start, Qt::QueuedConnection);
}

void WebSocketTransport::start() {
    if (state_ != State::Opening) return;
    const QString scheme = url_.scheme();
    if (!url_.isValid() || url_.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        fail(QStringLiteral("invalid chat service address"));
        return;
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    // One frame per message: a message cut into frames may split a UTF-8
    // sequence between two of them, which Qt's receiving side refuses as
    // invalid UTF-8 and answers by closing the connection.
    socket->setOutgoingFrameSize(std::min<quint64>(QWebSocket::maxOutgoingFrameSize(), kMaxIncomingBytes));
    // Queued: the socket may report inside open() or sendTextMessage().
    connect(socket, &QWebSocket::connected, this, &WebSocketTransport::onConnected, Qt::QueuedConnection);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::onDisconnected, Qt::QueuedConnection);
    // A refused or failed opening reports an error without a disconnection.
    connect(
        socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) {
            if (state_ == State::Opening) fail(socket_ ? socket_->errorString() : QStringLiteral("connection failed"));
        },
        Qt::QueuedConnection);
    // Whatever the service sends shows the link alive, as soon as the socket
    // reads it: the wait for a pong ends there, before the frames' turn.
    connect(socket, &QWebSocket::pong, this, [this](quint64, const QByteArray&) { pongTimer_.cancel(); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString&) { pongTimer_.cancel(); });
    connect(
        socket, &QWebSocket::textMessageReceived, this,
        [this](const QString& text) {
            if (state_ == State::Open) Q_EMIT frameReceived(text.toUtf8());
        },
        Qt::QueuedConnection);
    openTimer_ = Clock::instance().singleShot(kOpenTimeout, this, [this]() {
        if (state_ == State::Opening) fail(QStringLiteral("the chat service did not answer"));
    });
    socket->open(url_);
}

void WebSocketTransport::onConnected() {
    if (state_ != State::Opening) return;
    openTimer_.cancel();
    state_ = State::Open;
    pingTimer_ = Clock::instance().repeat(kPingInterval, this, [this]() { ping(); });
    Q_EMIT opened();
}

void WebSocketTransport::ping() {
    if (state_ != State::Open || !socket_ || pongTimer_.isActive()) return;
    awaitPong();
    socket_->ping();
}

void WebSocketTransport::awaitPong(bool last) {
    const qint64 due = Clock::instance().nowMs() + kPongTimeout.count();
    pongTimer_ = Clock::instance().singleShot(kPongTimeout, this, [this, due, last]() {
        if (state_ != State::Open) return;
        if (!last && Clock::instance().nowMs() - due > kLateWait.count()) {
            Log::w(QStringLiteral("SDK 心跳等待超时时进程正忙，再等待一次"));
            awaitPong(true);
            return;
        }
        lose(QStringLiteral("the chat service stopped answering"));
    });
}

void WebSocketTransport::onDisconnected() {
    if (state_ == State::Opening) {
        fail(socket_ ? socket_->errorString() : QStringLiteral("connection refused"));
    } else if (state_ == State::Open) {
        // Without a close frame from the service the link was simply lost.
        lose(socket_ && !socket_->closeReason().isEmpty() ? socket_->closeReason() : QStringLiteral("connection lost"));
    }
}

void WebSocketTransport::lose(const QString& reason) {
    state_ = State::Ended;
    release();
    Q_EMIT closed(SDK_ERR_NETWORK, reason);
}

void WebSocketTransport::fail(const QString& reason) {
    state_ = State::Ended;
    release();
    Q_EMIT failed(SDK_ERR_NETWORK, reason);
}

void WebSocketTransport::close() {
    if (state_ == State::Ended) return;
    state_ = State::Ended;
    release();
}

void WebSocketTransport::sendFrame(const QByteArray& frame) {
    if (state_ == State::Open && socket_) socket_->sendTextMessage(QString::fromUtf8(frame));
}

void WebSocketTransport::release() {
    openTimer_.cancel();
    pingTimer_.cancel();
    pongTimer_.cancel();
    if (!socket_) return;
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

}  // namespace velora
