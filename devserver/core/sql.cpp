#include "devserver/core/sql.h"

#include "devserver/core/chat_core.h"

#include "platform/logging/log_util.h"

#include <QSqlError>

namespace velora::devserver {

std::optional<QSqlQuery> Sql::run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        Log::e(QStringLiteral("chat core: prepare failed: ") + q.lastError().text());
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
        Log::e(QStringLiteral("chat core: statement failed: ") + q.lastError().text());
        return false;
    }
    return true;
}

bool Sql::execKept(ChatCore& core, const QString& sql, const QVariantList& values) {
    QSqlQuery* q = preparedOf(core, sql);
    if (!q) return false;
    const bool done = bindAndExec(*q, values);
    q->finish();
    return done;
}

QSqlQuery* Sql::preparedOf(ChatCore& core, const QString& sql) { return core.prepared(sql); }

bool Sql::exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    return run(db, sql, values).has_value();
}

std::optional<QVariant> Sql::scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    auto q = run(db, sql, values);
    if (!q || !q->next()) return std::nullopt;
    return q->value(0);
}

SqlTransaction::SqlTransaction(QSqlDatabase db) : db_(std::move(db)) { active_ = db_.transaction(); }

SqlTransaction::~SqlTransaction() {
    if (active_) db_.rollback();
}

bool SqlTransaction::commit() {
    if (!active_) return false;
    active_ = false;
    return db_.commit();
}

}  // namespace velora::devserver
