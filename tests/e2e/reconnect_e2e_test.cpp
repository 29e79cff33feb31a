// The service killed and started again twice while a chat is open. While it
// is down the peer's messages reach the service's data (through a start of
// the service on other ports, which the client does not know), and more come
// right after each restart: once the client has its link back, the list still
// holds the notices row with its unread count in the badge, and the open chat
// shows every message once, the newest in view, without being opened again.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "shared/widgets/badge/unread_badge.h"

#include "../support/http_test_client.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

namespace velora::test {
namespace {

const QString kNoticesRowId = QStringLiteral("system_notifications");
// The client waits longer after each failed attempt (1 s, 2 s, 4 s, …).
constexpr int kReconnectMs = 60000;

class ReconnectE2E : public RecordedNotificationsE2ETest {
protected:
    void SetUp() override {
        // A first start's store: no notices cached or read by an earlier test
        // of this process as the same demo user.
        if (UserStorage::instance().isInitialized()) {
            PreferenceStore& store = UserStorage::instance().preferences();
            for (const QString& key : store.keys()) store.remove(key);
        }
        RecordedNotificationsE2ETest::SetUp();
    }

    ConversationNotifier* conversations() { return client->container()->read(conversationProvider); }
    int tabCount() const { return shell()->tabColumn()->conversationTab()->badge()->count(); }

    // A text from `from` to `to` through the control API of `at`; its id.
    QString inject(DevServerProcess& at, const QString& from, const QString& to, const QString& text) {
        const QJsonObject answer = http.postJson(
            at.apiUrl(QStringLiteral("/control/messages")),
            {{QStringLiteral("sender"), from},
             {QStringLiteral("receiver"), to},
             {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
             {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), text}}}});
        const QString id = answer.value("data").toObject().value("msgID").toString();
        EXPECT_FALSE(id.isEmpty()) << answer.value("msg").toString().toStdString();
        return id;
    }

    // Whether the client's chat session has its link to the service.
    static bool linked() { return ChatSdk::instance().client().precondition().code == 0; }

    // The ids of the messages the chat's state lists, oldest first.
    static QStringList listedIds(ChatNotifier* chat) {
        QStringList ids;
        for (const ChatMessage& m : chat->state().messages) ids << m.msgId();
        return ids;
    }
};

// Hears the client's session tell its listeners that the link is back.
struct LinkBackWatch : SdkConnectionListener {
    int back = 0;
    void onConnectSuccess() override { ++back; }
};

TEST_F(ReconnectE2E, e2eTwoRestartsKeepTheNoticesRowAndTheOpenChatCatchesUpToTheNewest) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_TRUE(control(QStringLiteral("/notices"), {{QStringLiteral("title"), QStringLiteral("维护通知")},
                                                     {QStringLiteral("content"), QStringLiteral("今晚维护")}})
                    .ok());
    const DemoChat demo = demoChat();
    const QString& me = demo.me;
    const QString& peer = demo.friendId;
    const QString& chat = demo.chat;
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(peer.isEmpty());
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The notices row with its unread count; the chat with the peer open.
    const int notices = control(QStringLiteral("/state")).object().value("noticeCount").toInt();
    ASSERT_GE(notices, 1);
    const auto noticesRow = [&] { return conversations()->findById(kNoticesRowId); };
    ASSERT_TRUE(waitUntil([&] { return noticesRow() && noticesRow()->unreadCount == notices; }, kStepMs));
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    ChatNotifier* state = client->container()->read(chatProvider, chat);
    const auto chatRow = [&] { return conversations()->findById(chat); };
    ASSERT_TRUE(waitUntil([&] { return state->state().hasLoaded && chatRow() && chatRow()->unreadCount == 0; }, kStepMs));
    const int total = conversations()->state().totalUnreadCount;
    ASSERT_GE(total, notices);
    ASSERT_TRUE(waitUntil([&] { return tabCount() == total && !badge->counts.isEmpty() && badge->counts.last() == total; },
                          kStepMs));
    const qsizetype listedBefore = conversations()->state().conversations.size();
    QStringList expected;
    for (const ChatMessage& m : state->state().messages) expected << m.msgId();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // ---- The service killed; the client finds its link gone.
        server.kill();
        ASSERT_TRUE(waitUntil([] { return !linked(); }, kStepMs));

        // ---- While it is down for the client, 150 texts of the peer reach its data.
        DevServerProcess aside(server.dataDir());
        ASSERT_TRUE(aside.start());
        for (int i = 0; i < 150; ++i)
            expected << inject(aside, peer, me, QStringLiteral("断线时 %1-%2").arg(round).arg(i));
        aside.stop();

        // ---- Started again where the client looks for it; three more texts at once.
        ASSERT_TRUE(server.restart());
        for (int i = 0; i < 3; ++i)
            expected << inject(server, peer, me, QStringLiteral("重启后 %1-%2").arg(round).arg(i));
        ASSERT_TRUE(waitUntil(linked, kReconnectMs)) << "the client did not get its link back";

        // ---- The open chat reaches the newest message by itself, each message once.
        const auto shownIds = [&] {
            QStringList ids;
            for (const ChatMessage& m : state->state().messages) ids << m.msgId();
            return ids;
        };
        QStringList shown;
        EXPECT_TRUE(waitUntil([&] { return (shown = shownIds()) == expected; }, kStepMs))
            << shown.size() << " messages of " << expected.size() << ", "
            << QSet<QString>(shown.cbegin(), shown.cend()).size() << " distinct; newest "
            << shown.value(shown.size() - 1).toStdString() << ", wanted " << expected.constLast().toStdString();
        // In view, at the bottom, with nothing held back below.
        const QString newest = expected.constLast();
        EXPECT_TRUE(waitUntil([&] {
            QWidget* row = page->messageList()->messageRow(newest);
            QWidget* viewport = page->messageList()->list()->viewport();
            return row && row->isVisible() &&
                   viewport->rect().intersects(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size())) &&
                   page->messageList()->pendingNewMessageCount() == 0;
        }, kStepMs)) << "the newest message is not in view";
        // The list's row follows by its own notice.
        QString rowShows;
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<Conversation> row = chatRow();
            rowShows = row && row->lastMessage ? row->lastMessage->title : QString();
            return rowShows == QStringLiteral("重启后 %1-2").arg(round);
        }, kStepMs)) << "the row shows \"" << rowShows.toStdString() << "\"";

        // ---- Every row still listed: the notices row, its unread count in the tab and the badge.
        EXPECT_TRUE(waitUntil([&] {
            return noticesRow() && noticesRow()->unreadCount == notices && chatRow() && chatRow()->unreadCount == 0 &&
                   conversations()->state().totalUnreadCount == total && tabCount() == total &&
                   badge->counts.last() == total;
        }, kStepMs)) << "notices row " << (noticesRow() ? noticesRow()->unreadCount : -1) << ", total "
                     << conversations()->state().totalUnreadCount << ", tab " << tabCount() << ", badge "
                     << badge->counts.last() << ", wanted " << total;
        EXPECT_EQ(conversations()->state().conversations.size(), listedBefore);
        snapshot(QStringLiteral("reconnect-%1").arg(round));
    }
}

