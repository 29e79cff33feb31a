#pragma once

#include "devserver/core/conversation_store.h"
#include "devserver/core/message_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace velora::devserver {

class ChatCore;

// What a group operation shows the members: group tips messages, stored in
// the group's thread like any message (the operator is their sender), and
// group events. Collected while the operation runs, the tips inside its
// transaction; sent once its answer is out.
class GroupNotice {
public:
    explicit GroupNotice(ChatCore& core) : core_(&core) {}

    // The tips element: type SDK_GROUP_TIPS_TYPE_*, who acted, on whom, and
    // the changes; names and the member count as they are now.
    QJsonObject tipsElem(int type, const QString& groupID, const QString& operatorID, const QStringList& members,
                         const QJsonArray& groupChanges = {}, const QJsonArray& memberChanges = {}) const;
    // Stores a tips message that lands in the conversations of `recipients`.
    // False when storing failed (the caller's transaction then rolls back).
    bool addTips(const QString& groupID, const QString& operatorID, const QJsonObject& tipsElem,
                 const QStringList& recipients);
    // An event for each of `users` (their live sessions).
    void addEvent(const QStringList& users, const QString& event, const QJsonObject& data);

    // Sends the events, then each tips message to its recipients with their
    // conversation events.
    void send() const;

    // One change of a group property (tips change list, onGroupInfoChanged).
    static QJsonObject change(int type, const QString& key = {}, const QString& value = {}, bool boolValue = false);

private:
    struct Tips {
        StoredMessage message;
        QStringList recipients;
        QHash<QString, ConversationChange> changes;
    };
    struct Event {
        QStringList users;
        QString name;
        QJsonObject data;
    };

    ChatCore* core_;
    QList<Event> events_;
    QList<Tips> tips_;
};

}  // namespace velora::devserver
