// What reaches the service, and what the chat says of it, end to end:
// - a chat opened with 2,500 unread messages reports every one of them read,
//   whether it was read before or never: the sender's device finds all of
//   them read;
// - texts that share their second with the chat's read mark, come while the
//   chat was set aside, are all reported read before the chat marks the
//   conversation read;
// - sends the service refuses (the friend blocks the user) of every kind —
//   text, picture, video and file dropped in the bar, rich text, and the
//   friend's text, file and picture forwarded one by one and as a merged
//   record — each show as one failed bubble with its retry, stay so through
//   the periodic refresh, a retry that is refused again and a restart of the
//   client, and the list's row shows the newest of them as its last message.
//   (This client neither records nor forwards voice messages.)
#include "e2e_fixture.h"

#include "answer_gate.h"

#include "app/shell/desktop_tab_column.h"
#include "core/storage/user_storage.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"
#include "features/chat/presentation/widgets/shared_widgets/message_status_widget.h"
#include "platform/chat_sdk/sdk_receipt.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>


#include <functional>

namespace velora::test {
namespace {

class ChatDeliveryE2E : public ClientE2ETest {
protected:
    void SetUp() override {
        ClientE2ETest::SetUp();
        if (HasFatalFailure()) return;
        const DemoChat demo = demoChat();
        me = demo.me;
        friendId = demo.friendId;
        chat = demo.chat;
        ASSERT_FALSE(me.isEmpty());
        ASSERT_FALSE(friendId.isEmpty());
        UserStorage::instance().setHasPromptedNotificationPermission();
    }
    // The friend's device sends `text` to the user, or into the group `groupID`.
    QCoro::Task<SdkResult<SdkMessage>> friendSends(QString text, bool needReadReceipt, QString groupID = {}) {
        const auto created = co_await other->sdk()->messages().createTextMessage(text);
        if (!created.hasData()) co_return SdkResult<SdkMessage>{created.code, created.desc, std::nullopt};
        // (Named before the wait: a temporary made inside it does not live through it here.)
        QString receiver;
        if (groupID.isEmpty()) receiver = me;
        co_return co_await other->sdk()->messages().sendMessage(*created.data, receiver, groupID, SDK_PRIORITY_DEFAULT,
                                                                false, std::nullopt, needReadReceipt);
    }

    // The friend's device sends `text` to the user; its id.
    QString friendSendsText(const QString& text) {
        const auto sent = run(friendSends(text, false));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        return sent.data ? sent.data->msgID : QString();
    }

    // The friend's device sends the texts "<tag> <n>" for n below `count`
    // (into the group `groupID` when one is given), asking for read
    // receipts, several under way at once: one after another each would wait
    // out a round trip of its own, and those grow with the load of the
    // machine. Their ids in the order sent; fewer when one failed.
    QStringList friendSendsTexts(const QString& tag, int count, const QString& groupID = {}) {
        constexpr int kUnderWay = 16;
        QStringList ids;
        for (int from = 0; from < count; from += kUnderWay) {
            std::vector<QCoro::Task<SdkResult<SdkMessage>>> sends;
            for (int i = from; i < std::min(count, from + kUnderWay); ++i)
                sends.push_back(friendSends(tag + QLatin1Char(' ') + QString::number(i), true, groupID));
            for (auto& send : sends) {
                const auto sent = run(std::move(send));
                EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
                if (sent.data) ids << sent.data->msgID;
            }
        }
        return ids;
    }

    // Those of `ids` the friend's device does not find read by the user
    // (all of them when the service does not answer), asked in the calls the
    // service takes.
    QStringList unreadByMe(const QStringList& ids) {
        QStringList unread;
        for (qsizetype at = 0; at < ids.size(); at += 1000) {
            const QStringList batch = ids.mid(at, 1000);
            const auto receipts = run(other->sdk()->messages().getMessageReadReceipts(batch));
            if (!receipts.hasData()) return ids;
            QSet<QString> read;
            // (In a group the user is the one member who may read them.)
            for (const SdkMessageReceipt& r : *receipts.data)
                if (r.isPeerRead || r.readCount > 0) read.insert(r.msgID);
            for (const QString& id : batch)
                if (!read.contains(id)) unread.append(id);
        }
        return unread;
    }
    int readByMe(const QStringList& ids) { return int(ids.size() - unreadByMe(ids).size()); }

    // The friend sends `count` texts asking for read receipts; the user signs
    // in and opens the chat from the list: the friend finds every one read,
    // and the list's row shows none unread.
    void expectOpeningReportsEveryOneRead(int count) {
        const QStringList unread = friendSendsTexts(QStringLiteral("unread"), count);
        ASSERT_EQ(unread.size(), count);
        ASSERT_EQ(readByMe(unread), 0);

        ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
        ConversationNotifier* conversations = client->container()->read(conversationProvider);
        // (A chat never read also holds the demo data's greeting unread.)
        ASSERT_TRUE(waitUntil([&] {
            const auto c = conversations->findById(chat);
            return c && c->unreadCount >= count;
        }, kStepMs));
        DesktopChatPage* page = openFromList(chat);
        ASSERT_TRUE(page);
        // The chat first pages back through the unread messages to its unread
        // divider: seconds on an idle machine, over a minute on a loaded one.
        // The service answers one request at a time, and the receipts of them
        // all take it long (seconds on a loaded machine), so they are asked
        // for only once the last one sent of those still waiting is read:
        // the asking leaves the service to the paging and reports it waits for.
        QStringList waiting = unread;
        QElapsedTimer sinceAsked;
        EXPECT_TRUE(waitUntil([&] {
            if (sinceAsked.isValid() && sinceAsked.elapsed() < 500) return false;
            sinceAsked.start();
            if (readByMe({waiting.last()}) != 1) return false;
            waiting = unreadByMe(waiting);
            return waiting.isEmpty();
        }, 6 * kStepMs)) << unread.size() - waiting.size() << " of " << unread.size() << " read";
        EXPECT_TRUE(waitUntil([&] {
            const auto c = conversations->findById(chat);
            return c && c->unreadCount == 0;
        }, kStepMs));
    }

