/*
 * Counts wrong passwords per account and turns the fifth into a timed lock. Call lockedForMs()
 * before recordWrong(): it is what drops an expired entry.
 */
#include "devserver/server/auth_password_lock.h"

namespace velora::devserver {

qint64 PasswordLock::lockedForMs(qint64 accountId, qint64 nowMs) {
    const auto it = entries_.find(accountId);
    // A zero lockedUntilMs marks an entry that is still counting, not locked.
    if (it == entries_.end() || it->lockedUntilMs == 0) return 0;
    if (it->lockedUntilMs <= nowMs) {
        entries_.erase(it);
        return 0;
    }
    return it->lockedUntilMs - nowMs;
}

int PasswordLock::recordWrong(qint64 accountId, qint64 nowMs) {
    Entry& entry = entries_[accountId];
    // The first wrong password leaves 4 tries, the fourth leaves 1.
    if (++entry.wrong < kMaxWrong) return kMaxWrong - entry.wrong;
    entry.lockedUntilMs = nowMs + kLockMs;
    return 0;
}

}  // namespace velora::devserver
