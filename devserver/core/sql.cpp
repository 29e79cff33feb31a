/*
 * Runs bound SQL statements for the core and groups them into transactions built on savepoints.
 * run() prepares a new statement for each call, while execKept() reuses one held by the core; both
 * then go through bindAndExec(). Failures to prepare or execute there end in noteFailure(), which
 * logs them and moves a counter shared by the whole process.
 */
#include "devserver/core/sql.h"

#include "devserver/core/chat_core.h"

#include "platform/logging/log_util.h"

#include <QSqlError>

#include <atomic>

namespace velora::devserver {

namespace {
std::atomic<quint64> failed{0};
// Numbers the savepoints, so that nested transactions get distinct names such as unit1 and unit2.
std::atomic<quint64> savepoints{0};
}  // namespace

quint64 Sql::failedStatements() { return failed.load(); }

void Sql::noteFailure(const QString& what) {
    failed.fetch_add(1);
    Log::e(QStringLiteral("chat core: ") + what);
}

std::optional<QSqlQuery> Sql::run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        noteFailure(QStringLiteral("prepare failed: ") + q.lastError().text());
        return std::nullopt;
    }
    if (!bindAndExec(q, values)) return std::nullopt;
    return q;
}

bool Sql::bindAndExec(QSqlQuery& q, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        // A null text would bind as SQL NULL; texts are stored as they read.
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q.bindValue(i, QStringLiteral(""));
        else
            q.bindValue(i, v);
    }
    if (!q.exec()) {
        noteFailure(QStringLiteral("statement failed: ") + q.lastError().text());
        return false;
    }
    return true;
}

bool Sql::execKept(ChatCore& core, const QString& sql, const QVariantList& values) {
    QSqlQuery* q = preparedOf(core, sql);
    if (!q) return false;
    const bool done = bindAndExec(*q, values);
    // Resets the kept statement after success and failure alike, so that it is ready for its next
    // use.
    q->finish();
    return done;
}

QSqlQuery* Sql::preparedOf(ChatCore& core, const QString& sql) { return core.prepared(sql); }

bool Sql::exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    return run(db, sql, values).has_value();
}

std::optional<QVariant> Sql::scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    auto q = run(db, sql, values);
    // Nothing means a failed statement or no row; a NULL column still gives a value, a null
    // QVariant.
    if (!q || !q->next()) return std::nullopt;
    return q->value(0);
}

// Savepoints nest where BEGIN does not; the outermost one is the
// transaction, released (committed) or rolled back as a whole.
SqlTransaction::SqlTransaction(QSqlDatabase db)
    : db_(std::move(db)), name_(QStringLiteral("unit") + QString::number(savepoints.fetch_add(1) + 1)) {
    // When this fails the object stays inactive and commit() returns false, so callers check
    // active() before they write.
    active_ = Sql::exec(db_, QStringLiteral("SAVEPOINT ") + name_);
}

SqlTransaction::~SqlTransaction() {
    if (!active_) return;
    // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after it closes
    // it, and without that an outermost transaction would stay open.
    Sql::exec(db_, QStringLiteral("ROLLBACK TO ") + name_);
    Sql::exec(db_, QStringLiteral("RELEASE ") + name_);
}

bool SqlTransaction::commit() {
    if (!active_) return false;
    if (!Sql::exec(db_, QStringLiteral("RELEASE ") + name_)) return false;  // the destructor rolls back
    // Keeps the destructor from rolling back to a savepoint that is already gone.
    active_ = false;
    return true;
}

}  // namespace velora::devserver