    ChatNotifier* chatState() const { return client->container()->read(chatProvider, chat); }

    // The chat's unread count as the list's row holds it; -1 without a row.
    int rowUnread(const QString& of = {}) const {
        const std::optional<Conversation> row =
            client->container()->read(conversationProvider)->findById(of.isEmpty() ? chat : of);
        return row ? row->unreadCount : -1;
    }
    // The chat's unread count as the service holds it, asked twice over the
    // client's own link: the second answer comes after any read mark that
    // what came before set off.
    int serviceUnread(const QString& of = {}) const {
        const QString id = of.isEmpty() ? chat : of;
        run(ChatSdk::instance().conversations().getConversation(id));
        const SdkResult<SdkConversation> held = run(ChatSdk::instance().conversations().getConversation(id));
        return held.hasData() ? held.data->unreadCount : -1;
    }
    bool listed(const QString& id, const QString& in = {}) const {
        const QList<ChatMessage>& messages =
            client->container()->read(chatProvider, in.isEmpty() ? chat : in)->state().messages;
        return std::any_of(messages.cbegin(), messages.cend(), [&id](const ChatMessage& m) { return m.msgId() == id; });
    }
    // The friend's device sends `text` asking for a read receipt (into the
    // group `groupID` when one is given); its id.
    QString friendSendsOne(const QString& text, const QString& groupID = {}) {
        const auto answer = run(friendSends(text, true, groupID));
        EXPECT_EQ(answer.code, 0) << answer.desc.toStdString();
        return answer.data ? answer.data->msgID : QString();
    }

    // The ids the client reported read from request `from` on, before it
    // next marked `conversationID` read; all it reported when it never did.
    static QSet<QString> reportedBeforeMark(const AnswerGate& gate, qsizetype from, const QString& conversationID) {
        QSet<QString> reported;
        for (qsizetype at = from; at < gate.sent.size(); ++at) {
            const AnswerGate::Request& r = gate.sent.at(at);
            if (r.op == QLatin1String("conversation.cleanUnread") &&
                r.args.value(QLatin1String("conversationID")).toString() == conversationID)
                break;
            if (r.op != QLatin1String("message.sendReadReceipts")) continue;
            for (const QJsonValue& id : r.args.value(QLatin1String("msgIDList")).toArray()) reported.insert(id.toString());
        }
        return reported;
    }
    // How many of `ids` are in `reported`.
    static qsizetype countIn(const QStringList& ids, const QSet<QString>& reported) {
        return std::count_if(ids.cbegin(), ids.cend(), [&](const QString& id) { return reported.contains(id); });
    }

    // The chat read up to its newest message on another device of the
    // user, then the next second waited for: the read mark counts whole
    // seconds, so that what comes next is unread.
    void readOnMyOtherDevice() {
        OtherDevice mine;
        ASSERT_NO_FATAL_FAILURE(signInOnDevice(mine, QStringLiteral("13800000001"), QString::fromLatin1(kDemoPassword), me));
        ASSERT_EQ(run(mine.sdk()->conversations().cleanConversationUnreadMessageCount(chat)).code, 0);
        run(mine.sdk()->base().logout());
        const qint64 readAt = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > readAt; }, kStepMs));
    }

    // The friend makes a group with the user as a member and says hello in
    // it; the user signs in and has read everything, the group's row shown.
    void signInWithAGroupOfTheFriends(const QString& groupID, const QString& name) {
        SdkCreateGroupInfo info;
        info.groupID = groupID;
        info.groupName = name;
        ASSERT_EQ(run(other->sdk()->groups().createGroup(info, {{me, SDK_GROUP_MEMBER_ROLE_MEMBER}})).code, 0);
        ASSERT_FALSE(friendSendsOne(QStringLiteral("hello group"), groupID).isEmpty());
        ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
        const QString group = QStringLiteral("group_") + groupID;
        ASSERT_EQ(run(ChatSdk::instance().conversations().cleanConversationUnreadMessageCount(QString())).code, 0);
        ASSERT_TRUE(waitUntil([&] { return rowUnread() == 0 && rowUnread(group) == 0; }, kStepMs));
    }

    // The chat page a search hit opened, once it shows `conversation` with
    // every one of `ids` listed; null when it does not within a step.
    DesktopChatPage* awaitLocated(const QString& conversation, const QStringList& ids) {
        DesktopChatPage* page = nullptr;
        const bool shown = waitUntil([&] {
            page = qobject_cast<DesktopChatPage*>(client->page());
            return page && page->conversationID() == conversation &&
                   std::all_of(ids.cbegin(), ids.cend(), [&](const QString& id) { return listed(id, conversation); });
        }, kStepMs);
        return shown ? page : nullptr;
    }
    // The wheel turned down over the chat until it lists `id`.
    bool wheelDownUntilListed(DesktopChatPage* page, const QString& id, const QString& in = {}) {
        QWidget* viewport = page->messageList()->list()->viewport();
        return waitUntil([&] {
            if (listed(id, in)) return true;
            wheelOver(viewport, -120);
            return false;
        }, 3 * kStepMs);
    }

    // `word` typed into the search field, its conversation's row clicked in
    // the panel, and once the page of its `hitCount` hits shows, the hit at
    // `hit` clicked on its text.
    void openSearchHit(const QString& word, int hitCount, int hit) {
        ASSERT_NO_FATAL_FAILURE(typeInSearchField(word));
        int row = -1;
        DesktopSearchResultsOverlay* overlay = awaitSearchRow(word, SearchResultsModel::Kind::conversation, row);
        ASSERT_TRUE(overlay);
        clickSearchRow(overlay, row);
        SearchMessagesPage* hits = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            hits = qobject_cast<SearchMessagesPage*>(client->page());
            return hits && hits->isVisible() && hits->contentLabels().size() == hitCount;
        }, kStepMs)) << "the hits of \"" << word.toStdString() << "\" are not shown: "
                     << (hits ? hits->contentLabels().size() : -1);
        clickThroughWindow(hits->contentLabels().at(hit));
    }

    // The chat's own messages that `is` picks.
    QList<ChatMessage> ownMessages(const std::function<bool(const ChatMessage&)>& is) const {
        QList<ChatMessage> found;
        for (const ChatMessage& m : chatState()->state().messages)
            if (m.isSelf() && is(m)) found.append(m);
        return found;
    }

    QString me;
    QString friendId;
    QString chat;
};

