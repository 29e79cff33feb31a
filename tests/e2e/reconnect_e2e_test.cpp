// The service killed and started again twice while a chat is open. While it
// is down the peer's messages reach the service's data (through a start of
// the service on other ports, which the client does not know), and more come
// right after each restart: once the client has its link back, the list still
// holds the notices row with its unread count in the badge, and the open chat
// shows every message once, the newest in view, without being opened again.
#include "e2e_fixture.h"

#include "core/config/app_config.h"
#include "core/storage/user_storage.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "shared/widgets/badge/unread_badge.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/widgets/text_view/document_text_view.h"

#include "../support/http_test_client.h"
#include "test_images.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextDocument>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

namespace velora::test {
namespace {

const QString kNoticesRowId = QStringLiteral("system_notifications");
// The client waits longer after each failed attempt (1 s, 2 s, 4 s, …).
constexpr int kReconnectMs = 60000;

// What the client's links read, held back while `holding` and then handed
// over in one go, as a socket hands over what piled up while its process was
// busy. A link that ends hands over what it held first, as the frames it read
// before its end.
struct LinkGate {
    bool holding = false;
    bool refusing = false;  // links fail to open, as when the service cannot be reached
    QList<QByteArray> held;
    QPointer<SdkTransport> link;  // the newest link

    // How many held frames are events named `event`.
    int heldEvents(const QString& event) const {
        int n = 0;
        for (const QByteArray& f : held)
            n += QJsonDocument::fromJson(f).object().value(QLatin1String("event")).toString() == event ? 1 : 0;
        return n;
    }
};

class GatedLink final : public SdkTransport {
public:
    explicit GatedLink(std::shared_ptr<LinkGate> gate)
        : inner_(new WebSocketTransport(QUrl(AppConfig::instance().chatGatewayUrl), this)), gate_(std::move(gate)) {
        gate_->link = this;
        connect(inner_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(inner_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(inner_, &SdkTransport::closed, this, [this](int code, const QString& reason) {
            release();
            Q_EMIT closed(code, reason);
        });
        connect(inner_, &SdkTransport::frameReceived, this, [this](const QByteArray& frame) {
            if (gate_->holding && gate_->link == this)
                gate_->held.append(frame);
            else
                Q_EMIT frameReceived(frame);
        });
    }
    void open() override {
        if (!gate_->refusing) {
            inner_->open();
            return;
        }
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(SDK_ERR_NETWORK, QStringLiteral("unreachable")); });
    }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void sendFrame(const QByteArray& frame) override { inner_->sendFrame(frame); }

    // The link ends, as when the network drops it.
    void cut() {
        inner_->close();
        release();
        Q_EMIT closed(1006, QStringLiteral("cut"));
    }

    // Hands over what was held, in one go.
    void release() {
        if (gate_->link != this) return;
        gate_->holding = false;
        for (const QByteArray& frame : std::exchange(gate_->held, {})) Q_EMIT frameReceived(frame);
    }

private:
    SdkTransport* inner_;
    std::shared_ptr<LinkGate> gate_;
};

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

