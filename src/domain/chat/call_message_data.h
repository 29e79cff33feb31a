#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora {

struct SdkMessage;

// A call record carried in a custom message (no "type" key): written by the
// chat service's call kit, and by this application for a refused call.
struct CallMessageData {
    int callType = 1;  // 1 voice, 2 video
    QString cmd;
    QString inviter;
    int actionType = 1;  // 1 invite, 2 cancel, 3 accept, 4 reject, 5 no answer
    QString groupID;
    std::optional<qint64> callEnd;  // seconds
    std::optional<QString> lineBusy;

    bool isGroupCall() const { return !groupID.isEmpty(); }

    // Reads the SDK's custom element map. Nothing when it holds no call
    // record; nothing with a fatal-level log line when the record is damaged.
    static std::optional<CallMessageData> fromCustomData(const std::optional<QJsonObject>& customData);

    // The status sentence shown in place of the record. `userID` is the
    // signed-in user; `operatorName` names who acted in a group call.
    QString getStatusText(const QString& operatorName, const QString& userID) const;

    // The payload of the notice sent when a call was refused before it
    // started, and the description text of its custom element.
    static OrderedJsonObject callBlockedNotice(bool isVideo);
    static QString callBlockedDescription() { return QStringLiteral("call"); }

    // "mm:ss" below one hour, "hh:mm:ss" from one hour on; "00:00" for an
    // absent or non-positive length.
    static QString formatDuration(std::optional<qint64> seconds);
};

// The call heartbeats the two ends of a running call exchange as online-only
// custom messages: never shown in a message list, counted as unread or taken
// as a conversation's last message.
struct CallHeartbeatData {
    static inline const QString kType = QStringLiteral("call_heartbeat");

    // Whether an SDK message is a call heartbeat.
    static bool isHeartbeatMessage(const SdkMessage& message);
    // The same test on an already parsed custom payload.
    static bool isHeartbeatCustomData(const QJsonObject& data);
    // The custom element's data as a JSON object; nothing without one, and
    // nothing (logged) when the data is not JSON.
    static std::optional<QJsonObject> parseCustomData(const SdkMessage& message);
};

struct CallMessageFilter {
    // Whether a message of the self conversation is a one-to-one call record,
    // which the conversation list and the chat hide.
    static bool isSelfConversationCallMessage(const QString& conversationID, const QString& ownUserId,
                                              const QJsonObject& customElem);
};

}  // namespace velora