// ---------------------------------------------------------------- receipts

TEST_F(ChatDeliveryE2E, e2eOpeningAChatOf2500UnreadMessagesReportsEveryOneRead) {
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    // The chat read up to a first message on another device of the user, so
    // that all that follows is unread.
    ASSERT_FALSE(friendSendsText(QStringLiteral("before")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(readOnMyOtherDevice());
    expectOpeningReportsEveryOneRead(2500);
}

// A chat the user never read has no read position at all: the same holds,
// with more unread messages than one receipts call of the service takes.
TEST_F(ChatDeliveryE2E, e2eOpeningAChatNeverReadOf2500UnreadMessagesReportsEveryOneRead) {
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    expectOpeningReportsEveryOneRead(2500);
}

// The contacts tab clicked while the receipt of a text the open chat showed
// is still on its way, the peer sending on, and the conversations tab
// clicked again, three times: the texts that came while the contacts showed
// were not seen, so the service keeps them unread (the receipt's answer
// marks nothing read); back in the chat, the peer finds every text read.
TEST_F(ChatDeliveryE2E, e2eTripsToTheContactsLeaveWhatCameMeanwhileUnreadUntilTheChatShowsIt) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({QStringLiteral("message.sendReadReceipts")});
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    // Read once its receipts went out: the demo data's greeting was unread.
    ASSERT_TRUE(waitUntil([&] { return chatState()->state().hasLoaded && rowUnread() == 0; }, kStepMs));
    QStringList sent;
    DesktopTabColumn* tabs = shell()->tabColumn();
    for (int trip = 0; trip < 3; ++trip) {
        SCOPED_TRACE(trip);
        // ---- A text shown in the open chat; the answer to its receipt is held.
        gate->holding = true;
        const QString shown = friendSendsOne(QStringLiteral("shown %1").arg(trip));
        sent << shown;
        ASSERT_TRUE(waitUntil([&] { return listed(shown) && gate->heldAnswers() == 1; }, kStepMs));

        // ---- The contacts; two texts come meanwhile, then the receipt's answer.
        QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
        ASSERT_TRUE(awaitPage(QStringLiteral("/contacts")));
        const QStringList away{friendSendsOne(QStringLiteral("away %1a").arg(trip)),
                               friendSendsOne(QStringLiteral("away %1b").arg(trip))};
        sent += away;
        ASSERT_TRUE(waitUntil([&] { return rowUnread() == 3; }, kStepMs)) << rowUnread();
        gate->release();
        ASSERT_TRUE(waitUntil([&] { return readByMe({shown}) == 1; }, kStepMs));
        // The shown text stays counted too: the service marks a conversation
        // read as a whole, and the two others were not seen.
        EXPECT_EQ(serviceUnread(), 3) << "marked read while the contacts showed";
        EXPECT_EQ(unreadByMe(away), away);

        // ---- Back: the chat shows them, and its peer finds every text read.
        QTest::mouseClick(tabs->conversationTab(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            page = qobject_cast<DesktopChatPage*>(shell()->currentContent());
            return page && page->isVisible() && page->conversationID() == chat && listed(away.last());
        }, kStepMs));
        QStringList unread;
        EXPECT_TRUE(waitUntil([&] { return (unread = unreadByMe(sent)).isEmpty(); }, kStepMs))
            << unread.size() << " of " << sent.size() << " unread";
        EXPECT_TRUE(waitUntil([&] { return rowUnread() == 0 && serviceUnread() == 0; }, kStepMs)) << rowUnread();
    }
}

