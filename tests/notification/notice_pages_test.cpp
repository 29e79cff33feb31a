/*
 * Checks the notice pages and the helpers behind them, from file names, links and icons up to
 * whole widgets. The page tests prepare the service's answers on rest_, run a load on notices_ to
 * its end, let events settle and then inspect the page. Page and test share the same notices_, so
 * opening a page also changes the state that the test reads. An answer has to be set before the
 * load that is to receive it.
 */
#include "notification_fixture.h"

#include "features/notification/presentation/pages/article_notification_widget.h"
#include "features/notification/presentation/pages/notification_detail_page.h"
#include "features/notification/presentation/pages/notification_html.h"
#include "features/notification/presentation/pages/notification_page_parts.h"
#include "features/notification/presentation/pages/notification_routes.h"
#include "features/notification/presentation/pages/system_notification_page.h"
#include "shared/utils/temp_dir.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace velora::test {
namespace {

// Handling one event can post others, such as a new layout after a change of content, so one pass
// may not be enough. The fixed count keeps events that post themselves again from hanging the
// test.
void drainEvents() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST(NoticeFilesTest, FileLiesDirectlyInThePrivateTemporaryDirectory) {
    // Both dots and both slashes become underscores: "../a/b" turns into "___a_b" after the prefix
    // "notification_", which makes the four underscores in a row below. With no separator left,
    // the id cannot lead out of the directory.
    const QString path = notificationFilePath(QStringLiteral("../a/b"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(TempDir::path()).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("notification____a_b.html"));

    ASSERT_TRUE(writeNotificationFile(QStringLiteral("a/b"), QStringLiteral("first")).ok);
    // A second write for the same id must succeed although the file exists, and its content is
    // what is read back.
    ASSERT_TRUE(writeNotificationFile(QStringLiteral("a/b"), buildNotificationHtml("<p>二</p>", false)).ok);
    QFile file(notificationFilePath(QStringLiteral("a/b")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<body>\n<p>二</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("#F7F7F7")));
    // The second argument picks the colours: false gave the light ones above, true gives the dark
    // ones.
    EXPECT_TRUE(buildNotificationHtml({}, true).contains(QStringLiteral("background: #111111; color: #E0E0E0")));
}

TEST(NoticeFilesTest, ArticleLinksOpenOnlyForTheWeb) {
    struct Case {
        std::optional<QString> articleUrl;
        std::optional<QString> url;
        std::optional<QString> opened;
    };
    // The article address comes first and the plain one serves only when it is absent. In the
    // fourth case an article address that is not for the web gives no link at all, although the
    // plain one is a good https address.
    const QList<Case> cases{
        {QStringLiteral("https://news.example.com/a"), QStringLiteral("https://x.example.com"),
         QStringLiteral("https://news.example.com/a")},
        {std::nullopt, QStringLiteral("http://x.example.com/p"), QStringLiteral("http://x.example.com/p")},
        {std::nullopt, QStringLiteral(""), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("https://x.example.com"), std::nullopt},
        {QStringLiteral("javascript:alert(1)"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SystemNotification n;
        n.articleUrl = c.articleUrl;
        n.url = c.url;
        const auto link = articleLink(n);
        // Compared as optionals, so that a missing link and an empty one do not pass for each
        // other.
        EXPECT_EQ(link ? std::optional<QString>(link->toString()) : std::nullopt, c.opened)
            << c.articleUrl.value_or("-").toStdString();
    }
}

TEST(NoticeCardsTest, IconByTypeText) {
    const QString version = QStringLiteral("assets/icons/notification/notification-version.svg");
    const QString system = QStringLiteral("assets/icons/notification/notification-system.svg");
    EXPECT_EQ(noticeIconPath(QStringLiteral("1")), QStringLiteral("assets/icons/notification/notification-hi.svg"));
    EXPECT_EQ(noticeIconPath(QStringLiteral("2")), system);
    EXPECT_EQ(noticeIconPath(QStringLiteral("3")), system);
    EXPECT_EQ(noticeIconPath(QStringLiteral("4")), version);
    // Only the digits above have an icon; words and other digits give an empty path and not a
    // default picture.
    for (const char* other : {"system", "update", "maintenance", "article", "5"})
        EXPECT_TRUE(noticeIconPath(QString::fromLatin1(other)).isEmpty()) << other;
    EXPECT_TRUE(noticeIconPath(std::nullopt).isEmpty());
    // The slash in the id is percent-encoded, so the id stays a single segment of the route.
    EXPECT_EQ(notificationDetailLocation(QStringLiteral("a/b")), QStringLiteral("/notification_detail/a%2Fb"));
}

using NoticePagesTest = NotificationFixture;

TEST_F(NoticePagesTest, ListShowsEachKindAndOneNoticeAtTheBottom) {
    // The type here is the number 1, not the text "1". Icons go by text types, so the card's icon
    // path is expected to be empty below.
    rest_.list({notice("only", 1000, "欢迎", 1)});
    run(notices_->loadNotifications());
    notices_->markAsRead(QStringLiteral("none"));  // nothing changes by it
    SystemNotificationPage page(notices_.get());
    page.resize(600, 700);
    page.show();
    drainEvents();
    ASSERT_EQ(page.cards().size(), 1);
    auto* card = qobject_cast<NotificationCard*>(page.cards().first());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->updateButton());
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("noticeIcon"))->property("iconPath").toString().isEmpty());
    auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("noticeList"));
    // A single card does not fill the page, so its place shows which end the list grows from: its
    // lower edge must lie 12 px above the bottom of the viewport, give or take 2.
    const QPoint bottom = card->mapTo(scroll->viewport(), QPoint(0, card->height()));
    EXPECT_NEAR(bottom.y(), scroll->viewport()->height() - 12, 2);
    EXPECT_EQ(notices_->state().unreadCount, 0);  // the page marks everything read

