/*
 * Reads and writes account rows with bound SQL parameters and holds the text rules for phone
 * numbers, codes, ids, nicknames and usernames. Single lookups go through findBy and single-column
 * edits through update, so each group treats failures alike. The setters do not apply the text
 * rules themselves: callers check a value first and then store it.
 */
#include "devserver/server/account_store.h"

#include "devserver/core/op_table.h"
#include "devserver/core/sql.h"
#include "devserver/server/account_db.h"

#include <QRegularExpression>

namespace velora::devserver {

namespace {
// The order is fixed by readAccount, which reads by position. A new column goes at the end, or
// every later index there must move with it.
const QString kColumns = QStringLiteral(
    "id, phone, username, nickname, avatar, gender, password_hash, register_source, username_updates, created_at, "
    "last_login_at");

// The query must already stand on a row and must have selected kColumns.
Account readAccount(const QSqlQuery& q) {
    Account a;
    a.id = q.value(0).toLongLong();
    a.phone = q.value(1).toString();
    a.username = q.value(2).toString();
    a.nickname = q.value(3).toString();
    a.avatar = q.value(4).toString();
    a.gender = q.value(5).toInt();
    a.passwordHash = q.value(6).toString();
    a.registerSource = q.value(7).toString();
    a.usernameUpdates = q.value(8).toInt();
    a.createdAtMs = q.value(9).toLongLong();
    a.lastLoginAtMs = q.value(10).toLongLong();
    return a;
}
}  // namespace

std::optional<Account> AccountStore::findBy(const QString& sql, const QVariant& value) const {
    auto q = Sql::run(db_.database(), sql, {value});
    // A failed query and a missing row look the same to the caller.
    if (!q || !q->next()) return std::nullopt;
    return readAccount(*q);
}

std::optional<Account> AccountStore::byId(qint64 id) const {
    return findBy(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM accounts WHERE id = ?"), id);
}

std::optional<Account> AccountStore::byPhone(const QString& phone) const {
    return findBy(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM accounts WHERE phone = ?"), phone);
}

std::optional<Account> AccountStore::byUsername(const QString& username) const {
    return findBy(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM accounts WHERE username = ?"), username);
}

std::optional<Account> AccountStore::byPrincipal(const QString& principal) const {
    if (principal.isEmpty()) return std::nullopt;
    // The two forms cannot overlap: a phone number is all digits, while an acceptable username
    // begins with a letter.
    if (isPhoneNumber(principal)) return byPhone(principal);
    return byUsername(principal);
}

QList<Account> AccountStore::all() const {
    QList<Account> out;
    // A failed query gives an empty list, the same as an empty table.
    auto q = Sql::run(db_.database(), QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM accounts ORDER BY id"));
    while (q && q->next()) out.append(readAccount(*q));
    return out;
}

std::optional<Account> AccountStore::insert(const Account& a) {
    // The id is chosen inside the insert, so no separate read of the highest id is needed. MAX
    // without grouping gives one row even for an empty table: the first account gets 10001, and
    // with 10005 as the highest the next is 10006.
    auto q = Sql::run(db_.database(),
                      QStringLiteral("INSERT INTO accounts(id, phone, username, nickname, avatar, gender, password_hash, "
                                     "register_source, created_at) "
                                     "SELECT COALESCE(MAX(id), 10000) + 1, ?, ?, ?, ?, ?, ?, ?, ? FROM accounts"),
                      {a.phone, a.username, a.nickname, a.avatar, a.gender, a.passwordHash, a.registerSource,
                       a.createdAtMs});
    if (!q) return std::nullopt;
    // Read back to learn the assigned id; the phone number serves as the key for finding the new
    // row.
    return byPhone(a.phone);
}

bool AccountStore::update(const QString& sql, const QVariant& value, qint64 id) {
    // The bound order is value, then id, so each statement passed in must have its two
    // placeholders in that order.
    auto q = Sql::run(db_.database(), sql, {value, id});
    // An unknown id changes no row and gives false. SQLite counts matched rows, so storing the
    // value a row already has still gives true.
    return q && q->numRowsAffected() == 1;
}

bool AccountStore::setPasswordHash(qint64 id, const QString& hash) {
    return update(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"), hash, id);
}

bool AccountStore::setNickname(qint64 id, const QString& nickname) {
    return update(QStringLiteral("UPDATE accounts SET nickname = ? WHERE id = ?"), nickname, id);
}

bool AccountStore::setUsername(qint64 id, const QString& username) {
    // The counter is raised in the same statement, so name and count cannot drift apart.
    return update(QStringLiteral("UPDATE accounts SET username = ?, username_updates = username_updates + 1 WHERE id = ?"),
                  username, id);
}

bool AccountStore::setGender(qint64 id, int gender) {
    return update(QStringLiteral("UPDATE accounts SET gender = ? WHERE id = ?"), gender, id);
}

bool AccountStore::setPhone(qint64 id, const QString& phone) {
    return update(QStringLiteral("UPDATE accounts SET phone = ? WHERE id = ?"), phone, id);
}

bool AccountStore::setAvatar(qint64 id, const QString& avatar) {
    return update(QStringLiteral("UPDATE accounts SET avatar = ? WHERE id = ?"), avatar, id);
}

bool AccountStore::touchLogin(qint64 id, qint64 nowMs) {
    return update(QStringLiteral("UPDATE accounts SET last_login_at = ? WHERE id = ?"), nowMs, id);
}

namespace {
constexpr int kMaxNickname = 32;

// `$` also matches before a final line break: every rule is anchored at both
// ends of the text instead.
QRegularExpression wholeText(const QString& pattern) {
    // The pattern is wrapped as a group, so the anchors hold for the whole of it even if it
    // contains alternatives.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}
}  // namespace

bool isPhoneNumber(const QString& text) {
    // Eleven ASCII digits: 13812345678 passes, 12812345678 fails on its second digit. The rule is
    // static, so it is built once.
    static const QRegularExpression rule = wholeText(QStringLiteral("1[3-9][0-9]{9}"));
    return rule.match(text).hasMatch();
}

bool isSmsCodeText(const QString& text) {
    static const QRegularExpression rule = wholeText(QStringLiteral("[0-9]{6}"));
    return rule.match(text).hasMatch();
}

bool isEnterpriseCodeText(const QString& text) {
    static const QRegularExpression rule = wholeText(QStringLiteral("[A-Za-z0-9]{6}"));
    return rule.match(text).hasMatch();
}

std::optional<qint64> decimalIdOf(const QString& text) {
    // At most 18 digits, so the largest value, 999999999999999999, fits a qint64 and the
    // conversion cannot overflow. Zero and leading zeros are refused, which leaves one text form
    // for each id.
    static const QRegularExpression rule = wholeText(QStringLiteral("[1-9][0-9]{0,17}"));
    if (!rule.match(text).hasMatch()) return std::nullopt;
    return text.toLongLong();
}

QString maskPhone(const QString& phone) {
    // Below seven characters the first three and last four would overlap and repeat digits. A full
    // number such as 13812345678 becomes 138****5678.
    if (phone.size() < 7) return phone;
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

std::optional<QString> nicknameRefusal(const QString& nickname) {
    // Does not trim: a nickname of blanks is not empty here, so callers trim first.
    if (nickname.isEmpty()) return QStringLiteral("昵称不能为空");
    // Characters are code points: an emoji is one, as the client's fields count.
    if (nickname.toUcs4().size() > kMaxNickname) return QStringLiteral("昵称不能超过32个字符");
    if (!isDisplayText(nickname, TextLines::One)) return QStringLiteral("昵称不能包含控制字符或文字方向字符");
    return std::nullopt;
}

bool isAcceptableUsername(const QString& text) {
    // One letter plus 3 to 19 further characters makes the total length 4 to 20.
    static const QRegularExpression rule = wholeText(QStringLiteral("[A-Za-z][A-Za-z0-9_]{3,19}"));
    return rule.match(text).hasMatch();
}

}  // namespace velora::devserver