// The service's clock held so that texts share their second with the read
// mark, which is a whole second: the chat set aside while 22 texts asking for
// receipts arrive, and shown again. Twice: set aside for the contacts tab
// with all 22 in the mark's own second, back by the conversations tab; set
// aside for the group's chat with 4 in the mark's second and 18 in the next
// (so that the newest page of 20 holds some of each), back by the chat's row.
// Each time the chat reports every one of the 22 read before it marks the
// conversation read, and ends marked read.
TEST_F(ChatDeliveryE2E, e2eTextsOfTheReadMarksSecondAreReportedReadBeforeTheChatIsMarkedRead) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({});  // holds nothing; keeps what the client asks
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    ASSERT_TRUE(openFromList(chat));
    ASSERT_TRUE(waitUntil([&] { return chatState()->state().hasLoaded; }, kStepMs));
    const auto readMark = [&] {
        const SdkResult<SdkConversation> held = run(ChatSdk::instance().conversations().getConversation(chat));
        return held.hasData() ? held.data->c2cReadTimestamp : -1;
    };

    struct Trip {
        const char* name;
        int inMarksSecond;
        int inNextSecond;
        bool byTheGroup;  // else by the contacts tab
    };
    DesktopTabColumn* tabs = shell()->tabColumn();
    qint64 second = QDateTime::currentSecsSinceEpoch();
    for (const Trip& trip : {Trip{"contacts tab, all in the mark's second", 22, 0, false},
                             Trip{"group chat, 4 in the mark's second and 18 in the next", 4, 18, true}}) {
        SCOPED_TRACE(trip.name);
        // ---- A text shown in the open chat and reported read: the mark is its second.
        second = std::max(second + 2, QDateTime::currentSecsSinceEpoch() + 1);
        ASSERT_NO_FATAL_FAILURE(holdClock(second * 1000 + 500));
        const QString shown = friendSendsOne(QStringLiteral("shown"));
        ASSERT_TRUE(waitUntil([&] { return listed(shown) && readByMe({shown}) == 1 && rowUnread() == 0; }, kStepMs));
        ASSERT_TRUE(waitUntil([&] { return serviceUnread() == 0 && readMark() == second; }, kStepMs)) << readMark();

        // ---- Set aside; the texts come meanwhile.
        if (trip.byTheGroup) {
            ASSERT_TRUE(openFromList(group));
        } else {
            QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
            ASSERT_TRUE(awaitPage(QStringLiteral("/contacts")));
        }
        QStringList away = friendSendsTexts(QStringLiteral("away"), trip.inMarksSecond);
        if (trip.inNextSecond > 0) {
            ASSERT_NO_FATAL_FAILURE(holdClock((second + 1) * 1000 + 500));
            away += friendSendsTexts(QStringLiteral("later"), trip.inNextSecond);
        }
        ASSERT_EQ(away.size(), 22);
        ASSERT_TRUE(waitUntil([&] { return rowUnread() == 22; }, kStepMs)) << rowUnread();
        ASSERT_EQ(unreadByMe(away), away);
        const qsizetype back = gate->sent.size();

        // ---- Back: every text reported read, then the conversation marked read.
        if (trip.byTheGroup) {
            ASSERT_TRUE(openFromList(chat));
        } else {
            QTest::mouseClick(tabs->conversationTab(), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] {
            auto* page = qobject_cast<DesktopChatPage*>(shell()->currentContent());
            return page && page->isVisible() && page->conversationID() == chat && listed(away.last());
        }, kStepMs));
        EXPECT_TRUE(waitUntil([&] { return rowUnread() == 0 && serviceUnread() == 0; }, kStepMs)) << rowUnread();
        QStringList unread;
        EXPECT_TRUE(waitUntil([&] { return (unread = unreadByMe(away)).isEmpty(); }, kStepMs))
            << unread.size() << " of 22 never reported read";
        EXPECT_EQ(countIn(away, reportedBeforeMark(*gate, back, chat)), 22)
            << "reported read before the conversation was marked read";
    }
    ASSERT_NO_FATAL_FAILURE(holdClock(0));
}


// ---------------------------------------------------------------- read marks

// The service ends while 60 texts asking for receipts wait unread, after 30
// read ones; the chat's row clicked says the chat could not load. Once the
// service is back the chat loads as an opening does: it lists every one of
// the 60 and reports them read before it marks the conversation read, and
// the wheel still reaches the older texts.
TEST_F(ChatDeliveryE2E, e2eAChatOpenedWhileTheServiceIsAwayLoadsAsAnOpeningOnceItIsBack) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({});  // holds nothing; keeps what the client asks
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    const QStringList older = friendSendsTexts(QStringLiteral("older"), 30);
    ASSERT_EQ(older.size(), 30);
    ASSERT_NO_FATAL_FAILURE(readOnMyOtherDevice());
    const QStringList unread = friendSendsTexts(QStringLiteral("unread"), 60);
    ASSERT_EQ(unread.size(), 60);
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_TRUE(waitUntil([&] { return rowUnread() == 60; }, kStepMs)) << rowUnread();

    // ---- The service ends; the row clicked.
    server.kill();
    const auto linked = [] { return ChatSdk::instance().client().precondition().code == 0; };
    ASSERT_TRUE(waitUntil([&] { return !linked(); }, kStepMs));
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    QLabel* error = page->findChild<QLabel*>(QStringLiteral("chatErrorText"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(waitUntil([&] { return error->isVisible(); }, kStepMs)) << "the chat does not say it could not load";
    EXPECT_EQ(error->text(), QStringLiteral("加载消息失败"));
    EXPECT_FALSE(chatState()->state().hasLoaded);
    const qsizetype back = gate->sent.size();

    // ---- Back: every unread text listed, reported, then the mark.
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil(linked, 60000)) << "the client did not get its link back";
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(unread.cbegin(), unread.cend(), [&](const QString& id) { return listed(id); });
    }, kStepMs)) << "not every unread text is listed";
    QStringList notRead;
    EXPECT_TRUE(waitUntil([&] { return (notRead = unreadByMe(unread)).isEmpty(); }, kStepMs))
        << notRead.size() << " of 60 never reported read";
    EXPECT_TRUE(waitUntil([&] { return rowUnread() == 0 && serviceUnread() == 0; }, kStepMs)) << rowUnread();
    EXPECT_EQ(countIn(unread, reportedBeforeMark(*gate, back, chat)), 60)
        << "reported read before the conversation was marked read";
    EXPECT_FALSE(error->isVisible());

    // ---- The older texts, by the wheel.
    QWidget* viewport = page->messageList()->list()->viewport();
    EXPECT_TRUE(waitUntil([&] {
        if (listed(older.first())) return true;
        wheelOver(viewport, 120);
        return false;
    }, kStepMs)) << "the older texts are out of reach";
}

