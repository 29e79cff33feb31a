#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// A user's profile as the chat service keeps it.
struct UserRecord {
    QString userID;
    QString nickName;
    QString faceUrl;
    QString selfSignature;
    int gender = 0;
    QJsonObject customInfo;  // text → text ("UserName")

    // The profile record of the SDK (userID, nickName, faceUrl, ...).
    QJsonObject toJson() const;
};

// The users table: accounts are imported by the REST server (upsert) or come
// into being at their first sign-in with a valid signature.
class UserStore {
public:
    explicit UserStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    bool exists(const QString& userID) const;
    std::optional<UserRecord> find(const QString& userID) const;
    // Creates an empty profile for a user without one.
    bool ensure(const QString& userID);
    // Creates or replaces a profile.
    bool upsert(const UserRecord& user);

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
