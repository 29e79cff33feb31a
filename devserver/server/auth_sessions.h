#pragma once

#include <QString>

#include <optional>

namespace velora::devserver {

class AccountDb;

// Bearer tokens of signed-in accounts: random opaque values handed out once;
// the database keeps only their SHA-256, the account and the expiry, so
// sessions survive a restart of the server.
class AuthSessions {
public:
    static constexpr qint64 kLifetimeSecs = 30LL * 24 * 3600;

    explicit AuthSessions(AccountDb& db) : db_(db) {}

    // A new token for the account; empty when it cannot be made.
    QString create(qint64 accountId, qint64 nowMs);
    // The account of a live token.
    std::optional<qint64> accountFor(const QString& token, qint64 nowMs) const;
    void remove(const QString& token);
    int liveCount(qint64 nowMs) const;

private:
    AccountDb& db_;
};

}  // namespace velora::devserver
