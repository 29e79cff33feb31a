// System notices end to end: a notice published on the server shows as the
// "系统通知" row with its unread count, opening the row shows the notices page
// and clears the count, and a notice published while the application was in
// the background is announced once when it becomes active again; the notices
// opened, left and shown again ask the chat service nothing, as no chat.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "features/notification/presentation/pages/article_notification_widget.h"
#include "features/notification/presentation/pages/system_notification_page.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "platform/windows/multi_window.h"
#include "shared/notifications/notification_util.h"

#include "../support/log_capture.h"
#include "../support/notify_fakes.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTest>

namespace velora::test {
namespace {

const QString kNotices = QStringLiteral("system_notifications");

// The client's link to the service, keeping every request it sends.
class RecordingTransport final : public SdkTransport {
public:
    RecordingTransport(const QUrl& gateway, std::shared_ptr<QList<QJsonObject>> sent)
        : link_(gateway), sent_(std::move(sent)) {
        connect(&link_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(&link_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(&link_, &SdkTransport::closed, this, &SdkTransport::closed);
        connect(&link_, &SdkTransport::frameReceived, this, &SdkTransport::frameReceived);
    }
    void open() override { link_.open(); }
    void close() override { link_.close(); }
    bool isOpen() const override { return link_.isOpen(); }
    void sendFrame(const QByteArray& frame) override {
        sent_->append(QJsonDocument::fromJson(frame).object());
        link_.sendFrame(frame);
    }

private:
    WebSocketTransport link_;
    std::shared_ptr<QList<QJsonObject>> sent_;
};

class NoticesE2E : public RecordedNotificationsE2ETest {
protected:
    // From the next sign-in on, the requests the client sends, kept in `sent`.
    void recordRequests() {
        const QUrl gateway(AppConfig::instance().chatGatewayUrl);
        ChatSdk::setDefaultTransportFactory(
            [gateway, sent = sent]() { return std::make_unique<RecordingTransport>(gateway, sent); });
    }

    // The requests sent so far that name `text` anywhere in their arguments.
    QStringList requestsNaming(const QString& text) const {
        QStringList found;
        for (const QJsonObject& request : *sent) {
            const QByteArray args = QJsonDocument(request.value(QStringLiteral("args")).toObject()).toJson();
            if (args.contains(text.toUtf8())) found << request.value(QStringLiteral("op")).toString();
        }
        return found;
    }

    void clickRow(const QString& conversationID) {
        DesktopConversationPage* list = listPage();
        QListView* view = list->listView();
        const QModelIndex at = list->model()->index(list->model()->rowOf(conversationID));
        view->scrollTo(at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    }

    std::shared_ptr<QList<QJsonObject>> sent = std::make_shared<QList<QJsonObject>>();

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
    clickRow(kNotices);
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

// The notices row is no chat. Opened from the list, left for the contacts
// and shown again by the conversations tab (which shows what was open, its
// row selected), then
// left for a chat: the chat service is asked nothing of it (no history, no
// conversation, no read mark, no draft) and no error is logged.
TEST_F(NoticesE2E, e2eTheNoticesOpenedLeftAndShownAgainAskTheChatServiceNothing) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_TRUE(publish(QStringLiteral("版本更新公告")).ok());
    const DemoChat demo = demoChat();
    recordRequests();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_TRUE(waitUntil([&] { return noticesRow() && listPage()->model()->rowOf(demo.chat) >= 0; }, kStepMs));

    LogCapture log;
    const qsizetype before = sent->size();
    clickRow(kNotices);
    ASSERT_TRUE(awaitPage(QStringLiteral("/system_notifications")));
    QTest::mouseClick(shell()->tabColumn()->contactsTab(), Qt::LeftButton);
    ASSERT_TRUE(awaitPage(QStringLiteral("/contacts")));
    QTest::mouseClick(shell()->tabColumn()->conversationTab(), Qt::LeftButton);
    EXPECT_TRUE(awaitPage(QStringLiteral("/system_notifications")));
    // Shown again with their row selected, as the click on it left them.
    EXPECT_TRUE(waitUntil([&] { return listPage() && listPage()->rows()->selectedId() == kNotices; }, kStepMs))
        << "the row selected: \"" << (listPage() ? listPage()->rows()->selectedId().toStdString() : "") << "\"";
    // Left for the chat, whose history is asked for once its page has set up.
    ASSERT_TRUE(openFromList(demo.chat));
    const auto historiesSince = [&](qsizetype from) {
        QStringList peers;
        for (qsizetype i = from; i < sent->size(); ++i)
            if (sent->at(i).value(QStringLiteral("op")).toString() == QStringLiteral("message.getHistory"))
                peers << sent->at(i).value(QStringLiteral("args")).toObject().value(QStringLiteral("userID")).toString();
        return peers;
    };
    ASSERT_TRUE(waitUntil([&] { return historiesSince(before).contains(demo.friendId); }, kStepMs));
    const QString lines = log.finish();

    EXPECT_EQ(requestsNaming(kNotices).join(u',').toStdString(), "");
    for (const QString& peer : historiesSince(before)) EXPECT_EQ(peer.toStdString(), demo.friendId.toStdString());
    for (const QString& line : lines.split(u'\n'))
        EXPECT_FALSE(line.startsWith(QLatin1String("[E ")) ||
                     (line.startsWith(QLatin1String("[W ")) && line.contains(kNotices)))
            << line.toStdString();
}

// An article notice shows its text as its card's only line, also once the
// notices come from the cache: signed out and in again, the service's
// version is not newer and the notices load from what the first sign-in
// kept.
TEST_F(NoticesE2E, e2eAnArticleKeepsItsTextAfterANewSignIn) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    const QString text = QStringLiteral("春季发布会回顾：消息搜索全面上线");
    const Answer published = control(QStringLiteral("/notices"),
                                     QJsonObject{{QStringLiteral("title"), QStringLiteral("春季发布会")},
                                                 {QStringLiteral("content"), text},
                                                 {QStringLiteral("type"), 4}});
    ASSERT_TRUE(published.ok()) << published.msg().toStdString();

    // The article's card on the notices page shown: its text, or "(no card)".
    const auto articleText = [&]() -> QString {
        for (auto* page : client->engine()->window()->findChildren<SystemNotificationPage*>()) {
            if (!page->isVisible()) continue;
            for (QWidget* card : page->cards())
                if (auto* article = qobject_cast<ArticleNotificationWidget*>(card)) return article->shownText();
            return QStringLiteral("(no card)");
        }
        return QStringLiteral("(no page)");
    };
    // The notices row comes once the sign-in's load of the notices is over.
    const auto openNotices = [&] {
        ASSERT_TRUE(waitUntil([&] { return noticesRow() != nullptr; }, kStepMs));
        clickRow(kNotices);
        ASSERT_TRUE(awaitPage(QStringLiteral("/system_notifications")));
        ASSERT_TRUE(waitUntil([&] {
            const QString shown = articleText();
            return shown != QStringLiteral("(no page)") && shown != QStringLiteral("(no card)");
        }, kStepMs)) << articleText().toStdString();
    };

    // ---- The first sign-in fetches the notices: the card shows the text.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(openNotices());
    EXPECT_EQ(articleText().toStdString(), text.toStdString());
    snapshot(QStringLiteral("notices-3-article"));

    // ---- Signed out and in again: the notices come from the cache, the text with them.
    const MethodReply signedOut =
        run(MultiWindow::instance().invokeMethod(client->engine()->id(), QStringLiteral("logout")));
    ASSERT_TRUE(signedOut.ok()) << signedOut.describe().toStdString();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(openNotices());
    EXPECT_EQ(articleText().toStdString(), text.toStdString()) << "the card's text after the new sign-in";
    snapshot(QStringLiteral("notices-4-article-again"));
}

}  // namespace
}  // namespace velora::test
