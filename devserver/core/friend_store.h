#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// One side of a friendship: `owner` lists `friendID`.
struct FriendRow {
    QString owner;
    QString friendID;
    QString remark;          // the short remark (at most 96 bytes of UTF-8)
    QJsonObject customInfo;  // text → text ("Remark" = the full remark)
    QJsonArray groups;
    qint64 addTime = 0;      // seconds
};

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
    std::optional<FriendRow> find(const QString& owner, const QString& other) const;
    // Owner's friends, oldest first.
    QList<FriendRow> list(const QString& owner) const;
    // Everybody who lists `user`.
    QStringList ownersListing(const QString& user) const;
    // Adds other to owner's list (one side). Already listed: the entry stays,
    // with the new remark when one is given.
    bool add(const QString& owner, const QString& other, const QString& remark = {});
    bool remove(const QString& owner, const QString& other);
    // Both sides at once.
    bool makeFriends(const QString& a, const QString& b);
    // Replaces the row's remark and custom fields (already merged by the caller).
    bool update(const FriendRow& row);

    // SDK_FRIEND_RELATION_TYPE_* of `other` as `me` sees it.
    int relation(const QString& me, const QString& other) const;

    // The friend record of `other` in owner's list: remark, custom fields and
    // groups when listed, and always other's profile.
    QJsonObject infoJson(const QString& owner, const QString& other) const;

    // The friendship check of a one-to-one send: 0 when allowed (always to
    // oneself); SDK_ERR_IN_PEER_BLACKLIST when the receiver blocked the
    // sender; SDK_ERR_NOT_FRIENDS when neither lists the other,
    // SDK_ERR_NOT_IN_PEER_FRIEND_LIST when the receiver does not list the
    // sender, SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST when the sender does not
    // list the receiver.
    int checkSend(const QString& sender, const QString& receiver) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