    // The client's links pass `gate` from its next sign-in on.
    std::shared_ptr<LinkGate> gateLinks() {
        auto gate = std::make_shared<LinkGate>();
        ChatSdk::setDefaultTransportFactory([gate]() -> std::unique_ptr<SdkTransport> {
            return std::make_unique<GatedLink>(gate);
        });
        return gate;
    }
    // A text through the control API of `at`, to `to` or into group `groupID`; its id.
    QString injectText(DevServerProcess& at, const QString& from, const QString& to, const QString& groupID,
                       const QString& text, bool needReadReceipt = false) {
        const QJsonObject answer = http.postJson(
            at.apiUrl(QStringLiteral("/control/messages")),
            {{QStringLiteral("sender"), from},
             {QStringLiteral("receiver"), to},
             {QStringLiteral("groupID"), groupID},
             {QStringLiteral("needReadReceipt"), needReadReceipt},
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

    // Waits until the chat lists exactly `expected`, in that order.
    void expectListed(ChatNotifier* chat, const QStringList& expected) {
        QStringList shown;
        EXPECT_TRUE(waitUntil([&] { return (shown = listedIds(chat)) == expected; }, kStepMs))
            << shown.size() << " messages of " << expected.size() << ", "
            << QSet<QString>(shown.cbegin(), shown.cend()).size() << " distinct; newest "
            << shown.value(shown.size() - 1).toStdString() << ", wanted " << expected.value(expected.size() - 1).toStdString();
    }

    // The first demo account signed in, its chat with the second opened from the list and loaded.
    struct OpenChat {
        DesktopChatPage* page = nullptr;
        ChatNotifier* state = nullptr;
    };
    void openLoadedDemoChat(const DemoChat& demo, OpenChat& open) {
        ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
        open.page = openFromList(demo.chat);
        ASSERT_TRUE(open.page);
        open.state = client->container()->read(chatProvider, demo.chat);
        ASSERT_TRUE(waitUntil([&] { return open.state->state().hasLoaded; }, kStepMs));
    }
    // The same over links that pass a gate.
    struct GatedChat {
        std::shared_ptr<LinkGate> gate;
        DemoChat demo;
        OpenChat open;
    };
    void openGatedDemoChat(GatedChat& chat) {
        UserStorage::instance().setHasPromptedNotificationPermission();
        chat.gate = gateLinks();
        chat.demo = demoChat();
        ASSERT_NO_FATAL_FAILURE(openLoadedDemoChat(chat.demo, chat.open));
    }
};

// A message of the peer's through the control API: an image of `png`, or
// a custom element; its id.
QString injectFrom(HttpTestClient& http, const QString& url, const QString& from, const QString& to, int elemType,
                   const QJsonObject& element, const QByteArray& png = {}) {
    QJsonObject body{{QStringLiteral("sender"), from},
                     {QStringLiteral("receiver"), to},
                     {QStringLiteral("elemType"), elemType},
                     {QStringLiteral("element"), element}};
    if (!png.isEmpty()) {
        body.insert(QStringLiteral("media"), QString::fromLatin1(png.toBase64()));
        body.insert(QStringLiteral("mediaType"), QStringLiteral("image/png"));
    }
    const QJsonObject answer = http.postJson(url, body);
    const QString id = answer.value("data").toObject().value("msgID").toString();
    EXPECT_FALSE(id.isEmpty()) << answer.value("msg").toString().toStdString();
    return id;
}

// The custom element of a rich text of one text piece.
QJsonObject richText(const QString& text) {
    const QJsonObject payload{
        {QStringLiteral("type"), QStringLiteral("richText")},
        {QStringLiteral("pieces"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}}};
    return {{QStringLiteral("data"), QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
            {QStringLiteral("desc"), QStringLiteral("[混合消息]")},
            {QStringLiteral("extension"), QString()}};
}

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
        expectListed(state, expected);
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
    expectListed(state, expected);
    std::printf("[reconnect] %d texts: %lld listed when the service was killed, %d listed while the link was back "
                "before the client heard it\n",
                kBacklog, qlonglong(listedAtKill), listedOnTheNewLink);
    EXPECT_GT(listedOnTheNewLink, 0) << "the link came back only after the whole backlog was listed";
    snapshot(QStringLiteral("reconnect-backlog"));
}

// The peer still sends when the link comes back: the new link's sign-in
// answer, its sync notice and the peer's newest texts reach the client in one
// read. The open chat lists every text the service stored while the link was
// down, once and in order, between what it held and the newest; and the
// client notifies messages again.
TEST_F(ReconnectE2E, e2eAPeerStillSendingWhenTheLinkComesBackLeavesNoGapAndMessagesAreNotifiedAgain) {
    GatedChat chat;
    ASSERT_NO_FATAL_FAILURE(openGatedDemoChat(chat));
    const std::shared_ptr<LinkGate>& gate = chat.gate;
    const DemoChat& demo = chat.demo;
    ChatNotifier* state = chat.open.state;
    const QString demoGroup = listedDemoGroup();
    ASSERT_FALSE(demoGroup.isEmpty());
    QStringList expected = listedIds(state);

    // ---- The service killed; while it is down for the client, 60 texts of the peer reach its data.
    server.kill();
    ASSERT_TRUE(waitUntil([] { return !linked(); }, kStepMs));
    {
        DevServerProcess aside(server.dataDir());
        ASSERT_TRUE(aside.start());
        for (int i = 0; i < 60; ++i)
            expected << injectText(aside, demo.friendId, demo.me, {}, QStringLiteral("断线时 %1").arg(i));
        aside.stop();
    }

    // ---- Back; the new link's sign-in answer and sync notice wait, then three live texts join them.
    gate->holding = true;
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return gate->heldEvents(QStringLiteral("onSyncServerFinish")) == 1; }, kReconnectMs))
        << "the client did not sign in again";
    for (int i = 0; i < 3; ++i)
        expected << injectText(server, demo.friendId, demo.me, {}, QStringLiteral("重连时 %1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return gate->heldEvents(QStringLiteral("onRecvNewMessage")) == 3; }, kStepMs));
    static_cast<GatedLink*>(gate->link.data())->release();
    const qint64 backAt = QDateTime::currentSecsSinceEpoch();

    // ---- The open chat fills the gap: every text once, in the service's order, the newest in view.
    expectListed(state, expected);
    const QString newest = expected.constLast();
    EXPECT_TRUE(waitUntil([&] {
        QWidget* row = chat.open.page->messageList()->messageRow(newest);
        QWidget* viewport = chat.open.page->messageList()->list()->viewport();
        return row && row->isVisible() &&
               viewport->rect().intersects(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
    }, kStepMs)) << "the newest message is not in view";

    // ---- A group message of a later second is notified again.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > backAt + 1; }, kStepMs));
    const qsizetype postedBefore = notifications->posted.size();
    const QString groupID = demoGroup.mid(QStringLiteral("group_").size());
    ASSERT_FALSE(injectText(server, demo.friendId, {}, groupID, QStringLiteral("重连之后的群消息")).isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        for (qsizetype i = postedBefore; i < notifications->posted.size(); ++i)
            if (notifications->posted.at(i).payload == demoGroup) return true;
        return false;
    }, kStepMs)) << "the group message after the return was not notified";
    snapshot(QStringLiteral("reconnect-gap"));
}

// Texts asking for read receipts reach the open chat as its link ends: they
// are shown, and their receipts wait out an outage longer than the client's
// retries of a refused call, then reach the sender once the link is back.
TEST_F(ReconnectE2E, e2eReceiptsOfTextsShownAsTheLinkEndedReachTheSenderAfterALongOutage) {
    GatedChat chat;
    ASSERT_NO_FATAL_FAILURE(openGatedDemoChat(chat));
    const std::shared_ptr<LinkGate>& gate = chat.gate;
    const DemoChat& demo = chat.demo;
    ChatNotifier* state = chat.open.state;

    // ---- 30 texts asking for receipts, read by the client's link just before it ends.
    constexpr int kTexts = 30;
    gate->holding = true;
    QStringList texts;
    for (int i = 0; i < kTexts; ++i)
        texts << injectText(server, demo.friendId, demo.me, {}, QStringLiteral("请回执 %1").arg(i), true);
    ASSERT_FALSE(texts.contains(QString()));
    ASSERT_TRUE(waitUntil([&] { return gate->heldEvents(QStringLiteral("onRecvNewMessage")) == kTexts; }, kStepMs));
    server.kill();
    ASSERT_TRUE(waitUntil([&] {
        const QStringList ids = listedIds(state);
        return std::all_of(texts.cbegin(), texts.cend(), [&ids](const QString& id) { return ids.contains(id); });
    }, kStepMs)) << "the texts the link read before its end are not shown";

    // ---- Down for longer than the client's tries of a refused receipts call last.
    const auto tries = std::chrono::milliseconds(ChatNotifier::readReportRetryPause) * ChatNotifier::readReportAttempts;
    QElapsedTimer down;
    down.start();
    waitUntil([&] { return down.elapsed() > (tries + std::chrono::seconds(5)).count(); }, 120000);
    ASSERT_FALSE(linked());
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil(linked, kReconnectMs)) << "the client did not get its link back";

