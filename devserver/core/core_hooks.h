#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velora::devserver {

class ChatCore;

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
};

}  // namespace velora::devserver
