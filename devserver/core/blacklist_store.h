#pragma once

#include <QString>
#include <QStringList>

namespace velora::devserver {

class ChatCore;

// Each user's blacklist: a blocked user can neither send them one-to-one
// messages nor ask to be their friend. Friendship is not touched.
class BlacklistStore {
public:
    explicit BlacklistStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // Whether owner blocked other.
    bool blocks(const QString& owner, const QString& other) const;
    bool add(const QString& owner, const QString& other);
    bool remove(const QString& owner, const QString& other);
    // Owner's blocked users, in the order they were blocked.
    QStringList list(const QString& owner) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
