#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velora::devserver {

class ChatCore;

// Changes to stored messages (revokes, modifications), one row per user who
// sees the message, under one sequence that only grows, the service's
// restarts included. A session that signs in again after a lost link passes
// the newest sequence it heard of and is told what changed since, as the
// messages stand now.
class MessageChangeStore {
public:
    explicit MessageChangeStore(ChatCore& core) : core_(core) {}
    // Creates the table and forgets changes older than any session lasts.
    static bool createTables(ChatCore& core);

    // Records a change of msgID for each of `viewers`; their sequences by
    // user. False when the store failed (the caller rolls back).
    bool record(const QString& msgID, const QStringList& viewers, QHash<QString, qint64>& seqs);
    // The newest sequence handed out (0 before any).
    qint64 head() const;

    struct Change {
        QString msgID;
        qint64 seq = 0;  // the newest change of the message
    };
    // The messages changed for `userID` after `since`, each once, in the
    // order of their newest change.
    QList<Change> since(const QString& userID, qint64 since) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
