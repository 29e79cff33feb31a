#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// Revoked messages: the message keeps its row with status 6 and the store
// keeps who revoked it (user id and the nickname at that time).
class RevokeStore {
public:
    explicit RevokeStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    bool revoke(const QString& msgID, const QString& revoker, const QString& revokerNickName, qint64 time);
    // {"userID", "nickName"} of the revoker, when the message was revoked.
    std::optional<QJsonObject> revoker(const QString& msgID) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