// Three texts asking for receipts, in the one-to-one chat and in a group:
// search, the conversation's row, then a hit among them. The chat opens on
// the hit and reports read the texts it lists before it marks the
// conversation read: the friend finds all three read.
TEST_F(ChatDeliveryE2E, e2eASearchHitReportsWhatItListsBeforeItMarksTheChatRead) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({});  // holds nothing; keeps what the client asks
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    const QString groupID = QStringLiteral("77100001");
    ASSERT_NO_FATAL_FAILURE(signInWithAGroupOfTheFriends(groupID, QStringLiteral("Hit Group")));
    const QString group = QStringLiteral("group_") + groupID;

    struct Case {
        const char* word;
        bool inGroup;
    };
    for (const Case& c : {Case{"walrus", false}, Case{"narwhal", true}}) {
        SCOPED_TRACE(c.word);
        const QString word = QString::fromLatin1(c.word);
        const QString conversation = c.inGroup ? group : chat;
        const QStringList texts{friendSendsOne(word + QStringLiteral(" one"), c.inGroup ? groupID : QString()),
                                friendSendsOne(word + QStringLiteral(" two"), c.inGroup ? groupID : QString()),
                                friendSendsOne(word + QStringLiteral(" three"), c.inGroup ? groupID : QString())};
        ASSERT_FALSE(texts.contains(QString()));
        ASSERT_TRUE(waitUntil([&] { return rowUnread(conversation) == 3; }, kStepMs)) << rowUnread(conversation);
        const qsizetype from = gate->sent.size();

        // ---- Search, the conversation's row, the middle hit.
        ASSERT_NO_FATAL_FAILURE(openSearchHit(word, 3, 1));
        ASSERT_TRUE(waitUntil([&] {
            auto* located = qobject_cast<DesktopChatPage*>(client->page());
            return located && located->conversationID() == conversation &&
                   std::all_of(texts.cbegin(), texts.cend(), [&](const QString& id) { return listed(id, conversation); });
        }, kStepMs)) << "the chat does not show the hit among the texts";

        // ---- Reported, then marked.
        QStringList notRead;
        EXPECT_TRUE(waitUntil([&] { return (notRead = unreadByMe(texts)).isEmpty(); }, kStepMs))
            << notRead.size() << " of 3 never reported read";
        EXPECT_TRUE(waitUntil([&] { return rowUnread(conversation) == 0 && serviceUnread(conversation) == 0; }, kStepMs))
            << rowUnread(conversation);
        EXPECT_EQ(countIn(texts, reportedBeforeMark(*gate, from, conversation)), 3)
            << "reported read before the conversation was marked read";

        // ---- Back to the list for the next.
        while (client->router()->currentPath() != QStringLiteral("/conversation") && client->router()->canPop())
            client->router()->pop();
        ASSERT_TRUE(awaitPage(QStringLiteral("/conversation")));
    }
}

// A hit older than the unread texts by more than its window holds: the chat
// opens on the hit and leaves the three unread texts unread, on the service
// and in the list, until the wheel brings them into the chat; then they are
// reported read and the conversation marked read.
TEST_F(ChatDeliveryE2E, e2eASearchHitOlderThanTheUnreadLeavesThemUnreadUntilTheyAreReached) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({});  // holds nothing; keeps what the client asks
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    const qint64 second = QDateTime::currentSecsSinceEpoch() + 2;
    ASSERT_NO_FATAL_FAILURE(holdClock(second * 1000 + 500));
    // Two hits: the conversation's row then opens the page of its hits.
    const QStringList hits{friendSendsText(QStringLiteral("platypus long ago")),
                           friendSendsText(QStringLiteral("platypus again"))};
    ASSERT_FALSE(hits.contains(QString()));
    const QStringList since = friendSendsTexts(QStringLiteral("since"), ChatNotifier::searchNewerBatch + 10);
    ASSERT_EQ(since.size(), ChatNotifier::searchNewerBatch + 10);
    ASSERT_NO_FATAL_FAILURE(readOnMyOtherDevice());
    ASSERT_NO_FATAL_FAILURE(holdClock((second + 2) * 1000 + 500));
    const QStringList unread = friendSendsTexts(QStringLiteral("unread"), 3);
    ASSERT_EQ(unread.size(), 3);
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_TRUE(waitUntil([&] { return rowUnread() == 3; }, kStepMs)) << rowUnread();
    const qsizetype from = gate->sent.size();
    const QString cleanUnread = QStringLiteral("conversation.cleanUnread");
    const int marks = gate->answered.value(cleanUnread);

    ASSERT_NO_FATAL_FAILURE(openSearchHit(QStringLiteral("platypus"), 2, 0));
    DesktopChatPage* page = awaitLocated(chat, hits);
    ASSERT_TRUE(page);
    // Its window's receipts went out (they say nothing new), and its mark,
    // which goes no further than the window.
    EXPECT_TRUE(waitUntil([&] { return reportedBeforeMark(*gate, from, QString()).contains(since.first()); }, kStepMs))
        << "the window's receipts never went out";
    ASSERT_TRUE(waitUntil([&] { return gate->answered.value(cleanUnread) > marks; }, kStepMs));
    EXPECT_EQ(serviceUnread(), 3);
    EXPECT_EQ(rowUnread(), 3);
    EXPECT_EQ(unreadByMe(unread), unread);
    EXPECT_FALSE(listed(unread.first()));

    // ---- The wheel, down to the newest.
    ASSERT_TRUE(wheelDownUntilListed(page, unread.last())) << "the newest texts are out of reach";
    QStringList notRead;
    EXPECT_TRUE(waitUntil([&] { return (notRead = unreadByMe(unread)).isEmpty(); }, kStepMs))
        << notRead.size() << " of 3 never reported read";
    EXPECT_TRUE(waitUntil([&] { return rowUnread() == 0 && serviceUnread() == 0; }, kStepMs)) << rowUnread();
    ASSERT_NO_FATAL_FAILURE(holdClock(0));
}

