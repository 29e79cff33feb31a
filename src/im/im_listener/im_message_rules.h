#pragma once

#include "platform/chat_sdk/sdk_friend.h"
#include "platform/chat_sdk/sdk_message.h"

#include <QString>

#include <optional>

namespace velora {

// The rules that decide what an incoming message is and whether, and with
// which texts, it raises a local notification.

// A custom message whose data is a JSON object of "type" "call_force_close".
bool isCallForceCloseMessage(const SdkMessage& message);
// A custom message described "call_heartbeat" or whose data is a JSON object
// of "type" "call_heartbeat".
bool isCallHeartbeatMessage(const SdkMessage& message);
// A call record inviting to a new audio or video call.
bool isIncomingCallInvitation(const SdkMessage& message);
// The chat copy of a friend-request push: a one-to-one, online-only text that
// the friend-request push recognition takes for one. Consumes the message id
// when it was recorded from the push.
bool isFriendRequestPushShadowMessage(const SdkMessage& message);

// Where a message stands against the sync window.
enum class OnlineStartDecision {
    allow,
    syncing,  // a sync runs: nothing notifies
    catchUp,  // stamped in a second before the start: caught up, not live
};
// `timestampSecs` 0 (absent) and anything stamped in the start's second or
// later are live: a whole second holds messages from both sides of the start,
// and a genuine arrival is not dropped for sharing it.
OnlineStartDecision onlineStartDecision(qint64 timestampSecs, bool isSyncing,
                                        std::optional<qint64> notificationStartTimestamp);

// The notification text of a message by its element type.
QString notificationContent(const SdkMessage& message);

struct NotificationText {
    QString title;
    QString body;
};
// Title and body for a message of a conversation with that show name (empty
// when the conversation is unknown).
NotificationText notificationText(const SdkMessage& message, const QString& conversationShowName);

// The name a friend application is announced with.
QString friendApplicantName(const SdkFriendApplication& application);

}  // namespace velora
