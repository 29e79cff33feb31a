#include "devserver/core/friend_store.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

bool FriendStore::createTables(ChatCore& core) {
    return Sql::exec(core.database(), QStringLiteral("CREATE TABLE IF NOT EXISTS friends ("
                                                     "owner TEXT NOT NULL, friend TEXT NOT NULL, "
                                                     "remark TEXT NOT NULL DEFAULT '', "
                                                     "custom_info TEXT NOT NULL DEFAULT '{}', "
                                                     "friend_groups TEXT NOT NULL DEFAULT '[]', "
                                                     "add_time INTEGER NOT NULL, "
                                                     "PRIMARY KEY(owner, friend))"));
}

bool FriendStore::lists(const QString& owner, const QString& other) const {
    return Sql::scalar(core_.database(), QStringLiteral("SELECT 1 FROM friends WHERE owner = ? AND friend = ?"),
                       {owner, other})
        .has_value();
}

QString FriendStore::remark(const QString& owner, const QString& other) const {
    const auto v = Sql::scalar(core_.database(),
                               QStringLiteral("SELECT remark FROM friends WHERE owner = ? AND friend = ?"),
                               {owner, other});
    return v ? v->toString() : QString();
}

bool FriendStore::add(const QString& owner, const QString& other, const QString& remark) {
    return Sql::exec(core_.database(),
                     QStringLiteral("INSERT INTO friends(owner, friend, remark, add_time) VALUES(?, ?, ?, ?) "
                                    "ON CONFLICT(owner, friend) DO UPDATE SET remark = excluded.remark"),
                     {owner, other, remark, Clock::instance().nowSecs()});
}

bool FriendStore::remove(const QString& owner, const QString& other) {
    return Sql::exec(core_.database(), QStringLiteral("DELETE FROM friends WHERE owner = ? AND friend = ?"),
                     {owner, other});
}

bool FriendStore::makeFriends(const QString& a, const QString& b) { return add(a, b) && add(b, a); }

int FriendStore::checkSend(const QString& sender, const QString& receiver) const {
    if (sender == receiver) return 0;
    const bool senderLists = lists(sender, receiver);
    const bool receiverLists = lists(receiver, sender);
    if (!senderLists && !receiverLists) return SDK_ERR_NOT_FRIENDS;
    if (!receiverLists) return SDK_ERR_NOT_IN_PEER_FRIEND_LIST;
    if (!senderLists) return SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST;
    return 0;
}

}  // namespace velora::devserver
