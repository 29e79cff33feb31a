/*
 * Checks how server answers become a version and a list of notices, and how the notifier turns
 * these into state, cache and row upserts. The fixture's canned answers pass through
 * NotificationApi into the notifier; the tests then look at its state, at the storage, at the rows
 * recorded and at the paths asked for. An answer comes on a later turn of the event loop, so each
 * load is driven to its end with run before anything is checked. A path without a canned answer
 * fails, which is how the tests play a lost connection.
 */
#include "notification_fixture.h"

#include "shared/notifications/notification_util.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velora::test {
namespace {

// Keeps the order of the list, so comparing the result checks sorting and merging as well as
// membership.
QStringList idsOf(const QList<SystemNotification>& list) {
    QStringList ids;
    for (const SystemNotification& n : list) ids << n.id;
    return ids;
}

// An object is searched for a usable member and a bare value is read as it stands. A null under
// "data" is passed over, so {data: null, version: "17"} gives 17, while {data: 3, version: 9}
// gives 3. Text is parsed as a number, and 1.5 gives nothing rather than being cut to 1.
TEST(NotificationApiTest, VersionAnswerShapes) {
    struct Case {
        const char* name;
        QJsonValue data;
        std::optional<qint64> version;
    };
    const QList<Case> cases{
        {"null data, text version", QJsonObject{{"data", QJsonValue::Null}, {"version", "17"}}, 17},
        {"timestamp only", QJsonObject{{"timestamp", 250}}, 250},
        {"data first", QJsonObject{{"data", 3}, {"version", 9}}, 3},
        {"text not a number", QStringLiteral("abc"), std::nullopt},
        {"object without the members", QJsonObject{}, std::nullopt},
        {"plain number", 42.0, 42},
        {"number as text", QStringLiteral("8"), 8},
        {"fraction", QJsonObject{{"version", 1.5}}, std::nullopt},
        {"null", QJsonValue::Null, std::nullopt},
    };
    // All cases share this line, so the name tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(NotificationApi::versionFrom(c.data), c.version) << c.name;
}

TEST(NotificationApiTest, FailuresAreNothingAndAnEmptyListIsNotAFailure) {
    FakeRest rest;
    NotificationApi api(rest.get());
    // No answer has been set yet, so these three requests fail, and each failure comes back as an
    // empty optional.
    EXPECT_EQ(test::run(api.fetchVersion()), std::nullopt);
    EXPECT_EQ(test::run(api.fetchNotifications()), std::nullopt);
    EXPECT_EQ(test::run(api.fetchNotificationDetail(QStringLiteral("a/b"))), std::nullopt);
    // The id is percent-encoded into a single path segment; a bare slash in "a/b" would ask for a
    // different path.
    EXPECT_EQ(rest.asked.last(), QStringLiteral("/customer/notice/a%2Fb"));

    // A successful answer that is an object instead of an array reads as an empty list. Callers
    // can therefore tell "no notices" from "the request failed".
    rest.answers.insert(QStringLiteral("/customer/notice/entry"), ApiResult::success(QJsonObject{{"x", 1}}));
    const auto list = test::run(api.fetchNotifications());
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->isEmpty());
}