// The same in a group, with more unread texts than the hit's window holds:
// the chat reports the window's texts and marks the group read up to them;
// the rest stay unread, on the service and in the row's badge, until the
// wheel brings them into the chat, when every one is reported read.
TEST_F(ChatDeliveryE2E, e2eAGroupOpenedAtAnOlderSearchHitKeepsWhatItDidNotReportUnread) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({});  // holds nothing; keeps what the client asks
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    const QString groupID = QStringLiteral("77100002");
    ASSERT_NO_FATAL_FAILURE(signInWithAGroupOfTheFriends(groupID, QStringLiteral("Busy Group")));
    const QString group = QStringLiteral("group_") + groupID;

    // Two hits, then more texts than the window of the older one reaches.
    QStringList texts{friendSendsOne(QStringLiteral("platypus long ago"), groupID),
                      friendSendsOne(QStringLiteral("platypus again"), groupID)};
    texts += friendSendsTexts(QStringLiteral("since"), ChatNotifier::searchNewerBatch + 10, groupID);
    ASSERT_EQ(texts.size(), ChatNotifier::searchNewerBatch + 12);
    ASSERT_FALSE(texts.contains(QString()));
    ASSERT_TRUE(waitUntil([&] { return rowUnread(group) == texts.size(); }, kStepMs)) << rowUnread(group);
    const QString cleanUnread = QStringLiteral("conversation.cleanUnread");
    const int marks = gate->answered.value(cleanUnread);

    ASSERT_NO_FATAL_FAILURE(openSearchHit(QStringLiteral("platypus"), 2, 0));
    DesktopChatPage* page = awaitLocated(group, {texts.first()});
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return gate->answered.value(cleanUnread) > marks; }, kStepMs)) << "no mark went out";
    QStringList beyond;
    for (const QString& id : texts)
        if (!listed(id, group)) beyond.append(id);
    ASSERT_FALSE(beyond.isEmpty()) << "the window holds every text";
    // What the chat never listed is neither reported nor counted read.
    EXPECT_EQ(serviceUnread(group), beyond.size());
    EXPECT_TRUE(waitUntil([&] { return rowUnread(group) == beyond.size(); }, kStepMs))
        << rowUnread(group) << " unread in the row, " << beyond.size() << " never listed";
    EXPECT_EQ(unreadByMe(beyond), beyond);

    // ---- The wheel, down to the newest: every text reported, none unread.
    ASSERT_TRUE(wheelDownUntilListed(page, texts.last(), group)) << "the newest texts are out of reach";
    QStringList notRead;
    EXPECT_TRUE(waitUntil([&] { return (notRead = unreadByMe(texts)).isEmpty(); }, kStepMs))
        << notRead.size() << " of " << texts.size() << " never reported read";
    EXPECT_TRUE(waitUntil([&] { return rowUnread(group) == 0 && serviceUnread(group) == 0; }, kStepMs))
        << rowUnread(group);
}

// The service's clock held, so that every text shares its second: a text
// the service takes after the open chat's receipts went out, but before the
// client hears of it, is not counted read by the mark those receipts let
// go; it is once the chat has shown it and reported it.
TEST_F(ChatDeliveryE2E, e2eATextTheServiceTookAfterTheReceiptsIsNotCountedReadByTheirMark) {
    const std::shared_ptr<AnswerGate> gate = gateAnswers({QStringLiteral("message.sendReadReceipts")});
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_TRUE(openFromList(chat));
    ASSERT_TRUE(waitUntil([&] { return chatState()->state().hasLoaded && rowUnread() == 0; }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(holdClock((QDateTime::currentSecsSinceEpoch() + 2) * 1000 + 500));

    // ---- A text shown, the answer to its receipt held.
    gate->holding = true;
    const QString shown = friendSendsOne(QStringLiteral("shown"));
    ASSERT_TRUE(waitUntil([&] { return listed(shown) && gate->heldAnswers() == 1; }, kStepMs));

    // ---- The next text reaches the service; the client hears of it later.
    gate->heldOps.insert(AnswerGate::kEvents);
    const QString later = friendSendsOne(QStringLiteral("later"));
    ASSERT_FALSE(later.isEmpty());
    ASSERT_EQ(serviceUnread(), 2);
    const int marked = gate->answered.value(QStringLiteral("conversation.cleanUnread"));
    gate->releaseAnswersTo(QStringLiteral("message.sendReadReceipts"));
    ASSERT_TRUE(waitUntil([&] { return gate->answered.value(QStringLiteral("conversation.cleanUnread")) > marked; },
                          kStepMs)) << "the receipts let no mark go";
    EXPECT_FALSE(listed(later));
    EXPECT_EQ(serviceUnread(), 1) << "the mark counted read a text the chat never showed";
    EXPECT_EQ(unreadByMe({later}), QStringList{later});

    // ---- Heard of: shown, reported, marked.
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return listed(later); }, kStepMs));
    EXPECT_TRUE(waitUntil([&] { return unreadByMe({later}).isEmpty(); }, kStepMs));
    EXPECT_TRUE(waitUntil([&] { return rowUnread() == 0 && serviceUnread() == 0; }, kStepMs)) << rowUnread();
    ASSERT_NO_FATAL_FAILURE(holdClock(0));
}

