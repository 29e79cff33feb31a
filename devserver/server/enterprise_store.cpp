/*
 * Keeps enterprise codes and the bindings of accounts to them in two SQL tables. Queries select a
 * fixed column list that the row readers take apart by position. A binding is never deleted here:
 * moving to another code marks the old row as replaced and adds a new one, so an account's current
 * binding is its active row. Writes of more than one statement run in a transaction. Role
 * permissions and seat limits are not checked here; callers must do that before they write.
 */
#include "devserver/server/enterprise_store.h"

#include "devserver/core/sql.h"
#include "devserver/server/account_db.h"

namespace velora::devserver {

namespace {
// The order is a contract with readCode, which reads by index; a column added or moved here must
// change there too.
const QString kCodeColumns =
    QStringLiteral("id, code, name, status, start_time, expire_time, max_user_count, created_at");
// Read by index in readBinding, under the same rule.
const QString kBindingColumns =
    QStringLiteral("id, code_id, account_id, role, status, bind_time, replaced_time");

EnterpriseCode readCode(const QSqlQuery& q) {
    EnterpriseCode c;
    c.id = q.value(0).toLongLong();
    c.code = q.value(1).toString();
    c.name = q.value(2).toString();
    c.status = q.value(3).toString();
    c.startTimeMs = q.value(4).toLongLong();
    c.expireTimeMs = q.value(5).toLongLong();
    c.maxUserCount = q.value(6).toInt();
    c.createdAtMs = q.value(7).toLongLong();
    return c;
}

EnterpriseBinding readBinding(const QSqlQuery& q) {
    EnterpriseBinding b;
    b.id = q.value(0).toLongLong();
    b.codeId = q.value(1).toLongLong();
    b.accountId = q.value(2).toLongLong();
    b.role = q.value(3).toString();
    b.status = q.value(4).toString();
    b.bindTimeMs = q.value(5).toLongLong();
    // SQL NULL converts to 0, so 0 stands for a binding without a replacement time.
    b.replacedTimeMs = q.value(6).toLongLong();
    return b;
}

// Takes the query as Sql::run returns it. A failed query and one without rows both give an empty
// list, so callers cannot tell them apart.
QList<EnterpriseBinding> readBindings(std::optional<QSqlQuery> q) {
    QList<EnterpriseBinding> out;
    while (q && q->next()) out.append(readBinding(*q));
    return out;
}
}  // namespace

// Status is judged before time, so a revoked code that has also expired is reported as revoked.
// The valid period includes its start and excludes its end: with start 1000 and expiry 2000, a
// code works at 1000 and 1999 but not at 2000.
CodeAvailability availabilityOf(const EnterpriseCode& code, qint64 nowMs) {
    if (code.status == EnterpriseStatus::kRevoked) return {false, QStringLiteral("企业号已撤销")};
    if (code.status == EnterpriseStatus::kReplaced) return {false, QStringLiteral("企业号已更换")};
    // Catches any status other than the two named above and the active one.
    if (code.status != EnterpriseStatus::kActive) return {false, QStringLiteral("企业号不可用")};
    if (code.startTimeMs > nowMs) return {false, QStringLiteral("企业号尚未生效")};
    // An expiry of 0 means no end, so it must be excluded before the comparison, which it would
    // otherwise always meet.
    if (code.expireTimeMs != 0 && code.expireTimeMs <= nowMs) return {false, QStringLiteral("企业号已过期")};
    return {true, {}};
}

std::optional<EnterpriseCode> EnterpriseStore::codeById(qint64 id) const {
    auto q = Sql::run(db_.database(), QStringLiteral("SELECT ") + kCodeColumns + QStringLiteral(" FROM enterprise_codes WHERE id = ?"), {id});
    if (!q || !q->next()) return std::nullopt;
    return readCode(*q);
}

// Finds a code by the text users type. The upsert in saveCode relies on that text being unique.
std::optional<EnterpriseCode> EnterpriseStore::codeByText(const QString& code) const {
    auto q = Sql::run(db_.database(), QStringLiteral("SELECT ") + kCodeColumns + QStringLiteral(" FROM enterprise_codes WHERE code = ?"), {code});
    if (!q || !q->next()) return std::nullopt;
    return readCode(*q);
}

QList<EnterpriseCode> EnterpriseStore::allCodes() const {
    QList<EnterpriseCode> out;
    auto q = Sql::run(db_.database(), QStringLiteral("SELECT ") + kCodeColumns + QStringLiteral(" FROM enterprise_codes ORDER BY id"));
    while (q && q->next()) out.append(readCode(*q));
    return out;
}

// Inserts a code or updates the one with the same text. On an update the row keeps its id and
// created_at, which the SET list leaves out, and c.id is ignored in both cases.
std::optional<EnterpriseCode> EnterpriseStore::saveCode(const EnterpriseCode& c) {
    if (!Sql::exec(db_.database(),
                   QStringLiteral("INSERT INTO enterprise_codes(code, name, status, start_time, expire_time, "
                                  "max_user_count, created_at) VALUES(?, ?, ?, ?, ?, ?, ?) "
                                  "ON CONFLICT(code) DO UPDATE SET name = excluded.name, status = excluded.status, "
                                  "start_time = excluded.start_time, expire_time = excluded.expire_time, "
                                  "max_user_count = excluded.max_user_count"),
                   {c.code, c.name, c.status, c.startTimeMs, c.expireTimeMs, c.maxUserCount, c.createdAtMs}))
        return std::nullopt;
    // Read back so that the caller gets the row's real id and its original creation time.
    return codeByText(c.code);
}

std::optional<EnterpriseBinding> EnterpriseStore::activeBindingOf(qint64 accountId) const {
    // Should several rows be active, the newest one counts.
    auto list = readBindings(Sql::run(db_.database(),
                                      QStringLiteral("SELECT ") + kBindingColumns +
                                          QStringLiteral(" FROM enterprise_bindings WHERE account_id = ? AND status = ? "
                                                         "ORDER BY id DESC LIMIT 1"),
                                      {accountId, EnterpriseStatus::kActive}));
    if (list.isEmpty()) return std::nullopt;
    return list.first();
}

// Finds bindings of any status, so callers who need an active one must check, as changeRoles does.
std::optional<EnterpriseBinding> EnterpriseStore::bindingById(qint64 id) const {
    auto list = readBindings(Sql::run(db_.database(),
                                      QStringLiteral("SELECT ") + kBindingColumns +
                                          QStringLiteral(" FROM enterprise_bindings WHERE id = ?"),
                                      {id}));
    if (list.isEmpty()) return std::nullopt;
    return list.first();
}

// Counts active rows only, so a binding that has been replaced no longer takes a seat.
int EnterpriseStore::activeCount(qint64 codeId) const {
    const auto n = Sql::scalar(db_.database(),
                               QStringLiteral("SELECT COUNT(*) FROM enterprise_bindings WHERE code_id = ? AND status = ?"),
                               {codeId, EnterpriseStatus::kActive});
    return n ? n->toInt() : 0;
}

// The comparison role = 'OWNER' yields 1 or 0, so DESC puts owners first. The id settles equal
// bind times; without it, rows could swap places between two pages.
QList<EnterpriseBinding> EnterpriseStore::activeBindings(qint64 codeId, int offset, int limit) const {
    return readBindings(Sql::run(db_.database(),
                                 QStringLiteral("SELECT ") + kBindingColumns +
                                     QStringLiteral(" FROM enterprise_bindings WHERE code_id = ? AND status = ? "
                                                    "ORDER BY role = 'OWNER' DESC, bind_time, id LIMIT ? OFFSET ?"),
                                 {codeId, EnterpriseStatus::kActive, limit, offset}));
}

// Owners first, in the same order as activeBindings, but without paging.
QList<EnterpriseBinding> EnterpriseStore::managers(qint64 codeId) const {
    return readBindings(Sql::run(db_.database(),
                                 QStringLiteral("SELECT ") + kBindingColumns +
                                     QStringLiteral(" FROM enterprise_bindings WHERE code_id = ? AND status = ? "
                                                    "AND role IN ('OWNER', 'MANAGER') "
                                                    "ORDER BY role = 'OWNER' DESC, bind_time, id"),
                                 {codeId, EnterpriseStatus::kActive}));
}

// Includes the replaced bindings, so one account can appear several times.
QList<EnterpriseBinding> EnterpriseStore::allBindings() const {
    return readBindings(Sql::run(db_.database(), QStringLiteral("SELECT ") + kBindingColumns +
                                                     QStringLiteral(" FROM enterprise_bindings ORDER BY id")));
}

// Moves an account to a code. If it is bound there already, that binding is returned unchanged,
// and `role` has no effect.
std::optional<EnterpriseBinding> EnterpriseStore::bind(qint64 accountId, qint64 codeId, const QString& role,
                                                       qint64 nowMs) {
    const auto current = activeBindingOf(accountId);
    if (current && current->codeId == codeId) return current;
    // Retiring the old row and adding the new one belong together: with only the first done, the
    // account would be left without a binding.
    SqlTransaction tx(db_.database());
    if (!tx.active()) return std::nullopt;
    // Matches by account and status rather than by id, so every active row of the account is
    // retired. For a first binding it matches none, which is fine.
    if (!Sql::exec(db_.database(),
                   QStringLiteral("UPDATE enterprise_bindings SET status = ?, replaced_time = ? "
                                  "WHERE account_id = ? AND status = ?"),
                   {EnterpriseStatus::kReplaced, nowMs, accountId, EnterpriseStatus::kActive}))
        return std::nullopt;
    auto q = Sql::run(db_.database(),
                      QStringLiteral("INSERT INTO enterprise_bindings(code_id, account_id, role, status, bind_time) "
                                     "VALUES(?, ?, ?, ?, ?)"),
                      {codeId, accountId, role, EnterpriseStatus::kActive, nowMs});
    if (!q) return std::nullopt;
    // Taken from the very query that did the insert, before the row is read back by that id.
    const qint64 id = q->lastInsertId().toLongLong();
    if (!tx.commit()) return std::nullopt;
    return bindingById(id);
}

// Sets one role on all the given bindings or on none, through a single commit. Neither the role,
// the present owner nor the code is checked here; changeRoles does that first.
bool EnterpriseStore::setRoles(const QList<qint64>& bindingIds, const QString& role) {
    SqlTransaction tx(db_.database());
    if (!tx.active()) return false;
    for (const qint64 id : bindingIds) {
        // An id that matches no row changes nothing in the table, so existence has to be checked
        // beforehand.
        if (!Sql::exec(db_.database(), QStringLiteral("UPDATE enterprise_bindings SET role = ? WHERE id = ?"), {role, id}))
            return false;
    }
    return tx.commit();
}

}  // namespace velora::devserver