TEST(SystemNotificationTest, ReadsServerValues) {
    const auto read = [](QJsonObject json) { return SystemNotification::fromJson(json); };
    // The numbers 4 and 1 have names of their own and any other number, like 7, becomes its text.
    // Text is taken as it is, so "4" does not turn into "article".
    EXPECT_EQ(read({{"type", 4}}).type, QStringLiteral("article"));
    EXPECT_EQ(read({{"type", 1}}).type, QStringLiteral("system"));
    EXPECT_EQ(read({{"type", 7}}).type, QStringLiteral("7"));
    EXPECT_EQ(read({{"type", "4"}}).type, QStringLiteral("4"));
    EXPECT_EQ(read({}).type, std::nullopt);
    // A number sent as text is accepted, and text that is no number falls back to 0.
    EXPECT_EQ(read({{"createdAt", "900"}}).createdAt, 900);
    EXPECT_EQ(read({{"createdAt", "x"}}).createdAt, 0);
    // Too large for 32 bits, so this fails if the value is narrowed on its way from the JSON
    // double to qint64.
    EXPECT_EQ(read({{"createdAt", 1700000000123.0}}).createdAt, 1700000000123);
    EXPECT_EQ(read({{"id", 12}}).id, QStringLiteral("12"));
    // Only a JSON boolean counts; the text "true" leaves the flag off.
    EXPECT_FALSE(read({{"isTop", "true"}}).isTop);
    EXPECT_TRUE(read({{"isTop", true}}).isTop);

    const SystemNotification n = read(notice("n1", 5, "t", 4, "<b>x</b>"));
    // All nine keys are written although notice() fills in only five. A field added to toJson
    // changes this count.
    EXPECT_EQ(n.toJson().keys().size(), 9);
    // The cache keeps every key, the content too: an article's card shows it.
    EXPECT_EQ(n.toCacheJson(), n.toJson());
    // Reading back works because the type is cached under its name: 4 became "article", and
    // "article" as text is read unchanged.
    const SystemNotification back = read(n.toCacheJson());
    EXPECT_EQ(back.type, QStringLiteral("article"));
    EXPECT_EQ(back.content, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(back, n);
}

TEST(SystemNotificationTest, MergeKeepsCachedOrderAndRemoteWins) {
    const auto make = [](const char* id, const char* title) {
        SystemNotification n;
        n.id = QString::fromLatin1(id);
        n.title = QString::fromLatin1(title);
        return n;
    };
    // The first list is the remote one, the second the cache. The cached order a, b stays, the
    // remote b replaces the old one in its place, and c, which the cache does not have, goes to
    // the end.
    const auto merged = SystemNotificationNotifier::merge({make("b", "new b"), make("c", "c")},
                                                          {make("a", "a"), make("b", "old b")});
    EXPECT_EQ(idsOf(merged), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(merged.at(1).title, QStringLiteral("new b"));
}

// An error lasts only until the next copyWith that does not name it. The detail behaves the other
// way: it is carried along until clearDetail is set, because leaving it out means keeping it.
TEST(SystemNotificationStateTest, EveryCopyDropsTheErrors) {
    SystemNotificationState s;
    s = s.copyWith({.error = QStringLiteral("e"), .detailError = QStringLiteral("d")});
    s.detailNotification = SystemNotification{};
    const SystemNotificationState copy = s.copyWith({.isLoading = true});
    EXPECT_EQ(copy.error, std::nullopt);
    EXPECT_EQ(copy.detailError, std::nullopt);
    EXPECT_TRUE(copy.detailNotification.has_value());
    EXPECT_FALSE(copy.copyWith({.clearDetail = true}).detailNotification.has_value());
}

// ---- the version gate ------------------------------------------------------

using SystemNotificationNotifierTest = NotificationFixture;

TEST_F(SystemNotificationNotifierTest, SameVersionShowsTheCacheWithoutAsking) {
    rest_.version(5);
    // Given newest first, so the order checked below can only come from sorting.
    rest_.list({notice("n2", 200, "second"), notice("n1", 100, "first")});
    // Differs from the server's 5, which is what makes the first load ask for the list.
    storage_->saveCachedNotificationVersion(4);
    run(notices_->loadNotifications());
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 5);
    EXPECT_EQ(idsOf(notices_->state().notifications), (QStringList{"n1", "n2"}));  // oldest first
    EXPECT_FALSE(notices_->state().notifications.first().content.isEmpty());
    // One load makes one upsert, with the time and title of the newest notice and the count of all
    // unread ones.
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_.last().time, 200);
    EXPECT_EQ(rows_.last().title, QStringLiteral("second"));
    EXPECT_EQ(rows_.last().unread, 2);

    // The new notifier has no list in memory, so what it shows next must come from the storage.
    rebuild();
    rest_.asked.clear();
    run(notices_->loadNotifications());
    // Only requests for the list are counted; the version may still be asked for.
    EXPECT_EQ(rest_.listRequests(), 0);
    EXPECT_EQ(idsOf(notices_->state().notifications), (QStringList{"n1", "n2"}));
    // From the cache with their content.
    EXPECT_EQ(notices_->state().notifications.first().content, QStringLiteral("<p>body</p>"));
    EXPECT_FALSE(notices_->state().isLoading);
}