    // ---- The sender finds every one read.
    OtherDevice sender;
    ASSERT_NO_FATAL_FAILURE(signInOnDevice(sender, QStringLiteral("13800000002"), QString::fromLatin1(kDemoPassword),
                                           demo.friendId));
    int read = 0;
    EXPECT_TRUE(waitUntil([&] {
        const auto receipts = run(sender.sdk()->messages().getMessageReadReceipts(texts));
        read = 0;
        if (receipts.hasData())
            for (const SdkMessageReceipt& r : *receipts.data) read += r.isPeerRead ? 1 : 0;
        return read == kTexts;
    }, kStepMs)) << read << " of " << kTexts << " read";
    EXPECT_TRUE(waitUntil([&] {
        const auto c = client->container()->read(conversationProvider)->findById(demo.chat);
        return c && c->unreadCount == 0;
    }, kStepMs));
}

// With the chat open, the peer revokes a picture and a text it shows and
// changes a rich text while the client's link is down between its tries, and
// the service restarts before the link is back. Once it is, the open chat
// shows the revokes as it shows a live one and the rich text changed, without
// being opened again; the list's row says the same, and the preview opened
// from the chat offers the picture still there, not the revoked one.
TEST_F(ReconnectE2E, e2eRevokesAndChangesMadeWhileTheLinkIsDownReachTheOpenChat) {
    GatedChat chat;
    ASSERT_NO_FATAL_FAILURE(openGatedDemoChat(chat));
    const DemoChat& demo = chat.demo;
    DesktopChatPage* page = chat.open.page;
    ChatNotifier* state = chat.open.state;
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(demo.friendId));

