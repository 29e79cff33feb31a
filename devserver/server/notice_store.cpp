/*
 * Keeps notices in an SQL table and the version of their list in a setting. publish() writes both
 * in one transaction and then reads the stored row back. Callers cannot tell a failed query from
 * an empty result, since all() gives an empty list and find() gives none in both cases.
 */
#include "devserver/server/notice_store.h"

#include "devserver/core/sql.h"
#include "devserver/server/account_db.h"

#include <algorithm>

namespace velora::devserver {

namespace {
const QString kVersionKey = QStringLiteral("noticeVersion");
// readNotice() takes the columns by position, 0 to 8, so both must change together.
const QString kColumns = QStringLiteral("id, title, content, type, created_at, is_top, url, cover_url, article_url");

QJsonValue orNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

Notice readNotice(const QSqlQuery& q) {
    Notice n;
    n.id = q.value(0).toLongLong();
    n.title = q.value(1).toString();
    n.content = q.value(2).toString();
    // The type is stored as text: "3" comes back as the number 3, while "promo" stays a string.
    bool numeric = false;
    const int typeNumber = q.value(3).toString().toInt(&numeric);
    n.type = numeric ? QJsonValue(typeNumber) : QJsonValue(q.value(3).toString());
    n.createdAtMs = q.value(4).toLongLong();
    n.isTop = q.value(5).toInt() != 0;
    n.url = q.value(6).toString();
    n.coverUrl = q.value(7).toString();
    n.articleUrl = q.value(8).toString();
    return n;
}
}  // namespace

QJsonObject Notice::toJson() const {
    return QJsonObject{{QStringLiteral("id"), static_cast<double>(id)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("createdAt"), static_cast<double>(createdAtMs)},
                       {QStringLiteral("isTop"), isTop},
                       {QStringLiteral("url"), orNull(url)},
                       {QStringLiteral("coverUrl"), orNull(coverUrl)},
                       {QStringLiteral("articleUrl"), orNull(articleUrl)}};
}

qint64 NoticeStore::version() const { return db_.setting(kVersionKey).toLongLong(); }

QList<Notice> NoticeStore::all() const {
    QList<Notice> out;
    // The id settles the order of notices created in the same millisecond, newest row first.
    auto q = Sql::run(db_.database(), QStringLiteral("SELECT ") + kColumns +
                                          QStringLiteral(" FROM notices ORDER BY created_at DESC, id DESC"));
    while (q && q->next()) out.append(readNotice(*q));
    return out;
}

std::optional<Notice> NoticeStore::find(qint64 id) const {
    auto q = Sql::run(db_.database(), QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM notices WHERE id = ?"), {id});
    if (!q || !q->next()) return std::nullopt;
    return readNotice(*q);
}

// The id in the argument is ignored, as the database assigns one. The creation time comes from the
// notice; nowMs only feeds the version.
std::optional<Notice> NoticeStore::publish(const Notice& n, qint64 nowMs) {
    SqlTransaction tx(db_.database());
    if (!tx.active()) return std::nullopt;
    // toString() on a JSON number gives empty text, so numbers need their own conversion.
    const QString type = n.type.isDouble() ? QString::number(n.type.toInt()) : n.type.toString();
    auto q = Sql::run(db_.database(),
                      QStringLiteral("INSERT INTO notices(title, content, type, created_at, is_top, url, cover_url, "
                                     "article_url) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                      {n.title, n.content, type, n.createdAtMs, n.isTop ? 1 : 0, n.url, n.coverUrl, n.articleUrl});
    if (!q) return std::nullopt;
    const qint64 id = q->lastInsertId().toLongLong();
    // The version grows even if the clock went back: from 5000, a nowMs of 4000 gives 5001 and one
    // of 9000 gives 9000.
    if (!db_.setSetting(kVersionKey, QString::number(std::max(version() + 1, nowMs)))) return std::nullopt;
    if (!tx.commit()) return std::nullopt;
    // The notice is already committed, so an empty result here does not mean that it was not
    // stored.
    return find(id);
}

}  // namespace velora::devserver