// A cache written without "content" (as older builds wrote it) is out of
// date: the list is fetched again even at the same version, and from then on
// the cache holds the content and the next load asks nothing.
TEST_F(SystemNotificationNotifierTest, ACacheWithoutContentIsFetchedAgainAtTheSameVersion) {
    QJsonObject old = SystemNotification::fromJson(notice("a1", 100, "文章", 4, QStringLiteral("一篇文章"))).toJson();
    old.remove(QStringLiteral("content"));
    storage_->saveCachedNotifications({old});
    // Equal to the server's version, so the missing content is the only reason left to fetch.
    storage_->saveCachedNotificationVersion(5);
    rest_.version(5);
    rest_.list({notice("a1", 100, "文章", 4, QStringLiteral("一篇文章"))});

    run(notices_->loadNotifications());
    EXPECT_EQ(rest_.listRequests(), 1);
    ASSERT_EQ(notices_->state().notifications.size(), 1);
    EXPECT_EQ(notices_->state().notifications.first().content, QStringLiteral("一篇文章"));
    EXPECT_EQ(storage_->getCachedNotifications().first().value("content").toString(), QStringLiteral("一篇文章"));
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 5);

    rebuild();
    rest_.asked.clear();
    run(notices_->loadNotifications());
    EXPECT_EQ(rest_.listRequests(), 0);
    EXPECT_EQ(notices_->state().notifications.first().content, QStringLiteral("一篇文章"));

    // Without the list, the old cache still shows, and the next load asks again.
    rebuild();
    // Puts the entry without content back while the stored version stays 5, so the versions agree
    // again and only the content is lacking.
    storage_->saveCachedNotifications({old});
    rest_.failList();
    rest_.asked.clear();
    run(notices_->loadNotifications());
    EXPECT_EQ(rest_.listRequests(), 1);
    EXPECT_EQ(idsOf(notices_->state().notifications), (QStringList{"a1"}));
    // A failed request for the list is not shown as an error here; the cached notice stands in for
    // it.
    EXPECT_EQ(notices_->state().error, std::nullopt);
    rest_.list({notice("a1", 100, "文章", 4, QStringLiteral("一篇文章"))});
    run(notices_->loadNotifications());
    // The failed load left the cache without content, so this second request is made although the
    // version never moved.
    EXPECT_EQ(rest_.listRequests(), 2);
    EXPECT_EQ(notices_->state().notifications.first().content, QStringLiteral("一篇文章"));
}

TEST_F(SystemNotificationNotifierTest, NoVersionAndEmptyCacheFetchOnceWithoutStoringAVersion) {
    // No version answer is set, so the version request fails and the empty cache alone leads to
    // the fetch.
    rest_.list({notice("n1", 100)});
    run(notices_->loadNotifications());
    EXPECT_EQ(rest_.listRequests(), 1);
    // With no version known there is nothing to store, and the getter still answers 0.
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 0);
    EXPECT_EQ(storage_->getCachedNotifications().size(), 1);
    EXPECT_EQ(notices_->state().unreadCount, 1);

    run(notices_->loadNotifications());  // the cache is no longer empty
    EXPECT_EQ(rest_.listRequests(), 1);
}

TEST_F(SystemNotificationNotifierTest, FailedListFetchKeepsTheOldVersion) {
    storage_->saveCachedNotificationVersion(3);
    storage_->saveCachedNotifications({SystemNotification::fromJson(notice("old", 50)).toCacheJson()});
    // The version has moved on but the list has no answer. Were 4 stored now, the next load would
    // take the old cache for current and the new notice would not be fetched.
    rest_.version(4);
    run(notices_->loadNotifications());
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 3);
    EXPECT_EQ(idsOf(notices_->state().notifications), (QStringList{"old"}));
    EXPECT_EQ(notices_->state().error, std::nullopt);

    rest_.list({notice("new", 60)});
    run(notices_->loadNotifications());  // the missed notice comes with the next load
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 4);
    // The second answer holds only "new"; "old" stays because the answer is merged into the cache
    // and does not replace it.
    EXPECT_EQ(idsOf(notices_->state().notifications), (QStringList{"old", "new"}));
}