    // The version has to rise, or the next load would give the cached notices and never ask for
    // the new list.
    rest_.version(2);
    // The text "4" makes a version card with an update button, while the number 4 makes an article
    // card. The first notice is missing from this answer but stays in the list, and cards run from
    // oldest to newest: 1000, 2000, 3000.
    rest_.list({notice("v", 2000, "新版本", "4"), notice("art", 3000, "", 4, "一篇文章")});
    run(notices_->loadNotifications());
    drainEvents();
    const QList<QWidget*> cards = page.cards();
    ASSERT_EQ(cards.size(), 3);
    auto* version = qobject_cast<NotificationCard*>(cards.at(1));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->updateButton());
    auto* article = qobject_cast<ArticleNotificationWidget*>(cards.at(2));  // the newest, at the bottom
    ASSERT_TRUE(article);
    EXPECT_EQ(article->shownText(), QStringLiteral("一篇文章"));
}

// Every load after the first gives the cached notices (the service's version
// not newer), as after a new sign-in: the article's card still shows its text.
TEST_F(NoticePagesTest, AnArticleKeepsItsTextWhenTheNoticesComeFromTheCache) {
    rest_.version(3);
    rest_.list({notice("art", 3000, "", 4, QStringLiteral("一篇文章"))});
    run(notices_->loadNotifications());
    rebuild();
    // Forgets the requests of the first load, so that the count below covers the second one alone.
    rest_.asked.clear();
    run(notices_->loadNotifications());
    // Without this check the text could have come from a fresh answer, and the test would prove
    // nothing about the cache.
    ASSERT_EQ(rest_.listRequests(), 0);  // the cache's
    SystemNotificationPage page(notices_.get());
    page.resize(600, 700);
    page.show();
    drainEvents();
    ASSERT_EQ(page.cards().size(), 1);
    auto* article = qobject_cast<ArticleNotificationWidget*>(page.cards().first());
    ASSERT_TRUE(article);
    EXPECT_EQ(article->shownText(), QStringLiteral("一篇文章"));
}

TEST_F(NoticePagesTest, ListShowsLoadErrorsAndTheEmptyText) {
    SystemNotificationPage page(notices_.get());
    page.show();
    drainEvents();
    EXPECT_EQ(page.shownView()->objectName(), QStringLiteral("noticeEmpty"));
    rest_.version(1);
    // A bare string where a notice object is expected makes the load fail while reading the
    // answer.
    rest_.list({QStringLiteral("junk")});
    run(notices_->loadNotifications());
    EXPECT_EQ(page.shownView(), page.errorView());
    EXPECT_TRUE(page.errorView()->text().startsWith(QStringLiteral("加载失败: ")));
}

TEST_F(NoticePagesTest, DetailShowsTheNoticeOrItsError) {
    rest_.list({notice("n1", 10, "标题")});
    run(notices_->loadNotifications());
    {
        NotificationDetailPage page(notices_.get(), QStringLiteral("n1"));
        page.show();
        // The page starts the detail load itself, and no answer has been set for it yet. Waiting
        // for the loading flag alone could end before the load begins, so the error must be there
        // too.
        ASSERT_TRUE(waitUntil([&] { return !notices_->state().isLoadingDetail && notices_->state().detailError; }));
        EXPECT_EQ(page.shownView()->findChild<QLabel*>(QStringLiteral("noticeErrorText"))->text(),
                  QStringLiteral("加载失败: 加载详情失败"));
        EXPECT_EQ(page.title(), QStringLiteral("系统通知"));
        EXPECT_EQ(notices_->state().unreadCount, 0);  // opened: read

        rest_.answers.insert(QStringLiteral("/customer/notice/n1"),
                             ApiResult::success(notice("n1", 10, "标题", 1, "<p>正文 <a href=\"file:///x\">x</a></p>")));
        // The page stays open and follows the shared state: once this load ends, the error gives
        // way to the content and the title changes from the general one to the notice's own.
        run(notices_->loadNotificationDetail(QStringLiteral("n1")));
        EXPECT_EQ(page.title(), QStringLiteral("标题"));
        ASSERT_TRUE(page.htmlView());
        EXPECT_EQ(page.shownView(), page.htmlView());
        EXPECT_TRUE(page.htmlView()->toPlainText().contains(QStringLiteral("正文")));
    }
    // The inner block has destroyed the page by now, which is what clears the detail; the notifier
    // itself lives on.
    EXPECT_FALSE(notices_->state().detailNotification.has_value());  // closing clears it
}

}  // namespace
}  // namespace velora::test
