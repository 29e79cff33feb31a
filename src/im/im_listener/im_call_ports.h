#pragma once

#include <QList>

#include <functional>

namespace velora {

struct SdkMessage;
struct SdkUserStatus;

// What the IM core tells call support about: incoming messages (heartbeats of
// a running call, a peer's force-close) and user-status changes. Call support
// sits above the IM core, so the start-up installs these; an unset member
// falls back to dropping heartbeats without recording them.
struct ImCallPorts {
    // True when `message` is a call heartbeat, which then goes no further.
    std::function<bool(const SdkMessage& message)> consumeIncomingMessage;
    std::function<void(const QList<SdkUserStatus>& statuses)> handleUserStatusChanged;
    // A "call_force_close": whether it ends the call is call support's decision.
    std::function<void(const SdkMessage& message)> dismissActiveCallOnForceClose;

    static ImCallPorts& registered();
};

}  // namespace velora