TEST_F(SystemNotificationNotifierTest, AnElementThatIsNoObjectFailsTheLoadAndKeepsTheList) {
    rest_.version(1);
    rest_.list({notice("n1", 10)});
    run(notices_->loadNotifications());
    // The version has to change, or the second load would show the cache and never meet the bad
    // element.
    rest_.version(2);
    rest_.list({notice("n2", 20), QStringLiteral("junk")});
    run(notices_->loadNotifications());
    // Unlike a failed request, a malformed list is reported as an error. It is dropped whole: the
    // valid n2 in front of the bad element is not taken either.
    EXPECT_TRUE(notices_->state().error.has_value());
    EXPECT_FALSE(notices_->state().isLoading);
    EXPECT_EQ(idsOf(notices_->state().notifications), (QStringList{"n1"}));
    // Still 1, so the versions keep differing and a later load asks for the list again.
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 1);
}

// ---- read marks --------------------------------------------------------------

TEST_F(SystemNotificationNotifierTest, ReadMarksRecountFromTheList) {
    rest_.list({notice("n1", 10, "a"), notice("n2", 20, "b")});
    run(notices_->loadNotifications());
    ASSERT_EQ(notices_->state().unreadCount, 2);
    // The load has already made rows, so the checks below count from here.
    const auto rowsBefore = rows_.size();

    notices_->markAsRead(QStringLiteral("n1"));
    EXPECT_EQ(notices_->state().unreadCount, 1);
    EXPECT_EQ(rows_.size(), rowsBefore + 1);
    notices_->markAsRead(QStringLiteral("n1"));  // again: nothing
    EXPECT_EQ(rows_.size(), rowsBefore + 1);
    notices_->markAsRead(QStringLiteral("elsewhere"));  // not listed: the count stays
    // The count is taken from the listed notices and their read marks. Subtracting one for each
    // mark would give 0 here instead of 1.
    EXPECT_EQ(notices_->state().unreadCount, 1);

    notices_->markAllAsRead();
    EXPECT_EQ(notices_->state().unreadCount, 0);
    QStringList readIds = storage_->getReadNotificationIds();
    // Sorted because the order in which read ids are stored is not part of the check. "elsewhere"
    // is among them: a mark is stored even for a notice that is not listed.
    readIds.sort();
    EXPECT_EQ(readIds, (QStringList{"elsewhere", "n1", "n2"}));
    rows_.clear();
    notices_->markAllAsRead();  // nothing unread: the row is still upserted
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_.last().time, 20);
    EXPECT_EQ(rows_.last().title, QStringLiteral("b"));
    EXPECT_EQ(rows_.last().unread, 0);
}

// Without a notice there is no time or title to show, so the row callback is not called and both
// halves of the info are empty.
TEST_F(SystemNotificationNotifierTest, NoNoticesNoRow) {
    notices_->markAllAsRead();
    EXPECT_TRUE(rows_.isEmpty());
    const auto info = notices_->getLastMessageInfo();
    EXPECT_EQ(info.first, std::nullopt);
    EXPECT_EQ(info.second, std::nullopt);
}

// ---- the background check ------------------------------------------------------

