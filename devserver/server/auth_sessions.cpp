/*
 * Issues sign-in tokens and resolves them through the auth_sessions table. Creation stores a hash
 * of the token beside its account and expiry, and lookup and removal hash the presented text in
 * the same way and match on that column. A change to digest() would therefore orphan every stored
 * row. The caller passes the time in, and a row is live only while its expiry lies strictly after
 * it.
 */
#include "devserver/server/auth_sessions.h"

#include "devserver/core/sql.h"
#include "devserver/server/account_db.h"
#include "devserver/server/secure_random.h"

#include <QCryptographicHash>

namespace velora::devserver {

namespace {
constexpr int kTokenBytes = 32;

QString digest(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

// Accepts exactly 64 characters, two per random byte, in lowercase hex only. Other text is turned
// away before it costs a hash and a query.
bool looksLikeToken(const QString& token) {
    if (token.size() != kTokenBytes * 2) return false;
    for (const QChar c : token) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}
}  // namespace

QString AuthSessions::create(qint64 accountId, qint64 nowMs) {
    const QString token = secureRandomHex(kTokenBytes);
    if (token.isEmpty()) return {};
    const QSqlDatabase db = db_.database();
    // The sweep's result is ignored: if it fails, the sign-in goes on, and lookups still skip
    // expired rows by their own test.
    Sql::exec(db, QStringLiteral("DELETE FROM auth_sessions WHERE expires_at <= ?"), {nowMs});
    if (!Sql::exec(db,
                   QStringLiteral("INSERT INTO auth_sessions(token_hash, account_id, created_at, expires_at) "
                                  "VALUES(?, ?, ?, ?)"),
                   {digest(token), accountId, nowMs, nowMs + kLifetimeSecs * 1000}))
        return {};
    return token;
}

std::optional<qint64> AuthSessions::accountFor(const QString& token, qint64 nowMs) const {
    if (!looksLikeToken(token)) return std::nullopt;
    const auto account =
        Sql::scalar(db_.database(),
                    QStringLiteral("SELECT account_id FROM auth_sessions WHERE token_hash = ? AND expires_at > ?"),
                    {digest(token), nowMs});
    if (!account) return std::nullopt;
    return account->toLongLong();
}

void AuthSessions::remove(const QString& token) {
    if (!looksLikeToken(token)) return;
    Sql::exec(db_.database(), QStringLiteral("DELETE FROM auth_sessions WHERE token_hash = ?"), {digest(token)});
}

int AuthSessions::liveCount(qint64 nowMs) const {
    const auto count =
        Sql::scalar(db_.database(), QStringLiteral("SELECT COUNT(*) FROM auth_sessions WHERE expires_at > ?"), {nowMs});
    return count ? count->toInt() : 0;
}

}  // namespace velora::devserver
