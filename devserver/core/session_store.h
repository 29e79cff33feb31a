#pragma once

#include <QString>

namespace velora::devserver {

class ChatCore;

// The last known session state of each user (SDK_USER_STATUS_*), kept in the
// sessions table. Live links themselves are held by the core.
class SessionStore {
public:
    explicit SessionStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    // expireAt: the signature expiry of an online session (0 otherwise).
    bool set(const QString& userID, int status, qint64 expireAt);
    // SDK_USER_STATUS_UNKNOWN for a user who never signed in.
    int status(const QString& userID) const;
    // At start: no session survives a restart of the service.
    void resetAll();

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
