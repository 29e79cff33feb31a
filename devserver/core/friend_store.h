#pragma once

#include <QString>

namespace velora::devserver {

class ChatCore;

// Friend lists: each row says that `owner` lists `friend`. A friendship has
// two sides; deleting one side leaves the other.
class FriendStore {
public:
    explicit FriendStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // Whether owner lists other.
    bool lists(const QString& owner, const QString& other) const;
    // The remark owner gave other ("" when none or not listed).
    QString remark(const QString& owner, const QString& other) const;
    // Adds other to owner's list (one side).
    bool add(const QString& owner, const QString& other, const QString& remark = {});
    bool remove(const QString& owner, const QString& other);
    // Both sides at once.
    bool makeFriends(const QString& a, const QString& b);

    // The friendship check of a one-to-one send: 0 when allowed (always to
    // oneself); SDK_ERR_NOT_FRIENDS when neither lists the other,
    // SDK_ERR_NOT_IN_PEER_FRIEND_LIST when the receiver does not list the
    // sender, SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST when the sender does not
    // list the receiver.
    int checkSend(const QString& sender, const QString& receiver) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