// The service killed while the open chat works through a backlog of the
// peer's texts, and back before the client notices: the link serves again at
// once, while rows the old link brought are still being listed, and the chat
// ends with every text once, in the service's order.
TEST_F(ReconnectE2E, e2eTheLinkComesBackWhileTheOpenChatStillListsTheBacklogOfTheOldLink) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    const DemoChat demo = demoChat();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ChatNotifier* state = client->container()->read(chatProvider, demo.chat);
    ASSERT_TRUE(waitUntil([&] { return state->state().hasLoaded; }, kStepMs));
    QStringList expected = listedIds(state);

    // Rows the open chat lists once the client found its link gone, while
    // the link serves again and the client's own layers have not yet heard it
    // is back: rows of what the old link brought (what the service sends on
    // the new link, and the catch-up the client starts once it hears, come
    // after).
    LinkBackWatch watch;
    ASSERT_EQ(run(ChatSdk::instance().base().initSdk(AppConfig::instance().chatAppId, SDK_LOG_NONE, &watch)).code, 0);
    const auto unwatch = qScopeGuard([&] { ChatSdk::instance().base().removeConnectionListener(&watch); });
    bool restarted = false;
    bool lost = false;
    int listedOnTheNewLink = 0;
    QObject::connect(page->messageList()->model(), &QAbstractItemModel::rowsInserted, page,
                     [&](const QModelIndex&, int first, int last) {
                         if (!restarted) return;
                         if (!linked()) lost = true;
                         else if (lost && watch.back == 0) listedOnTheNewLink += last - first + 1;
                     });

    // ---- The peer's texts stored while the client is held up: they wait for it on its link.
    constexpr int kBacklog = 1500;
    QStringList backlog;
    const QString api = server.apiUrl(QStringLiteral("/control/messages"));
    const QString peer = demo.friendId;
    const QString me = demo.me;
    std::unique_ptr<QThread> injector(QThread::create([&] {
        HttpTestClient http;
        for (int i = 0; i < kBacklog; ++i)
            backlog << http.postJson(api, {{QStringLiteral("sender"), peer},
                                           {QStringLiteral("receiver"), me},
                                           {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                           {QStringLiteral("element"),
                                            QJsonObject{{QStringLiteral("text"), QStringLiteral("积压 %1").arg(i)}}}})
                           .value("data").toObject().value("msgID").toString();
    }));
    injector->start();
    injector->wait();
    ASSERT_EQ(backlog.size(), kBacklog);
    ASSERT_FALSE(backlog.contains(QString())) << "the service did not store every text";
    const qsizetype before = expected.size();
    expected << backlog;

    // ---- The client starts on them; the service is killed and is back before the client notices.
    ASSERT_TRUE(waitUntil([&] { return state->state().messages.size() > before; }, kStepMs))
        << "the client did not start on the backlog";
    const qsizetype listedAtKill = state->state().messages.size() - before;
    server.kill();
    ASSERT_TRUE(server.restartHeld());
    restarted = true;

    // ---- The link serves again while the backlog is still being listed.
    ASSERT_TRUE(waitUntil([&] { return linked() && watch.back == 1; }, kReconnectMs))
        << "the client did not get its link back";
    QStringList shown;
    EXPECT_TRUE(waitUntil([&] { return (shown = listedIds(state)) == expected; }, kStepMs))
        << shown.size() << " messages of " << expected.size() << ", "
        << QSet<QString>(shown.cbegin(), shown.cend()).size() << " distinct";
    std::printf("[reconnect] %d texts: %lld listed when the service was killed, %d listed while the link was back "
                "before the client heard it\n",
                kBacklog, qlonglong(listedAtKill), listedOnTheNewLink);
    EXPECT_GT(listedOnTheNewLink, 0) << "the link came back only after the whole backlog was listed";
    snapshot(QStringLiteral("reconnect-backlog"));
}

}  // namespace
}  // namespace velora::test
