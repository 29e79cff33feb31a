#pragma once

#include <QHash>

namespace velora::devserver {

// Wrong passwords at sign-in, per account: the fifth in a row locks the
// account's password sign-in for five minutes (the numbers of the client's
// own lock); a correct password starts the count again, and so does the end
// of a lock. Memory only, like the SMS codes.
class PasswordLock {
public:
    static constexpr int kMaxWrong = 5;
    static constexpr qint64 kLockMs = 5 * 60 * 1000;

    // How long the account stays locked; 0 when it is not.
    qint64 lockedForMs(qint64 accountId, qint64 nowMs);
    // Counts a wrong password and answers the tries left; 0 means the
    // account is locked from now on.
    int recordWrong(qint64 accountId, qint64 nowMs);
    void reset(qint64 accountId) { entries_.remove(accountId); }

private:
    struct Entry {
        int wrong = 0;
        qint64 lockedUntilMs = 0;
    };
    QHash<qint64, Entry> entries_;
};

}  // namespace velora::devserver
