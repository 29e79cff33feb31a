#pragma once

#include <QJsonObject>

#include <optional>

namespace velora {

struct SdkMessage;

// Watches the peer of a running call through online-only heartbeat messages.
class CallPeerHeartbeat {
public:
    // Whether an SDK message is a call heartbeat; heartbeats are hidden from
    // message lists, unread marks and the conversation's last message.
    static bool isHeartbeatMessage(const SdkMessage& message);
    // The same test on an already parsed custom payload.
    static bool isHeartbeatCustomData(const QJsonObject& data);

private:
    // The custom element's data as a JSON object; nothing without one, and
    // nothing (logged) when the data is not JSON.
    static std::optional<QJsonObject> parseCustomData(const SdkMessage& message);
};

}  // namespace velora
