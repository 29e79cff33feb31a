// System notices: version, list and detail; the control API publishes.
#include "api_fixture.h"
#include "statement_check.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace velora::test {
namespace {

// Checks system notices from publishing to reading, and what a reader gets when the database
// fails. A notice is published over the control API and then read with an account's token as a
// version, as a list entry and as a detail. The second test changes the running server's SQLite
// file through a connection of its own, and changes it back to see the service recover.
TEST_F(AccountApiTest, PublishingANoticeRaisesTheVersionAndServesItInListAndDetail) {
    seedAccount("13900000001");
    const QString token = tokenFor("13900000001");
    const qint64 before = get("/customer/notice/version", token).data().toInteger();
    EXPECT_GT(before, 0);  // the demo data's welcome notice
    // Counted beforehand, so the test does not depend on how many notices the demo data brings.
    const int demoNotices = static_cast<int>(get("/customer/notice/entry", token).data().toArray().size());

    const Answer published = control("/notices", {{"title", "维护通知"}, {"content", "<p>今晚维护</p>"}, {"type", 3},
                                                  {"url", "https://example.org/n"}, {"isTop", true}});
    ASSERT_TRUE(published.ok()) << published.msg().toStdString();
    const qint64 after = get("/customer/notice/version", token).data().toInteger();
    EXPECT_GT(after, before);
    // The publishing answer must name the very version that readers see afterwards.
    EXPECT_EQ(published.object().value("version").toInteger(), after);

    const QJsonArray list = get("/customer/notice/entry", token).data().toArray();
    ASSERT_EQ(list.size(), demoNotices + 1);
    const QJsonObject newest = list.first().toObject();
    EXPECT_EQ(newest.value("title").toString(), "维护通知");
    EXPECT_EQ(newest.value("type").toInt(), 3);
    EXPECT_EQ(newest.value("isTop").toBool(false), true);
    EXPECT_GT(newest.value("createdAt").toInteger(), 0);

    const Answer detail = get(QStringLiteral("/customer/notice/%1").arg(newest.value("id").toInteger()), token);
    ASSERT_TRUE(detail.ok());
    EXPECT_EQ(detail.object().value("content").toString(), "<p>今晚维护</p>");
    EXPECT_EQ(detail.object().value("url").toString(), "https://example.org/n");
    // No cover was given, and the field must still be present with an explicit null, as a missing
    // key would not count as null here.
    EXPECT_TRUE(detail.object().value("coverUrl").isNull());

    EXPECT_FALSE(get("/customer/notice/99999", token).ok());
    EXPECT_FALSE(get("/customer/notice/abc", token).ok());
    EXPECT_EQ(get("/customer/notice/version").code(), 401);
    EXPECT_EQ(get("/customer/notice/entry").code(), 401);
    EXPECT_EQ(get(QStringLiteral("/customer/notice/%1").arg(newest.value("id").toInteger())).code(), 401);
    EXPECT_FALSE(control("/notices", {{"content", "no title"}}).ok());
}

// A statement the service cannot run answers a service error, not an empty
// list: here the notices' table gone from under the running service.
TEST_F(AccountApiTest, AListWhoseStatementFailsAnswersAServiceErrorNotAnEmptyList) {
    expectStatementFailures();
    seedAccount("13900000001");
    const QString token = tokenFor("13900000001");
    ASSERT_TRUE(get("/customer/notice/entry", token).ok());
    // A fatal assertion only leaves this lambda, not the test, so the calls below are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop there as well.
    const auto renameNotices = [&](const char* from, const char* to) {
        const QString name = QStringLiteral("notices-test");
        {
            // The inner block destroys the database handle and the query before removeDatabase
            // runs; Qt requires that no object still uses the connection by then.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(server.dataDir() + QStringLiteral("/accounts.sqlite"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // SQL cannot bind a table name as a parameter, so the names are put into the
            // statement's text.
            ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to))))
                << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    };
    ASSERT_NO_FATAL_FAILURE(renameNotices("notices", "notices_away"));
    const Answer failed = get("/customer/notice/entry", token);
    // A failed statement shows in the HTTP status itself, and the message stays general, without
    // the database's own error text.
    EXPECT_EQ(failed.status, 500);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.msg(), QStringLiteral("service error"));
    ASSERT_NO_FATAL_FAILURE(renameNotices("notices_away", "notices"));
    // The service has to recover on the same process and token once the table is back.
    EXPECT_TRUE(get("/customer/notice/entry", token).ok());
}

}  // namespace
}  // namespace velora::test
