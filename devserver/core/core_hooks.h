#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velora::devserver {

class ChatCore;
struct StoredMessage;

// Who receives a group message, or why the sender may not send it.
struct GroupSendRoute {
    int code = 0;
    QString desc;
    QStringList members;  // current members, the sender included
};

// Whether a user may read a group's history, and from which sequence on.
struct GroupHistoryAccess {
    int code = 0;
    QString desc;
    qint64 minSeq = 0;  // messages with a sequence above this are visible
};

// The content of a message the service prepared for its sender to send
// (a forwarded copy or a merged record): used instead of what the send carries.
struct PreparedMessage {
    int elemType = 0;
    QJsonObject elements;
};

// Points where one area of the core lets another take part without knowing
// it: each area installs its hooks from its own registration function.
struct CoreHooks {
    // Fill viewer-dependent fields of a message record (friendRemark, nameCard).
    std::vector<std::function<void(const QString& viewer, QJsonObject& message)>> messageDecorators;
    // Fill owner-dependent fields of a conversation record (showName, faceUrl).
    std::vector<std::function<void(const QString& owner, QJsonObject& conversation)>> conversationDecorators;
    // A user's session status changed (SDK_USER_STATUS_*).
    std::vector<std::function<void(const QString& userID, int status)>> sessionStatusChanged;
    // Group messaging; unset until the group area is there (sends and history
    // of groups then answer SDK_ERR_NOT_SUPPORTED).
    std::function<GroupSendRoute(ChatCore&, const QString& sender, const QString& groupID)> groupSendRoute;
    std::function<GroupHistoryAccess(ChatCore&, const QString& viewer, const QString& groupID)> groupHistoryAccess;
    // A user's role in a group (SDK_GROUP_MEMBER_ROLE_*; 0 when not a member
    // or unknown). Unset: nobody has a role (group owners and administrators
    // then cannot revoke the messages of others).
    std::function<int(ChatCore&, const QString& groupID, const QString& userID)> groupMemberRole;
    // A message was stored and the conversations of `participants` (the
    // sender included) took it in; runs inside the storing transaction, and
    // false rolls the message back.
    std::vector<std::function<bool(const StoredMessage& message, const QStringList& participants)>> messageStored;
    // The prepared content of msgID when the service prepared it for sender.
    std::function<std::optional<PreparedMessage>(const QString& sender, const QString& msgID)> preparedMessage;
    // The newest change to messages a session can be told of: a sign-in
    // answers it, and the same session signing in again after a lost link
    // passes the newest it heard of (unset: 0, nothing to tell).
    std::function<qint64(ChatCore&)> messageChangeHead;
    // Tells the link of a session signed in again what changed, after
    // `since`, in the messages its user sees (revokes, modifications).
    std::function<void(ChatCore&, quint64 linkId, const QString& userID, qint64 since)> replayMessageChanges;
};

}  // namespace velora::devserver
