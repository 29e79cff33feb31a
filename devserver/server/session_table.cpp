/*
 * Keeps tokens and their account ids in a hash in memory. A token is 64 characters, the
 * hexadecimal form of 32 random bytes, and an empty one is neither stored nor resolved.
 */
#include "devserver/server/session_table.h"

#include "devserver/server/secure_random.h"

namespace velora::devserver {

QString SessionTable::create(const QString& accountId) {
    const QString token = secureRandomHex(32);
    if (!token.isEmpty()) accounts_.insert(token, accountId);
    return token;
}

std::optional<QString> SessionTable::accountFor(const QString& token) const {
    const auto it = accounts_.constFind(token);
    if (token.isEmpty() || it == accounts_.constEnd()) return std::nullopt;
    return it.value();
}

void SessionTable::remove(const QString& token) { accounts_.remove(token); }

}  // namespace velora::devserver
