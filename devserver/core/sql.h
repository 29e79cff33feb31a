#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace velora::devserver {

// Statements of the core: the SQL text is always a constant and every value
// is bound, never written into it.
class Sql {
public:
    // Runs one statement with positional values; nothing on failure (logged).
    static std::optional<QSqlQuery> run(const QSqlDatabase& db, const QString& sql,
                                        const QVariantList& values = {});
    // Runs one statement; whether it succeeded.
    static bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
    // The first column of the first row, or nothing.
    static std::optional<QVariant> scalar(const QSqlDatabase& db, const QString& sql,
                                          const QVariantList& values = {});
};

// A transaction that rolls back unless committed.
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
    bool active_ = false;
};

}  // namespace velora::devserver