    // ---- The peer's two pictures, a rich text and a text, shown in the open chat.
    const QString url = server.apiUrl(QStringLiteral("/control/messages"));
    const QString goneImage =
        injectFrom(http, url, demo.friendId, demo.me, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::red, {64, 64}));
    const QString keptImage =
        injectFrom(http, url, demo.friendId, demo.me, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::blue, {64, 64}));
    const QString rich =
        injectFrom(http, url, demo.friendId, demo.me, SDK_ELEM_TYPE_CUSTOM, richText(QStringLiteral("改之前的话")));
    const QString goneText = injectText(server, demo.friendId, demo.me, {}, QStringLiteral("这句会撤回"));
    ASSERT_FALSE(HasFailure());
    const auto rowOf = [&](const QString& id) { return page->messageList()->messageRow(id); };
    ASSERT_TRUE(waitUntil([&] {
        return rowOf(goneImage) && rowOf(keptImage) && rowOf(rich) && rowOf(goneText);
    }, kStepMs)) << "the peer's messages are not shown";
    const auto richShows = [&] {
        QWidget* row = rowOf(rich);
        auto* content = row ? row->findChild<RichTextContent*>() : nullptr;
        return content && content->textView() ? content->textView()->document()->toPlainText() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return richShows().contains(QStringLiteral("改之前的话")); }, kStepMs)) << richShows().toStdString();

    // ---- The link drops, and the client's tries do not get through for now.
    chat.gate->refusing = true;
    static_cast<GatedLink*>(chat.gate->link.data())->cut();
    ASSERT_TRUE(waitUntil([] { return !linked(); }, kStepMs));

    // ---- Meanwhile the peer revokes a picture and the text and changes the rich text.
    ASSERT_EQ(run(other->sdk()->messages().revokeMessage(goneImage)).code, 0);
    ASSERT_EQ(run(other->sdk()->messages().revokeMessage(goneText)).code, 0);
    const SdkResult<QList<SdkMessage>> found = run(other->sdk()->messages().findMessages({rich}));
    ASSERT_TRUE(found.hasData() && found.data->size() == 1);
    SdkMessage changed = found.data->first();
    ASSERT_TRUE(changed.customElem);
    changed.customElem->data = richText(QStringLiteral("改之后的话")).value(QStringLiteral("data")).toString();
    ASSERT_EQ(run(other->sdk()->messages().modifyMessage(changed)).code, 0);
    ASSERT_FALSE(linked()) << "the link came back before the peer's changes";

    // ---- The service restarts, then the client's tries get through again.
    server.kill();
    ASSERT_TRUE(server.restart());
    chat.gate->refusing = false;
    ASSERT_TRUE(waitUntil(linked, kReconnectMs)) << "the client did not get its link back";

    // ---- The open chat shows the revoke tips in place of the picture and the text, and the new rich text.
    const auto revokeTip = [&](const QString& id) {
        QWidget* row = rowOf(id);
        auto* tip = row ? row->findChild<RevokedMessage*>() : nullptr;
        return tip && tip->isVisible() ? tip->text() : QString();
    };
    const QString tip = QStringLiteral(" 撤回了一条消息");
    EXPECT_TRUE(waitUntil([&] { return revokeTip(goneText).endsWith(tip) && revokeTip(goneImage).endsWith(tip); },
                          kStepMs))
        << "the chat shows \"" << revokeTip(goneText).toStdString() << "\" and \"" << revokeTip(goneImage).toStdString()
        << "\" for the revoked text and picture";
    EXPECT_TRUE(waitUntil([&] { return richShows().contains(QStringLiteral("改之后的话")); }, kStepMs))
        << "the rich text shows \"" << richShows().toStdString() << "\"";
    EXPECT_TRUE(revokeTip(keptImage).isEmpty());
    // The list's row agrees.
    QString rowShows;
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<Conversation> row = conversations()->findById(demo.chat);
        rowShows = row && row->lastMessage ? row->lastMessage->title : QString();
        return rowShows == QStringLiteral("对方撤回了一条消息");
    }, kStepMs)) << "the row shows \"" << rowShows.toStdString() << "\"";
    // What the open chat showed before the link dropped ends read on the service as well.
    int unread = -1;
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<Conversation> row = conversations()->findById(demo.chat);
        unread = row ? row->unreadCount : -1;
        return unread == 0;
    }, kStepMs)) << "the open chat's row shows " << unread << " unread";
    snapshot(QStringLiteral("reconnect-revoked"));

    // ---- A click on the picture still there: the preview offers it, not the revoked one.
    MessageBubble* bubble = bubbleOf(page, keptImage);
    ASSERT_TRUE(bubble);
    auto* picture = bubble->findChild<ImageMessage*>();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitUntil([&] { return picture->shows() == ImageMessage::Shows::Picture; }, kStepMs));
    clickThroughWindow(picture);
    DesktopMediaPreviewPage* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        Engine* engine = secondaryWindow(WindowType::mediaPreview);
        preview = engine && engine->isVisible() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
        return preview && preview->isVisible();
    }, kStepMs)) << "no preview";
    QStringList offered;
    for (const QVariant& item : preview->model().items()) offered << item.toMap().value("msgId").toString();
    EXPECT_TRUE(offered.contains(keptImage));
    EXPECT_FALSE(offered.contains(goneImage)) << "the preview offers the revoked picture";
    pressKey(preview, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); }, kStepMs));
    EXPECT_TRUE(std::none_of(state->state().messages.cbegin(), state->state().messages.cend(), [&](const ChatMessage& m) {
        return (m.msgId() == goneImage || m.msgId() == goneText) && !MessageStatus::isRevoked(m.status());
    }));
}

