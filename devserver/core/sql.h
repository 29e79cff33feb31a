#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <utility>

namespace velora::devserver {

class ChatCore;

// Statements of the core: the SQL text is always a constant and every value
// is bound, never written into it.
class Sql {
public:
    // How many statements failed in this process so far (prepared, bound or
    // run): each is logged as "statement failed" or "prepare failed". An
    // operation that saw this count move answers a service error, whatever
    // its own code made of the failure (ChatCore::runOp, the API server).
    static quint64 failedStatements();
    // Runs one statement with positional values; nothing on failure (logged).
    static std::optional<QSqlQuery> run(const QSqlDatabase& db, const QString& sql,
                                        const QVariantList& values = {});
    // Runs one statement; whether it succeeded.
    static bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
    // The first column of the first row, or nothing.
    static std::optional<QVariant> scalar(const QSqlDatabase& db, const QString& sql,
                                          const QVariantList& values = {});
    // Runs one statement that answers no rows through the statement `core`
    // keeps prepared for `sql`; whether it succeeded.
    static bool execKept(ChatCore& core, const QString& sql, const QVariantList& values);
    // Binds `values` to a prepared statement and runs it; whether it succeeded (logged).
    static bool bindAndExec(QSqlQuery& q, const QVariantList& values);
    // A look-up by key that answers at most one row, through the statement
    // `core` keeps prepared for `sql`: `read` gets the row, or nothing when
    // there is none. `read` reads the row's columns only (it runs no
    // statement); the statement is reset before the answer returns.
    template <typename Read>
    static auto lookUp(ChatCore& core, const QString& sql, const QVariantList& values, Read read)
        -> std::optional<decltype(read(std::declval<const QSqlQuery&>()))> {
        QSqlQuery* q = preparedOf(core, sql);
        if (!q) return std::nullopt;
        std::optional<decltype(read(std::declval<const QSqlQuery&>()))> row;
        if (bindAndExec(*q, values) && q->next()) row = read(*q);
        q->finish();
        return row;
    }

    // Counts and logs a statement that failed; `what` says how.
    static void noteFailure(const QString& what);

private:
    static QSqlQuery* preparedOf(ChatCore& core, const QString& sql);
};

// A transaction that rolls back unless committed. One may stand inside
// another (a savepoint): what the inner one commits goes with the outer one.
class SqlTransaction {
public:
    explicit SqlTransaction(QSqlDatabase db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    bool active() const { return active_; }
    bool commit();

private:
    QSqlDatabase db_;
    QString name_;
    bool active_ = false;
};

}  // namespace velora::devserver
