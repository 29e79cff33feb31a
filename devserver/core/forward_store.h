#pragma once

#include "devserver/core/core_hooks.h"

#include <QJsonArray>
#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// Messages the service prepared for a user to send: forwarded copies and
// merged records, kept until sent (or for a day). A merged record's snapshot
// of its messages is kept under the record's id for as long as the record
// exists, so that whoever receives the record can read them.
class ForwardStore {
public:
    explicit ForwardStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // Keeps prepared content for owner under a new message id (answered).
    std::optional<QString> prepare(const QString& owner, const PreparedMessage& content);
    std::optional<PreparedMessage> prepared(const QString& owner, const QString& msgID) const;
    // The prepared message was sent by its owner: its content now lives in
    // the message.
    bool consume(const QString& owner, const QString& msgID);
    // Drops prepared messages older than `before` (seconds) that were never sent.
    bool prune(qint64 before);

    bool saveSnapshot(const QString& msgID, const QJsonArray& messages);
    std::optional<QJsonArray> snapshot(const QString& msgID) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
