#pragma once

#include <QString>

namespace velora {

// The payload texts that local notifications carry, and the routes a click
// on one leads to. A payload from a notification is outside input: only the
// forms below are acted on, and an id goes into a route percent-encoded.
class NotificationPayload {
public:
    static inline const QString kFriendRequests = QStringLiteral("/friend_requests");
    static inline const QString kSystemNotification = QStringLiteral("system_notification");

    // "c2c_" or "group_" followed by a non-empty id without white space or
    // control characters.
    static bool isConversation(const QString& payload);
    static bool isFriendRequest(const QString& payload) { return payload == kFriendRequests; }
    // A conversation payload or one of the known payloads.
    static bool isAccepted(const QString& payload);

    // The chat location of a conversation payload: "/chat?conversationID=" +
    // the encoded conversation id.
    static QString chatLocation(const QString& conversationId);
};

}  // namespace velora
