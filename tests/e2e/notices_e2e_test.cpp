// System notices end to end: a notice published on the server shows as the
// "系统通知" row with its unread count, opening the row shows the notices page
// and clears the count, and a notice published while the application was in
// the background is announced once when it becomes active again.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/notification/presentation/pages/system_notification_page.h"
#include "shared/notifications/notification_util.h"

#include "../support/notify_fakes.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QListView>
#include <QTest>

namespace velora::test {
namespace {

const QString kNotices = QStringLiteral("system_notifications");

class NoticesE2E : public RecordedNotificationsE2ETest {
protected:
    Answer publish(const QString& title) {
        return control(QStringLiteral("/notices"),
                       QJsonObject{{QStringLiteral("title"), title},
                                   {QStringLiteral("content"), QString(title + QStringLiteral("：详情见内文"))}});
    }

    const Conversation* noticesRow() const {
        DesktopConversationPage* list = listPage();
        if (!list) return nullptr;
        const int row = list->model()->rowOf(kNotices);
        return row >= 0 ? list->model()->conversationAt(row) : nullptr;
    }
};

TEST_F(NoticesE2E, e2eAPublishedNoticeShowsAsARowOpensItsPageAndALaterOneIsAnnouncedOnce) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    const Answer first = publish(QStringLiteral("版本更新公告"));
    ASSERT_TRUE(first.ok()) << first.msg().toStdString();

    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The notices row, with the newest title and every notice unread.
    const int published = int(control(QStringLiteral("/state")).object().value("noticeCount").toInt());
    ASSERT_GE(published, 1);
    ASSERT_TRUE(waitUntil([&] { return noticesRow() && noticesRow()->unreadCount == published; }, kStepMs))
        << "row " << (noticesRow() ? noticesRow()->unreadCount : -1) << " of " << published;
    EXPECT_EQ(noticesRow()->showName, QStringLiteral("系统通知"));
    ASSERT_TRUE(noticesRow()->lastMessage);
    EXPECT_EQ(noticesRow()->lastMessage->title, QStringLiteral("版本更新公告"));
    snapshot(QStringLiteral("notices-1-row"));

    // ---- A click opens the notices page and clears the count.
    DesktopConversationPage* list = listPage();
    QListView* view = list->listView();
    const QModelIndex at = list->model()->index(list->model()->rowOf(kNotices));
    view->scrollTo(at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    ASSERT_TRUE(awaitPage(QStringLiteral("/system_notifications")));
    ASSERT_TRUE(waitUntil([&] { return client->engine()->window()->findChild<SystemNotificationPage*>(); }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return noticesRow() && noticesRow()->unreadCount == 0; }, kStepMs));
    snapshot(QStringLiteral("notices-2-page"));
    EXPECT_TRUE(notifications->posted.isEmpty());

    // ---- Another notice while in the background; becoming active announces it once.
    const Answer second = publish(QStringLiteral("服务维护通知"));
    ASSERT_TRUE(second.ok()) << second.msg().toStdString();
    // As the platform reports the application coming back to the front.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return notifications->posted.size() == 1; }, kStepMs));
    EXPECT_EQ(notifications->posted.first().title, QStringLiteral("服务维护通知"));
    ASSERT_TRUE(waitUntil([&] { return noticesRow() && noticesRow()->unreadCount == 1; }, kStepMs));

    // Active once more with nothing new: nothing more is announced.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(500);
    EXPECT_EQ(notifications->posted.size(), 1);
}

}  // namespace
}  // namespace velora::test
