#pragma once

#include "domain/chat/call_message_data.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace velora {

class ChatSdk;
struct SdkMessage;
struct SdkUserStatus;

// What the heartbeat needs of the chat service: an online-only custom message
// to one user and the user-status subscription. Each answers the SDK code.
class CallPeerLink {
public:
    virtual ~CallPeerLink() = default;
    // A custom message with `data` (empty description and extension) that
    // only an online receiver gets, with offline push disabled.
    virtual QCoro::Task<int> sendOnlineOnlyCustomMessage(QString data, QString receiver) = 0;
    virtual QCoro::Task<int> subscribeUserStatus(QStringList userIds) = 0;
    virtual QCoro::Task<int> unsubscribeUserStatus(QStringList userIds) = 0;
};

// The link over one chat SDK's message and base managers.
class SdkCallPeerLink final : public CallPeerLink {
public:
    explicit SdkCallPeerLink(ChatSdk& sdk) : sdk_(sdk) {}
    QCoro::Task<int> sendOnlineOnlyCustomMessage(QString data, QString receiver) override;
    QCoro::Task<int> subscribeUserStatus(QStringList userIds) override;
    QCoro::Task<int> unsubscribeUserStatus(QStringList userIds) override;

private:
    ChatSdk& sdk_;
};

// Watches the peer of a running call through online-only heartbeat messages:
// one is sent to the peer every 2 s, and every second the peer's own
// heartbeats are checked; 8 s without one (unless the peer said it is in the
// background), or the peer going offline or signing out, ends the local call
// through the sign-in holder's active-call termination. One watch at a time,
// on the UI thread of the main window.
class CallPeerHeartbeat {
public:
    static constexpr int kSendIntervalMs = 2000;
    static constexpr int kCheckIntervalMs = 1000;
    static constexpr int kPeerTimeoutMs = 8000;

    // Watches `peerUserId` for the call `callId` (an empty id keeps the one
    // known). Watching another peer starts afresh; the same peer keeps its
    // heartbeat record. A blank peer id does nothing.
    static void start(const QString& callId, const QString& peerUserId);
    // The call id once the call begins; ignored while nobody is watched.
    static void updateCallId(const QString& callId);
    // Ends the watch: timers cancelled, status unsubscribed, state cleared.
    static void stop();

    // True when `message` is a call heartbeat, which must then go no further
    // (no list update, no notification). Only the watched peer's heartbeats
    // are recorded; anybody else's are swallowed.
    static bool consumeIncomingMessage(const SdkMessage& message);
    // Status changes from the chat service; offline or logged out ends the
    // watched peer's call.
    static void handleUserStatusChanged(const QList<SdkUserStatus>& statuses);

    // Whether `message` is a "call_force_close" sent by the watched peer and,
    // when it names a call, naming the watched one. Anybody else's is not.
    static bool isForceCloseFromWatchedCall(const SdkMessage& message);

    // Whether an SDK message is a call heartbeat; heartbeats are hidden from
    // message lists, unread marks and the conversation's last message.
    static bool isHeartbeatMessage(const SdkMessage& message);
    // The same test on an already parsed custom payload.
    static bool isHeartbeatCustomData(const QJsonObject& data);

    // State of the watch, for the call's owners and tests.
    static bool isWatching();
    static QString watchedPeer();
    static std::optional<QString> callId();

    // Tests only: the chat-service link (nullptr restores the one over
    // ChatSdk::instance()).
    static void setLink(CallPeerLink* link);

private:
    static void sendTick();
    static void checkPeerTimeout();
    static QCoro::Task<> sendHeartbeat();
    static QCoro::Task<> handlePeerUnavailable(QString reason);
    static QCoro::Task<> subscribePeerStatus(QString peer);
    static QCoro::Task<> unsubscribePeerStatus();
    // The custom element's data as a JSON object; nothing without one, and
    // nothing (logged) when the data is not JSON.
    static std::optional<QJsonObject> parseCustomData(const SdkMessage& message);
};

}  // namespace velora