TEST_F(SystemNotificationNotifierTest, CheckNotifiesEachNewUnreadNotice) {
    rest_.version(1);
    // This load makes "seen" a known notice, so the check below must not announce it although it
    // is still unread.
    rest_.list({notice("seen", 10, "seen")});
    run(notices_->loadNotifications());

    rest_.version(2);
    rest_.list({notice("n2", 30, ""), notice("n1", 20, "维护公告"), notice("seen", 10, "seen"),
                notice("read", 5, "read")});
    // Marked before the check runs: this notice is new to the cache but already read, so it is not
    // announced.
    storage_->addReadNotificationId(QStringLiteral("read"));
    run(notices_->checkAndNotifyNewNotifications());

    // Of the four listed, "seen" is known and "read" is read, which leaves n1 and n2.
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 2);
    ASSERT_FALSE(ports_.notifications->posted.isEmpty());
    EXPECT_EQ(ports_.notifications->posted.first().title, QStringLiteral("维护公告"));  // oldest first
    EXPECT_EQ(ports_.notifications->posted.first().body, QStringLiteral("有新的系统通知"));
    EXPECT_EQ(ports_.notifications->posted.first().payload, QStringLiteral("system_notification"));
    EXPECT_TRUE(ports_.tray->toolTip().contains(QStringLiteral("系统通知")));  // the second, untitled one
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 2);
    // Counts every unread notice, not just the new ones: seen, n1 and n2.
    EXPECT_EQ(notices_->state().unreadCount, 3);
    EXPECT_EQ(rows_.last().unread, 3);

    run(notices_->checkAndNotifyNewNotifications());  // same version: nothing more
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 2);
}

TEST_F(SystemNotificationNotifierTest, CheckWithAnEmptyAnswerStoresNoVersion) {
    rest_.version(2);
    rest_.list({});
    run(notices_->checkAndNotifyNewNotifications());
    // An empty list does not count as having caught up with version 2, so the stored version stays
    // behind.
    EXPECT_EQ(storage_->getCachedNotificationVersion(), 0);
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 0);
}

// ---- detail ------------------------------------------------------------------------

TEST_F(SystemNotificationNotifierTest, DetailReplacesTheListedNoticeInMemory) {
    // Matches the server's version, so the load takes the notice and its body from the cache.
    storage_->saveCachedNotificationVersion(1);
    storage_->saveCachedNotifications({SystemNotification::fromJson(notice("n1", 10, "t")).toCacheJson()});
    rest_.version(1);
    run(notices_->loadNotifications());

    // The detail path has no answer yet, so this load fails; the loading flag must be cleared on
    // this way out too.
    run(notices_->loadNotificationDetail(QStringLiteral("n1")));
    EXPECT_EQ(notices_->state().detailError, QStringLiteral("加载详情失败"));
    EXPECT_FALSE(notices_->state().isLoadingDetail);

    rest_.answers.insert(QStringLiteral("/customer/notice/n1"),
                         ApiResult::success(notice("n1", 10, "t", 1, QStringLiteral("<p>full</p>"))));
    run(notices_->loadNotificationDetail(QStringLiteral("n1")));
    ASSERT_TRUE(notices_->state().detailNotification.has_value());
    EXPECT_EQ(notices_->state().detailError, std::nullopt);
    // The full text replaces the listed notice in memory only.
    EXPECT_EQ(notices_->state().notifications.first().content, QStringLiteral("<p>full</p>"));
    // The cache keeps what the list gave.
    EXPECT_EQ(storage_->getCachedNotifications().first().value("content").toString(), QStringLiteral("<p>body</p>"));

    notices_->clearDetail();
    EXPECT_FALSE(notices_->state().detailNotification.has_value());
}

TEST_F(SystemNotificationNotifierTest, NothingIsAskedWithoutASignIn) {
    // SetUp has signed in, so it is undone before the first request.
    storage_->setLoggedIn(false);
    rest_.version(1);
    run(notices_->loadNotifications());
    run(notices_->checkAndNotifyNewNotifications());
    run(notices_->loadNotificationDetail(QStringLiteral("n1")));
    // Covers every path: not even the version is asked for.
    EXPECT_TRUE(rest_.asked.isEmpty());
}

TEST_F(SystemNotificationNotifierTest, ResetDeletedFlag) {
    storage_->setSystemNotificationDeleted(true);
    // The flag is kept in the storage, not in the notifier's state, so the result is read back
    // from there.
    notices_->resetDeletedFlag();
    EXPECT_FALSE(storage_->isSystemNotificationDeleted());
}

}  // namespace
}  // namespace velora::test
