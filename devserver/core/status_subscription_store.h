#pragma once

#include <QString>
#include <QStringList>

namespace velora::devserver {

class ChatCore;

// Who watches whose session status. A subscription lasts while its
// subscriber is signed in.
class StatusSubscriptionStore {
public:
    explicit StatusSubscriptionStore(ChatCore& core) : core_(core) {}
    // Creates the table; subscriptions of an earlier run are gone.
    static bool createTables(ChatCore& core);

    bool subscribe(const QString& subscriber, const QString& target);
    bool unsubscribe(const QString& subscriber, const QString& target);
    bool clear(const QString& subscriber);
    QStringList subscribersOf(const QString& target) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
