#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// A friend request that waits for the target's answer.
struct FriendApplicationRow {
    QString applicant;
    QString target;
    QString addWording;  // the greeting
    QString addSource;
    QString remark;      // the remark the applicant gives the target once accepted
    qint64 addTime = 0;  // seconds
};

// Pending friend requests: at most one per (applicant, target); a new
// request replaces the older one.
class FriendApplicationStore {
public:
    explicit FriendApplicationStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    std::optional<FriendApplicationRow> find(const QString& applicant, const QString& target) const;
    bool put(const FriendApplicationRow& row);
    bool remove(const QString& applicant, const QString& target);
    // The requests a user sent or received, newest first.
    QList<FriendApplicationRow> involving(const QString& user) const;

    // The SDK's application record as `viewer` (the applicant or the target)
    // sees it: the other user with their profile, type 1 when it came in.
    QJsonObject toJson(const FriendApplicationRow& row, const QString& viewer) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