// A peer's text into a chat that is not open, sent as the client signs in
// again after a restart: the client reads it with its sign-in answer and sync
// notice in one go, in a later second than the one the service stamped it in.
// It was sent live and is notified; the texts that reached the service while
// the link was down are caught up with the list and stay unnotified.
TEST_F(ReconnectE2E, e2eATextSentAsTheSyncStartsIsNotifiedAndTheBacklogIsNot) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    const std::shared_ptr<LinkGate> gate = gateLinks();
    const DemoChat demo = demoChat();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const auto chatRow = [&] { return conversations()->findById(demo.chat); };
    ASSERT_TRUE(waitUntil([&] { return chatRow().has_value(); }, kStepMs));
    const int unreadBefore = chatRow()->unreadCount;

    // ---- The service killed; while it is down for the client, texts of the peer reach its data.
    server.kill();
    ASSERT_TRUE(waitUntil([] { return !linked(); }, kStepMs));
    QStringList backlog;
    {
        DevServerProcess aside(server.dataDir());
        ASSERT_TRUE(aside.start());
        for (int i = 0; i < 5; ++i) backlog << injectText(aside, demo.friendId, demo.me, {}, QStringLiteral("断线时 %1").arg(i));
        aside.stop();
    }

    // ---- Back; the sign-in answer and sync notice wait, a live text joins them.
    gate->holding = true;
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return gate->heldEvents(QStringLiteral("onSyncServerFinish")) == 1; }, kReconnectMs))
        << "the client did not sign in again";
    ASSERT_FALSE(injectText(server, demo.friendId, demo.me, {}, QStringLiteral("同步开始时的消息")).isEmpty());
    const qint64 stampedBy = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return gate->heldEvents(QStringLiteral("onRecvNewMessage")) == 1; }, kStepMs));
    // The client is busy until a later second than the service stamped the text in.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > stampedBy; }, kStepMs));
    const qsizetype postedBefore = notifications->posted.size();
    static_cast<GatedLink*>(gate->link.data())->release();

    // ---- The live text is notified, with the chat to open.
    const auto postedFor = [&](const QString& body) {
        for (qsizetype i = postedBefore; i < notifications->posted.size(); ++i)
            if (notifications->posted.at(i).payload == demo.chat && notifications->posted.at(i).body == body) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return postedFor(QStringLiteral("同步开始时的消息")); }, kStepMs))
        << "the text sent as the sync started was not notified";

    // ---- The backlog reaches the list's row with the live text, and raises nothing.
    EXPECT_TRUE(waitUntil([&] {
        const auto row = chatRow();
        return row && row->unreadCount == unreadBefore + 6;
    }, kStepMs));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(postedFor(QStringLiteral("断线时 %1").arg(i))) << i;
    snapshot(QStringLiteral("reconnect-live-notified"));
}

}  // namespace
}  // namespace velora::test