// ---------------------------------------------------------------- refused sends

struct Kind {
    const char* name;
    std::function<bool(const ChatMessage&)> is;
};

bool isWeb(const std::optional<QString>& location) {
    return location && location->startsWith(QLatin1String("http"));
}

bool payloadType(const ChatMessage& m, const QString& type, const QString& name = {}) {
    if (m.type() != MessageType::custom || !m.customData()) return false;
    const QString data = m.customData()->value(QStringLiteral("custom_elem_data")).toString();
    const QJsonObject payload = QJsonDocument::fromJson(data.toUtf8()).object();
    return payload.value(QStringLiteral("type")).toString() == type &&
           (name.isEmpty() || payload.value(QStringLiteral("fileName")).toString() == name);
}

TEST_F(ChatDeliveryE2E, e2eEveryKindTheServiceRefusesShowsOnceAsFailedWithItsRetry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor(200, 90, 40));
    const QString picturePath = dir.filePath(QStringLiteral("refused.png"));
    ASSERT_TRUE(picture.save(picturePath));
    const QString videoPath = write(QStringLiteral("refused.mp4"), QByteArray(4096, 'v'));
    const QString filePath = write(QStringLiteral("refused.txt"), "a file the peer never gets\n");
    // A file of this machine that the friend's message names as its location.
    const QString named = write(QStringLiteral("notes.txt"), "a file of this machine\n");

    // ---- The friend's text, file and picture, then the friend blocks the user.
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    ASSERT_FALSE(friendSendsText(QStringLiteral("forward me")).isEmpty());
    {
        const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("file")},
                                  {QStringLiteral("fileName"), QStringLiteral("notes.txt")},
                                  {QStringLiteral("fileSize"), 23},
                                  {QStringLiteral("fileUrl"), named},
                                  {QStringLiteral("uploading"), false}};
        const auto created = run(other->sdk()->messages().createCustomMessage(
            QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)), QStringLiteral("notes.txt")));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, me, QString())).code, 0);
    }
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const Answer sent = control(QStringLiteral("/messages"), {{QStringLiteral("sender"), friendId},
                                                                  {QStringLiteral("receiver"), me},
                                                                  {QStringLiteral("elemType"), SDK_ELEM_TYPE_IMAGE},
                                                                  {QStringLiteral("element"), QJsonObject()},
                                                                  {QStringLiteral("media"), QString::fromLatin1(png.toBase64())},
                                                                  {QStringLiteral("mediaType"), QStringLiteral("image/png")}});
        ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    }
    ASSERT_TRUE(run(other->sdk()->friendship().addToBlackList({me})).ok());

    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    QString friendText, friendFile, friendPicture;
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : chatState()->state().messages) {
            if (m.isSelf()) continue;
            if (m.text() == QStringLiteral("forward me")) friendText = m.msgId();
            if (payloadType(m, QStringLiteral("file"), QStringLiteral("notes.txt"))) friendFile = m.msgId();
            if (m.type() == MessageType::image) friendPicture = m.msgId();
        }
        return !friendText.isEmpty() && !friendFile.isEmpty() && !friendPicture.isEmpty();
    }, kStepMs));

    // ---- Sent from the bar: a text; a picture, a video and a file dropped;
    //      a pasted picture with words (rich text).
    typeAndSend(page, QStringLiteral("refused text"));
    dropFiles(page->messageArea(), {picturePath, videoPath, filePath});
    ASSERT_TRUE(waitUntil([&] { return page->droppedFiles().size() == 3; }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return !page->inputBar()->isSending(); }, kStepMs));
    pressKey(page, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->droppedFiles().isEmpty() && !page->inputBar()->isSending(); }, kStepMs));
    QGuiApplication::clipboard()->setImage(picture);
    pressKey(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->getContentPieces().size() >= 1; }, kStepMs));
    typeKeys(page, QStringLiteral("refused words"));
    pressKey(page, Qt::Key_Return);

    // ---- The friend's three forwarded one by one, then two of them merged.
    const auto forward = [&](const QString& mode, const QStringList& ids) {
        ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, ids.first(), QStringLiteral("多选")));
        for (const QString& id : ids.mid(1)) {
            MessageBubble* bubble = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (bubble = bubbleOf(page, id)) && bubble->selectionCircle() &&
                                               bubble->selectionCircle()->isVisible(); }, kStepMs));
            QTest::mouseClick(bubble->selectionCircle(), Qt::LeftButton, {}, bubble->selectionCircle()->rect().center());
        }
        ASSERT_TRUE(waitUntil([&] { return page->selectedMessageIds().size() == ids.size(); }, kStepMs));
        QWidget* action = static_cast<SelectionToolbar*>(page->selectionToolbar())->action(mode);
        ASSERT_TRUE(action);
        QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
        QWidget* window = client->engine()->window();
        ForwardDestinationPage* destination = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (destination = window->findChild<ForwardDestinationPage*>()) &&
                                           destination->isVisible(); }, kStepMs));
        QTest::mouseClick(destination->contactsRow(), Qt::LeftButton, {}, destination->contactsRow()->rect().center());
        ContactsSelectionPage* contacts = nullptr;
        QWidget* row = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            contacts = window->findChild<ContactsSelectionPage*>();
            return contacts && contacts->isVisible() && (row = contacts->rowOf(friendId)) && row->isVisible();
        }, kStepMs));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_TRUE(waitUntil([&] { return contacts->selectedIds() == QStringList{friendId}; }, kStepMs));
        clickOn(contacts->confirmButton());
        ASSERT_TRUE(waitUntil([&] { return destination->sendButton()->isVisible(); }, kStepMs));
        const int mark = toasts->shown().size();
        clickOn(destination->sendButton());
        ASSERT_TRUE(awaitToast(mode + QStringLiteral("完成 (0/%1)").arg(mode == QStringLiteral("合并转发") ? 1 : ids.size()),
                               mark));
    };
    ASSERT_NO_FATAL_FAILURE(forward(QStringLiteral("逐条转发"), {friendText, friendFile, friendPicture}));
    // Messages are ordered by whole seconds: the merged record comes last, alone in its second.
    const qint64 forwardedAt = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > forwardedAt; }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(forward(QStringLiteral("合并转发"), {friendText, friendFile}));

    const QList<Kind> kinds{
        {"text", [](const ChatMessage& m) { return m.text() == QStringLiteral("refused text"); }},
        {"picture", [](const ChatMessage& m) { return m.type() == MessageType::image && !isWeb(m.imageUrl()); }},
        {"video", [](const ChatMessage& m) { return payloadType(m, QStringLiteral("video")); }},
        {"file", [](const ChatMessage& m) { return payloadType(m, QStringLiteral("file"), QStringLiteral("refused.txt")); }},
        {"rich text", [](const ChatMessage& m) { return payloadType(m, QStringLiteral("richText")); }},
        {"forwarded text", [](const ChatMessage& m) { return m.text() == QStringLiteral("forward me"); }},
        {"forwarded file", [](const ChatMessage& m) { return payloadType(m, QStringLiteral("file"), QStringLiteral("notes.txt")); }},
        {"forwarded picture", [](const ChatMessage& m) { return m.type() == MessageType::image && isWeb(m.imageUrl()); }},
        {"merged record", [](const ChatMessage& m) { return m.type() == MessageType::merger; }},
    };
    // Each kind: one bubble, failed, whose mark offers the retry.
    const auto expectOneFailedEach = [&](const char* when) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(k.name) + ", " + when);
            QList<ChatMessage> shown;
            ASSERT_TRUE(waitUntil([&] {
                shown = ownMessages(k.is);
                return shown.size() == 1 && shown.first().status() == MessageStatus::failed;
            }, kStepMs)) << shown.size() << " bubbles, the first with status "
                         << (shown.isEmpty() ? -1 : shown.first().status());
            MessageBubble* bubble = bubbleOf(page, shown.first().msgId());
            ASSERT_TRUE(bubble);
            auto* mark = bubble->findChild<MessageStatusWidget*>();
            ASSERT_TRUE(mark);
            EXPECT_TRUE(mark->isVisible() && mark->showsError());
            EXPECT_EQ(mark->cursor().shape(), Qt::PointingHandCursor) << "no retry on the failure mark";
            // Never a download of this device for a location the friend named.
            if (auto* card = bubble->findChild<FileMessageWidget*>(); card && std::string(k.name) == "forwarded file") {
                EXPECT_FALSE(card->isDownloaded());
                EXPECT_NE(card->cardStatus().text, QStringLiteral("已下载"));
            }
        }
        // The list's row shows the newest of them, the merged record, as its last message.
        const ChatMessage& newest = chatState()->state().messages.last();
        ASSERT_EQ(newest.type(), MessageType::merger);
        const QString title = QStringLiteral("[聊天记录] ") + newest.mergerMessage()->title;
        QString shown;
        EXPECT_TRUE(waitUntil([&] {
            const auto row = client->container()->read(conversationProvider)->findById(chat);
            shown = row && row->lastMessage ? row->lastMessage->title : QString();
            return shown == title;
        }, kStepMs)) << "the row shows \"" << shown.toStdString() << "\"";
    };
    ASSERT_NO_FATAL_FAILURE(expectOneFailedEach("as sent"));

    // The 7-second refresh, run now rather than waited for.
    run(chatState()->syncNewMessages());
    ASSERT_NO_FATAL_FAILURE(expectOneFailedEach("after the refresh"));

    // A retry of each, refused again: still the one bubble, failed.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const QList<ChatMessage> shown = ownMessages(k.is);
        ASSERT_EQ(shown.size(), 1);
        // Clicked where a person sees it: the mark itself in view, not only
        // the bubble above it.
        MessageBubble* bubble = bubbleOf(page, shown.first().msgId(), &MessageBubble::statusIndicator);
        ASSERT_TRUE(bubble);
        auto* mark = qobject_cast<MessageStatusWidget*>(bubble->statusIndicator());
        ASSERT_TRUE(mark);
        QWidget* window = client->engine()->window();
        // Guarded: an earlier notice goes by itself, and a new one may take its address.
        QList<QPointer<QLabel>> before;
        for (QLabel* box : window->findChildren<QLabel*>(MessageBubble::kRetryBoxName)) before << box;
        clickThroughWindow(mark);
        // The retry's answer: its notice over the window.
        ASSERT_TRUE(waitUntil([&] {
            for (QLabel* box : window->findChildren<QLabel*>(MessageBubble::kRetryBoxName))
                if (!before.contains(QPointer<QLabel>(box)) && box->isVisible()) return true;
            return false;
        }, kStepMs)) << "no retry notice";
        const QList<ChatMessage> now = ownMessages(k.is);
        ASSERT_EQ(now.size(), 1);
        EXPECT_EQ(now.first().status(), MessageStatus::failed);
    }
    ASSERT_NO_FATAL_FAILURE(expectOneFailedEach("after a refused retry"));

    // ---- The client started again: the same.
    ASSERT_NO_FATAL_FAILURE(restartClient());
    page = openFromList(chat);
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(expectOneFailedEach("after a restart"));
}

}  // namespace
}  // namespace velora::test
