#include "devserver/server/chat_gateway.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/core_link.h"
#include "devserver/server/api_server.h"
#include "platform/logging/log_util.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

namespace velora::devserver {

namespace {
bool isWebSocketUpgrade(const QHttpServerRequest& request) {
    return ApiServer::header(request, QByteArrayLiteral("upgrade")).trimmed().compare("websocket", Qt::CaseInsensitive) ==
           0;
}
}  // namespace

// One client socket as a link of the core. The socket reports on the UI
// thread; frames go to the core in the order they arrive.
class ChatGateway::Link final : public CoreLink {
public:
    Link(ChatGateway* gateway, std::unique_ptr<QWebSocket> socket) : gateway_(gateway), socket_(std::move(socket)) {
        socket_->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket_->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        // One frame per message, so that no frame ends inside a UTF-8
        // sequence (Qt's receiving side closes the connection on such a frame).
        socket_->setOutgoingFrameSize(std::min<quint64>(QWebSocket::maxOutgoingFrameSize(), kMaxMessageBytes));
        QWebSocket* s = socket_.get();
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [this](const QString& text) { onText(text); });
        QObject::connect(s, &QWebSocket::binaryMessageReceived, s, [this](const QByteArray&) {
            end(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"));
        });
        QObject::connect(s, &QWebSocket::disconnected, s, [this]() {
            detach();
            gateway_->remove(this);  // deletes this link
        });
        if (gateway_->core_) linkId_ = gateway_->core_->attach(this);
        // Every byte the client sends, pings included, shows it is still there.
        if (QTcpSocket* connection = gateway_->api_.connectionOf(*s)) {
            heard_ = QObject::connect(connection, &QIODevice::readyRead, s,
                                      [this]() { lastHeardMs_ = Clock::instance().nowMs(); });
            lastHeardMs_ = Clock::instance().nowMs();
            watchIdle(kIdleLimit);
        } else {
            Log::w(QStringLiteral("chat gateway: the connection of a link is not found; it has no idle limit"));
        }
    }

    ~Link() override {
        QObject::disconnect(heard_);
        idleTimer_.cancel();
        detach();
        QObject::disconnect(socket_.get(), nullptr, socket_.get(), nullptr);
        if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
        // The socket may be emitting right now: it goes from the event loop.
        socket_.release()->deleteLater();
    }

    void sendFrame(const QByteArray& frame) override {
        if (linkId_ != 0) socket_->sendTextMessage(QString::fromUtf8(frame));
    }

    void serviceClosed() override {
        linkId_ = 0;
        socket_->abort();
    }

private:
    void onText(const QString& text) {
        if (linkId_ == 0 || !gateway_->core_) return;
        if (gateway_->core_->handleFrame(linkId_, text.toUtf8()) == ChatCore::FrameResult::Malformed)
            end(QWebSocketProtocol::CloseCodeWrongDatatype, QStringLiteral("malformed frame"));
    }

    void watchIdle(Clock::Ms after) {
        idleTimer_ = Clock::instance().singleShot(after, socket_.get(), [this]() {
            const Clock::Ms silent{Clock::instance().nowMs() - lastHeardMs_};
            if (silent < kIdleLimit) return watchIdle(kIdleLimit - silent);
            end(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("nothing heard for 90 s"));
        });
    }

    // Closes this socket (a broken protocol, a silent client); nothing more of
    // it is read.
    void end(QWebSocketProtocol::CloseCode code, const QString& reason) {
        if (linkId_ == 0) return;
        Log::w(QStringLiteral("chat gateway: closing a link: ") + reason);
        detach();
        socket_->close(code, reason);
    }

    void detach() {
        const quint64 id = std::exchange(linkId_, 0);
        if (id != 0 && gateway_->core_) gateway_->core_->detach(id);
    }

    ChatGateway* gateway_;
    std::unique_ptr<QWebSocket> socket_;
    quint64 linkId_ = 0;
    QMetaObject::Connection heard_;
    qint64 lastHeardMs_ = 0;
    ClockTimer idleTimer_;
};

ChatGateway::ChatGateway(ApiServer& api, ChatCore& core, QObject* parent)
    : QObject(parent), api_(api), http_(api.http()), core_(&core) {
    // Qt upgrades a request only when a route takes it: this one takes the
    // responder and writes nothing, and the socket then arrives through
    // newWebSocketConnection. A plain request is told to upgrade.
    http_.route(QString::fromLatin1(kPath), [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        if (!isWebSocketUpgrade(request)) responder.write(QHttpServerResponder::StatusCode::UpgradeRequired);
    });
    connect(&http_, &QHttpServer::newWebSocketConnection, this, &ChatGateway::acceptPending);
}

ChatGateway::~ChatGateway() {
    disconnect(&http_, nullptr, this, nullptr);
    links_.clear();
}

void ChatGateway::acceptPending() {
    while (http_.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = http_.nextPendingWebSocketConnection();
        if (!socket) continue;
        if (socket->requestUrl().path() != QLatin1String(kPath) || !core_ || !core_->isOpen()) {
            socket->abort();
            socket.release()->deleteLater();
            continue;
        }
        links_.push_back(std::make_unique<Link>(this, std::move(socket)));
    }
}

void ChatGateway::remove(Link* link) {
    const auto it = std::find_if(links_.begin(), links_.end(), [link](const auto& l) { return l.get() == link; });
    if (it != links_.end()) links_.erase(it);
}

}  // namespace velora::devserver
