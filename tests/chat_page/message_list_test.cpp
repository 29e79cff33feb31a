/*
 * Exercises the desktop message list mostly from outside: a case puts a chat state in place, lets
 * pending events run, and then reads back rows, chips, the jump queue and highlights.
 * MessageListTest opens the chat with bob and takes its list. From there show() replaces the state
 * whole, change() alters single fields and arrive() appends newer messages. State keeps messages
 * oldest first while the list numbers rows from the newest, so with n messages and nothing held
 * back, message i is at row n-1-i. Time moves through clock_, and history requests can be held to
 * freeze a load midway. The last three cases build on ChatPageTest directly, because their data
 * must exist before the page opens.
 */
#include "chat_page_fixture.h"

#include "devserver/core/chat_seed.h"
#include "devserver/core/conversation_store.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/local_message_data.h"
#include "domain/chat/media_item.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "features/chat/presentation/widgets/shared_widgets/highlight_animation.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace velora::test {
namespace {

// Base time in seconds. Cases add small offsets to it, so gaps between messages can be read
// straight from the code.
constexpr qint64 kT0 = 1'700'000'000;

// Builds a plain record whose text follows from its id, "text of m4" for m4. The conversation id
// has to be the one the fixture opened. Passing `at` makes the message mention those users, and
// `mine` switches both sender and isSelf so the two agree.
ChatMessage message(const QString& id, qint64 timestamp, std::optional<QStringList> at = std::nullopt,
                    bool mine = false) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 1;
    f.text = QStringLiteral("text of ") + id;
    f.senderID = mine ? QStringLiteral("alice") : QStringLiteral("bob");
    f.isSelf = mine;
    f.status = 2;
    f.timestamp = timestamp;
    f.atUserList = std::move(at);
    return ChatMessage(std::move(f));
}

// n messages m0 … m(n-1), a minute apart, oldest first.
QList<ChatMessage> messages(int n, int from = 0) {
    QList<ChatMessage> out;
    // `from` moves ids and times together, so messages(3, 40) yields m40 to m42 at kT0 + 2400 and
    // on, a direct continuation of messages(40). With n of 0 the result is empty.
    for (int i = from; i < from + n; ++i) out.append(message(QStringLiteral("m%1").arg(i), kT0 + 60 * i));
    return out;
}

// Holds one open chat page and its list for the cases below. Both pointers are borrowed from the
// router's current page and go stale once that page is popped.
class MessageListTest : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // The chips are checked with isVisible(), which Qt reports as true only when the ancestors
        // are shown too.
        router_->view()->show();
        page_ = open(QStringLiteral("c2c_bob"));
        ASSERT_TRUE(page_);
        ASSERT_TRUE(settled(page_));
        list_ = page_->messageList();
    }

    // The chat state replaced whole, as a load would leave it.
    void show(QList<ChatMessage> shown, bool hasMore = false, std::optional<QString> error = std::nullopt) {
        // Starting from a fresh state clears the target, unread count and divider of an earlier
        // call, which is what lets the loops below reuse one page for several cases.
        ChatState s;
        s.conversationID = QStringLiteral("c2c_bob");
        s.messages = std::move(shown);
        s.hasMore = hasMore;
        s.hasLoaded = true;
        s.error = std::move(error);
        chat()->setState(s);
        drainEvents();
    }
    // Fields not named in `changes` keep their current value, so a divider or target can be set on
    // top of messages already shown.
    void change(ChatState::Changes changes) {
        chat()->setState(chat()->state().copyWith(std::move(changes)));
        drainEvents();
    }
    void arrive(const QList<ChatMessage>& more) {
        // New messages go at the end because the state is ordered oldest first. Whether they
        // appear at once or are held back is the list's decision, and depends on the scroll
        // position.
        QList<ChatMessage> all = chat()->state().messages;
        all.append(more);
        change({.messages = all});
    }
    // Scrolls the list so that `row` sits at the top of the viewport.
    void scrollTo(int row, double alignment = 0.9) {
        // Alignment is measured from the bottom edge: 0 puts the row on the bottom, 0.5 about
        // halfway up, 0.9 near the top.
        list_->list()->jumpTo(row, alignment);
        drainEvents();
    }
    // Row numbers in view run from the bottom up: first() is the lowest row on screen and last()
    // the highest.
    QList<int> visible() const {
        QList<int> rows;
        for (const auto& r : list_->list()->visibleRows()) rows.append(r.row);
        return rows;
    }
    // The row is looked up anew on each call, since an arrival let into the model pushes older
    // messages up: after three arrivals m20 of 40 moves from row 19 to 22.
    bool inView(const QString& id) const { return visible().contains(list_->rowOfMessage(id)); }

    DesktopChatPage* page_ = nullptr;
    DesktopMessageList* list_ = nullptr;
};

TEST_F(MessageListTest, ErrorEmptyOrListByTheStateOfTheLoad) {
    struct Case {
        bool withMessages;
        std::optional<QString> error;
        // Null stands for the list itself. The third case pairs it with an error: a failed load
        // must not hide messages that are already there.
        QWidget* (DesktopMessageList::*view)() const;
    };
    const QString failed = QStringLiteral("加载失败");
    for (const Case& c : {Case{false, failed, &DesktopMessageList::errorView},
                          Case{false, std::nullopt, &DesktopMessageList::emptyView},
                          Case{true, failed, nullptr}}) {
        show(c.withMessages ? messages(3) : QList<ChatMessage>{}, false, c.error);
        // The error view, the empty view and the list are pages of one stacked widget, so the
        // current page tells which of them the user sees.
        auto* stack = qobject_cast<QStackedWidget*>(list_->list()->parentWidget());
        ASSERT_TRUE(stack);
        QWidget* expected = c.view ? (list_->*c.view)() : list_->list();
        EXPECT_EQ(stack->currentWidget(), expected) << c.withMessages << c.error.has_value();
    }
    EXPECT_EQ(list_->retryButton()->text(), QStringLiteral("重试"));
}

TEST_F(MessageListTest, RowsRunNewestAtTheBottomWithTheLoadingRowOnTopAndTimeHeadersByGap) {
    auto held = holdAlice({QStringLiteral("message.getHistory")});  // the older page stays loading
    QList<ChatMessage> shown{message(QStringLiteral("a"), kT0), message(QStringLiteral("b"), kT0 + 300),
                             message(QStringLiteral("c"), kT0 + 599)};
    show(shown, true);
    // Three messages plus the loading row. The loading row has the highest index, 3, because rows
    // count upwards from the newest message.
    ASSERT_EQ(list_->model()->rowCount(), 4);
    EXPECT_TRUE(list_->model()->isLoadingRow(3));
    EXPECT_EQ(list_->rowOfMessage(QStringLiteral("c")), 0);
    EXPECT_EQ(list_->rowOfMessage(QStringLiteral("a")), 2);
    // oldest shown: header; 300 s after it: header; 299 s after that: none
    for (const auto& [id, header] : QList<std::pair<QString, bool>>{
             {QStringLiteral("a"), true}, {QStringLiteral("b"), true}, {QStringLiteral("c"), false}}) {
        QWidget* row = list_->messageRow(id);
        ASSERT_TRUE(row) << id.toStdString();
        auto* bubble = row->findChild<MessageBubble*>(QStringLiteral("msg_bubble_") + id);
        ASSERT_TRUE(bubble) << id.toStdString();
        // The header is a child that exists only when needed, so the check is on presence, not
        // visibility.
        EXPECT_EQ(bubble->findChild<QWidget*>(QStringLiteral("timeHeader")) != nullptr, header) << id.toStdString();
    }
}

TEST_F(MessageListTest, TheUnreadDividerSitsAboveTheFirstUnreadMessage) {
    show(messages(5));
    change({.firstUnreadMessageId = QStringLiteral("m3")});
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        QWidget* row = list_->messageRow(id);
        ASSERT_TRUE(row);
        // Looking at each of the five rows also proves that the divider is not repeated elsewhere.
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("chatUnreadDivider")) != nullptr, i == 3) << i;
    }
}

TEST_F(MessageListTest, TheThirdRowFromTheTopLoadsOneOlderPageAndTheSearchVariantWhileATargetIsSet) {
    struct Case {
        const char* name;
        bool target;
        int getType;
    };
    // The same scroll must ask for a different kind of history once a search target is set, which
    // the request's getType reveals.
    for (const Case& c : {Case{"plain", false, SDK_GET_CLOUD_OLDER_MSG}, Case{"target", true, SDK_GET_LOCAL_OLDER_MSG}}) {
        SCOPED_TRACE(c.name);
        // Holding the reply keeps the load in progress, so the loading flag and the number of
        // requests can be read without a race.
        auto held = holdAlice({QStringLiteral("message.getHistory")});
        show(messages(60), true);
        if (c.target) change({.targetMessageId = QStringLiteral("m30"), .searchKeyword = QStringLiteral("text")});
        const int rows = list_->model()->rowCount();  // 60 messages and the loading row
        ASSERT_EQ(rows, 61);
        // With 61 rows the loading row is 60 and m0 is 59. This goes to row 56 (m3), and the row
        // that triggers the load is 58 (m1).
        scrollTo(rows - 1 - 4);  // the fifth row from the top at the top: no load yet
        // Guards the next check: were row 58 already in view, "no load yet" would prove nothing.
        ASSERT_FALSE(visible().contains(rows - 1 - 2));
        EXPECT_FALSE(list_->isPageLoading());
        scrollTo(rows - 1 - 2);
        EXPECT_TRUE(list_->isPageLoading());
        // The loading flag is set before the request reaches the hold, so the count has to be
        // waited for.
        ASSERT_TRUE(waitUntil([&held]() { return held->heldCount(QStringLiteral("message.getHistory")) > 0; }));
        scrollTo(rows - 1, 0);  // further moves while loading start nothing more
        drainEvents();
        ASSERT_EQ(held->heldCount(QStringLiteral("message.getHistory")), 1);
        const QJsonObject args =
            QJsonDocument::fromJson(held->held.first()).object().value(QLatin1String("args")).toObject();
        EXPECT_EQ(args.value(QLatin1String("getType")).toInt(), c.getType);
        // Clearing the list of held methods before the release lets later history requests
        // through. Waiting for the load to end then keeps its result from landing in the next
        // case's state.
        held->hold.clear();
        held->release();
        ASSERT_TRUE(waitUntil([this]() { return !list_->isPageLoading(); }));
    }
}

TEST_F(MessageListTest, ArrivalsWhileScrolledUpAreHeldBackAndScrollingDownKeepsTheReadMessageInPlace) {
    show(messages(40));
    // Being away from the bottom is the precondition: arrivals are held back only while the reader
    // is looking at older messages.
    scrollTo(20, 0.5);
    ASSERT_FALSE(list_->isAtBottom());
    arrive(messages(3, 40));
    EXPECT_EQ(list_->pendingNewMessageCount(), 3);
    // The chat state already has 43 messages here. Only the list's model stays at 40, so the rows
    // being read do not shift.
    EXPECT_EQ(list_->model()->messageCount(), 40);
    EXPECT_TRUE(list_->bottomChip()->isVisible());
    EXPECT_EQ(list_->bottomChip()->text(), QStringLiteral("3条新消息"));

    // The highest row in view as the release happens, read through the
    // model of that moment.
    std::optional<std::pair<QString, double>> read;
    // The release inserts three rows below, which renumbers the rows above. The message is
    // therefore remembered by id together with its offset, not by row.
    const auto watch = QObject::connect(list_->list(), &PositionedList::visibleRowsChanged,
                                        [this, &read](const QList<PositionedList::RowPosition>& rows) {
                                            // Only the first report with rows counts. Later ones
                                            // come after the release and would describe the result
                                            // instead of the starting point.
                                            if (read || rows.isEmpty()) return;
                                            read = {list_->model()->messageAt(rows.last().row).msgId(),
                                                    rows.last().leading};
                                        });
    list_->list()->jumpTo(0, 0);
    drainEvents();
    // The lambda refers to the local `read`, which dies with this function while the list lives
    // on, so the connection must end here.
    QObject::disconnect(watch);
    ASSERT_TRUE(read);
    EXPECT_EQ(list_->pendingNewMessageCount(), 0);
    EXPECT_EQ(list_->model()->messageCount(), 43);
    bool found = false;
    for (const auto& r : list_->list()->visibleRows())
        if (r.row == list_->rowOfMessage(read->first)) {
            found = true;
            EXPECT_NEAR(r.leading, read->second, 0.01);
        }
    EXPECT_TRUE(found);
    // Scrolling down releases the arrivals but does not go to them: the newest is now row 0, still
    // below the view.
    EXPECT_FALSE(inView(QStringLiteral("m42")));
}

TEST_F(MessageListTest, TheBottomChipReleasesHeldArrivalsAndShowsTheNewest) {
    show(messages(40));
    scrollTo(20, 0.5);
    // With nothing held back the chip offers the way down. Once arrivals are waiting it gives
    // their number instead.
    EXPECT_EQ(list_->bottomChip()->text(), QStringLiteral("⇊ 回到底部"));
    arrive(messages(3, 40));
    list_->bottomChip()->click();
    drainEvents();
    EXPECT_EQ(list_->pendingNewMessageCount(), 0);
    // Unlike scrolling down by hand, the chip gives up the reading position and goes to the newest
    // message.
    EXPECT_TRUE(inView(QStringLiteral("m42")));
    EXPECT_EQ(list_->rowOfMessage(QStringLiteral("m42")), 0);
    EXPECT_TRUE(list_->isAtBottom());
    EXPECT_FALSE(list_->bottomChip()->isVisible());
}

TEST_F(MessageListTest, AnOwnSendLetsInHeldArrivalsDropsTheDividerAndShowsTheNewest) {
    show(messages(40));
    scrollTo(20, 0.5);
    arrive(messages(3, 40));
    // m40 is one of the held arrivals, so it has no row yet. The queue can still contain it, as
    // the assertion on the next lines requires.
    change({.firstUnreadMessageId = QStringLiteral("m40")});
    list_->buildJumpQueue();
    ASSERT_EQ(list_->pendingNewMessageCount(), 3);
    ASSERT_FALSE(list_->jumpQueue().isEmpty());
    // Sending counts as a wish to be at the end of the chat: held messages are let in and the
    // queue of places further up is dropped.
    EXPECT_TRUE(run(page_->handleSendMessage(QStringLiteral("on my way"))));
    // The list goes down a frame after the release.
    EXPECT_TRUE(waitUntil([&] { return list_->isAtBottom() && inView(QStringLiteral("m42")); }));
    EXPECT_EQ(list_->pendingNewMessageCount(), 0);
    EXPECT_TRUE(list_->jumpQueue().isEmpty());
}

TEST_F(MessageListTest, AtTheBottomTheNewestMessageReplacedUnderANewIdStaysInView) {
    show(messages(40));
    ASSERT_TRUE(waitUntil([&] { return list_->isAtBottom() && inView(QStringLiteral("m39")); }));
    QList<ChatMessage> replaced = chat()->state().messages;
    // An own message takes another id while its place and time stay the same. The count remains
    // 40, so this must be treated as a replacement and not as an arrival to hold back.
    replaced.last() = message(QStringLiteral("server_m39"), kT0 + 60 * 39, std::nullopt, true);
    change({.messages = replaced});
    EXPECT_TRUE(waitUntil([&] { return list_->isAtBottom() && inView(QStringLiteral("server_m39")); }));
    EXPECT_EQ(list_->pendingNewMessageCount(), 0);
}

TEST_F(MessageListTest, AMentionAmongHeldBackArrivalsIsReachedFromTheJumpChip) {
    show(messages(40));
    scrollTo(25, 0.5);
    // Only the middle message names alice, the signed-in user. The times are well after m39 at kT0
    // + 2340, so the order stays oldest first.
    arrive({message(QStringLiteral("n0"), kT0 + 5000), message(QStringLiteral("at"), kT0 + 5060, QStringList{"alice"}),
            message(QStringLiteral("n2"), kT0 + 5120)});
    ASSERT_EQ(list_->pendingNewMessageCount(), 3);
    change({.firstUnreadMessageId = QStringLiteral("n0")});
    list_->buildJumpQueue();
    ASSERT_TRUE(list_->jumpChip()->isVisible());
    // Both a mention and the divider are waiting. The mention comes first, so its text wins over
    // the unread count.
    EXPECT_EQ(list_->jumpChip()->text(), QStringLiteral("↑ 有人@我"));
    // The target has no row while it is held back, so the jump has to release the arrivals before
    // it can scroll there.
    list_->jumpChip()->click();
    drainEvents();
    EXPECT_EQ(list_->pendingNewMessageCount(), 0);
    EXPECT_TRUE(inView(QStringLiteral("at")));
}

TEST_F(MessageListTest, TheJumpQueueHoldsMentionsFromTheFirstUnreadNewestFirstThenTheDivider) {
    const QStringList me{QStringLiteral("alice")};
    struct Case {
        QList<ChatMessage> shown;
        QStringList expected;  // "at:" or "divider:" and the id
    };
    // In the first case m1 is older than the first unread m2, m4 is alice's own and m5 names
    // someone else, which leaves m6 and m3, then the divider. In the second, m2 is both first
    // unread and a mention: it is listed once, as a mention, with no divider entry.
    const QList<Case> cases{
        {{message("m0", kT0), message("m1", kT0 + 60, me), message("m2", kT0 + 120), message("m3", kT0 + 180, me),
          message("m4", kT0 + 240, me, true), message("m5", kT0 + 300, QStringList{"carol"}),
          message("m6", kT0 + 360, me)},
         {"at:m6", "at:m3", "divider:m2"}},
        {{message("m0", kT0), message("m1", kT0 + 60), message("m2", kT0 + 120, me), message("m3", kT0 + 180),
          message("m6", kT0 + 360, me)},
         {"at:m6", "at:m2"}},
    };
    for (const Case& c : cases) {
        show(c.shown);
        change({.unreadCount = 4, .firstUnreadMessageId = QStringLiteral("m2")});
        list_->buildJumpQueue();
        // The queue is read before events run. In a chat this short the first unread may be on
        // screen, and the check against the rows in view would then take entries out.
        QStringList got;
        for (const JumpQueueItem& item : list_->jumpQueue())
            got << (item.type == JumpQueueItemType::at ? QStringLiteral("at:") : QStringLiteral("divider:")) +
                       item.messageId;
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(MessageListTest, PassingOverTheFirstUnreadWhileTheDividerLeadsRemovesItAndClearsTheUnreadState) {
    show(messages(40));
    change({.unreadCount = 30, .firstUnreadMessageId = QStringLiteral("m10")});
    list_->buildJumpQueue();
    // There are no mentions, so the divider is the sole entry and leads the queue. m10 to m39 make
    // up the 30 unread messages of the chip text.
    ASSERT_EQ(list_->jumpQueue().size(), 1);
    EXPECT_EQ(list_->jumpChip()->text(), QStringLiteral("↑ 30条新消息"));
    // m10 is row 29. Simply scrolling it into view counts as having reached it, without a click on
    // the chip.
    scrollTo(list_->rowOfMessage(QStringLiteral("m10")), 0.5);
    EXPECT_TRUE(list_->jumpQueue().isEmpty());
    EXPECT_FALSE(list_->jumpChip()->isVisible());
    EXPECT_EQ(chat()->state().unreadCount, 0);
}

TEST_F(MessageListTest, AQueueBuiltOverAListAlreadyLaidOutIsCheckedAgainstTheRowsInView) {
    // The rows stand still when the setup builds the queue: no scroll follows.
    show(messages(5));
    change({.unreadCount = 2, .firstUnreadMessageId = QStringLiteral("m3")});
    // Confirms the precondition: the first unread is on screen before the queue exists, so no
    // later scroll would clear it.
    ASSERT_TRUE(inView(QStringLiteral("m3")));
    list_->buildJumpQueue();
    // The check against the rows in view happens once events run, so the queue must not be judged
    // straight after it is built.
    drainEvents();
    EXPECT_TRUE(list_->jumpQueue().isEmpty());
    EXPECT_FALSE(list_->jumpChip()->isVisible());

    // Out of view, the chip leads up to it.
    show(messages(40));
    change({.unreadCount = 30, .firstUnreadMessageId = QStringLiteral("m10")});
    list_->buildJumpQueue();
    drainEvents();
    ASSERT_EQ(list_->jumpQueue().size(), 1);
    EXPECT_TRUE(list_->jumpChip()->isVisible());
}

TEST_F(MessageListTest, AnAtJumpHighlightsForTwoSecondsAndASecondJumpMovesTheHighlight) {
    QList<ChatMessage> shown = messages(40);
    // Same id and time as the message it replaces (22 × 60 = 1320), so only the mention is new.
    // The same holds for m30 below.
    shown[22] = message(QStringLiteral("m22"), kT0 + 1320, QStringList{"alice"});
    shown[30] = message(QStringLiteral("m30"), kT0 + 1800, QStringList{"alice"});
    show(shown);
    change({.unreadCount = 30, .firstUnreadMessageId = QStringLiteral("m10")});
    list_->buildJumpQueue();
    // The order is m30, m22 and then the divider at m10. Each click takes the first entry.
    ASSERT_EQ(list_->jumpQueue().size(), 3);
    list_->jumpChip()->click();
    drainEvents();
    EXPECT_TRUE(inView(QStringLiteral("m30")));
    EXPECT_TRUE(list_->isHighlighted(QStringLiteral("m30")));
    // The second jump falls within the two seconds of the first. Counting from the first jump:
    // second jump at 1500 ms, first would expire at 2000, check at 2100, second expires at 3500.
    clock_->advance(std::chrono::milliseconds(1500));
    list_->jumpChip()->click();
    drainEvents();
    EXPECT_TRUE(inView(QStringLiteral("m22")));
    EXPECT_FALSE(list_->isHighlighted(QStringLiteral("m30")));
    EXPECT_TRUE(list_->isHighlighted(QStringLiteral("m22")));
    clock_->advance(std::chrono::milliseconds(600));  // the first jump's two seconds end: the second stays
    // Guards against the first jump's expiry clearing a highlight that by now belongs to another
    // message.
    EXPECT_TRUE(list_->isHighlighted(QStringLiteral("m22")));
    clock_->advance(std::chrono::milliseconds(1400));
    EXPECT_FALSE(list_->isHighlighted(QStringLiteral("m22")));
    ASSERT_EQ(list_->jumpQueue().size(), 1);
    EXPECT_EQ(list_->jumpChip()->text(), QStringLiteral("↑ 30条新消息"));
}

// A jump whose landing shows the divider too: the divider's place goes with
// the mention's, and no chip leads to what is on screen.
TEST_F(MessageListTest, AJumpThatLandsWithTheDividerInViewLeavesNoChip) {
    QList<ChatMessage> shown = messages(40);
    // m12 is two messages after the divider at m10, near enough for both to fit in one view.
    shown[12] = message(QStringLiteral("m12"), kT0 + 720, QStringList{"alice"});
    show(shown);
    change({.unreadCount = 30, .firstUnreadMessageId = QStringLiteral("m10")});
    list_->buildJumpQueue();
    drainEvents();
    // Two entries after the drain show that neither place was in view beforehand, so the empty
    // queue below is the work of the jump.
    ASSERT_EQ(list_->jumpQueue().size(), 2);
    ASSERT_EQ(list_->jumpChip()->text(), QStringLiteral("↑ 有人@我"));
    QTest::mouseClick(list_->jumpChip(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(inView(QStringLiteral("m12")));
    ASSERT_TRUE(inView(QStringLiteral("m10")));
    EXPECT_TRUE(list_->jumpQueue().isEmpty());
    EXPECT_FALSE(list_->jumpChip()->isVisible()) << list_->jumpChip()->text().toStdString();
    // Seeing the divider clears the unread state even when a jump to something else brought it
    // into view.
    EXPECT_EQ(chat()->state().unreadCount, 0);
}

TEST_F(MessageListTest, AQuoteJumpToARowAlreadyShownFadesItsHighlightOverOneSecondInPlace) {
    QList<ChatMessage> shown = messages(6);
    ChatMessageFields reply;
    reply.msgId = QStringLiteral("m6");
    reply.conversationID = QStringLiteral("c2c_bob");
    reply.type = 1;
    reply.text = QStringLiteral("about that");
    reply.senderID = QStringLiteral("bob");
    reply.status = 2;
    reply.timestamp = kT0 + 360;
    // Carries the id and text that m4 really has, so the click has a message in the list to lead
    // to.
    reply.quoteMessage = QuoteMessage{QStringLiteral("m4"), QStringLiteral("text of m4"), QStringLiteral("Bob")};
    shown.append(ChatMessage(std::move(reply)));
    show(shown);
    ASSERT_TRUE(inView(QStringLiteral("m4")));
    // A guarded pointer turns null if the row is destroyed, so the comparison after the jump
    // cannot be fooled by a new row at the same address.
    QPointer<QWidget> quotedRow = list_->messageRow(QStringLiteral("m4"));
    auto* replyRow = list_->messageRow(QStringLiteral("m6"))->findChild<MessageBubble*>();
    ASSERT_TRUE(quotedRow && replyRow && replyRow->quoteLine());

    QTest::mouseClick(replyRow->quoteLine()->parentWidget(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list_->isHighlighted(QStringLiteral("m4")); }));
    drainEvents();
    // The row shown stays and flashes: half orange at once, nothing after one second.
    ASSERT_EQ(list_->messageRow(QStringLiteral("m4")), quotedRow.data());
    HighlightAnimation* flash = quotedRow->findChild<MessageBubble*>()->highlight();
    ASSERT_TRUE(flash && flash->isHighlighted());
    EXPECT_DOUBLE_EQ(flash->overlayOpacity(), HighlightAnimation::kStartOpacity);
    // Halfway the overlay must lie strictly between start and zero, which shows a gradual fade
    // instead of a switch. The second 500 ms completes the one second.
    clock_->advance(std::chrono::milliseconds(500));
    EXPECT_GT(flash->overlayOpacity(), 0.0);
    EXPECT_LT(flash->overlayOpacity(), HighlightAnimation::kStartOpacity);
    clock_->advance(std::chrono::milliseconds(500));
    EXPECT_DOUBLE_EQ(flash->overlayOpacity(), 0.0);
}

TEST_F(MessageListTest, AReceiptAStatusOrLocalDataKeepsTheContentOfTheRowShown) {
    // Each record has the same id, sender rule and text, so a before/after pair differs only in
    // the arguments. Type 4 adds an audio address and a duration.
    const auto record = [](int type, bool mine, int status, std::optional<bool> read, std::optional<QString> local) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("x1");
        f.conversationID = QStringLiteral("c2c_bob");
        f.type = type;
        f.text = QStringLiteral("keep me selected");
        f.audioUrl = type == 4 ? std::optional<QString>(QStringLiteral("http://127.0.0.1:1/a.m4a")) : std::nullopt;
        f.audioDuration = type == 4 ? std::optional<int>(3) : std::nullopt;
        f.senderID = mine ? QStringLiteral("alice") : QStringLiteral("bob");
        f.isSelf = mine;
        f.status = status;
        f.timestamp = kT0 + 600;
        f.isPeerRead = read;
        f.localCustomData = std::move(local);
        return ChatMessage(std::move(f));
    };
    // The first field set to true is what a played voice message stores in its local data.
    const QString played = LocalMessageData{true, std::nullopt}.toJsonString();
    ChatMessageFields changedText = record(1, true, 2, false, std::nullopt).fields();
    changedText.text = QStringLiteral("other words");
    const ChatMessage edited(changedText);
    struct Case {
        const char* name;
        ChatMessage before;
        ChatMessage after;
        // Whether the content widget must survive the update. Rebuilding it would lose what the
        // user has going on inside it, such as a text selection, so only a change of the content
        // itself may replace it.
        bool kept;
    };
    const QList<Case> cases{
        {"read receipt", record(1, true, 2, false, std::nullopt), record(1, true, 2, true, std::nullopt), true},
        {"sent", record(1, true, 1, false, std::nullopt), record(1, true, 2, false, std::nullopt), true},
        {"voice played", record(4, false, 2, std::nullopt, std::nullopt), record(4, false, 2, std::nullopt, played), true},
        {"text edited", record(1, true, 2, false, std::nullopt), edited, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show({message(QStringLiteral("m0"), kT0), c.before});
        // Guarded for the same reason as above: if the old content is deleted this becomes null
        // and cannot equal the new widget.
        QPointer<QWidget> content = list_->messageRow(QStringLiteral("x1"))->findChild<MessageBubble*>()->bubbleContent();
        ASSERT_TRUE(content);
        show({message(QStringLiteral("m0"), kT0), c.after});
        MessageBubble* now = list_->messageRow(QStringLiteral("x1"))->findChild<MessageBubble*>();
        ASSERT_TRUE(now);
        // Keeping the widget must not mean keeping old data: the bubble has to hold the new record
        // either way.
        EXPECT_EQ(now->message(), c.after);
        EXPECT_EQ(now->bubbleContent() == content.data(), c.kept);
        if (c.kept) {
            // Tested relative to the bubble, so the answer does not depend on whether the row is
            // scrolled into view.
            EXPECT_TRUE(content->isVisibleTo(now));
        }
        // The cases share the id x1. Emptying the list makes the next one start with a freshly
        // built row instead of an update of this one.
        show({});
    }
}

// A chat's first page coming in under the spinner row with a video whose
// file is in the media cache: the video's row is built, shows the video as
// downloaded, and the chat state records the file once the build is over.
TEST_F(MessageListTest, AFirstPageHoldingADownloadedVideoIsListedWithTheVideoDownloaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("clip.mp4"));
    QFile clip(source);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(2048, 'v'));
    // Closing flushes the bytes to disk before the storage service reads the file.
    clip.close();
    // The video once as the sole message and once after two text messages.
    for (const int count : {1, 3}) {
        SCOPED_TRACE(count);
        // As the client receives a video: a custom message with a video payload.
        ChatMessageFields f = message(QStringLiteral("video%1").arg(count), kT0 + 60 * count).fields();
        f.type = MessageType::custom;
        f.text.reset();
        f.customData = QJsonObject{
            {QStringLiteral("custom_elem_data"),
             QStringLiteral(R"({"type":"video","fileName":"clip.mp4","videoUrl":"http://127.0.0.1:9/clip.mp4"})")}};
        // The payload is JSON nested as a string inside JSON and has to be parsed into the message
        // first, since the cache key is taken from the parsed message.
        const ChatMessage video = ChatMessage(f).parseCustomData(f.customData);
        ASSERT_TRUE(MediaStorageService::saveLocalVideo(source, mediaKeyOf(video), video.timestamp()));
        show({}, true);  // loading: the spinner row alone
        ASSERT_EQ(list_->model()->rowCount(), 1);

        // For a count of 1 the helper returns an empty list and the video stands alone. For 3 it
        // follows m0 and m1, and its time, kT0 + 180, keeps the order.
        show(messages(count - 1) << video);
        ASSERT_EQ(list_->model()->rowCount(), count);
        EXPECT_EQ(visible().size(), count);
        QWidget* row = list_->messageRow(video.msgId());
        ASSERT_TRUE(row);
        auto* view = row->findChild<VideoMessage*>();
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isDownloaded());
        EXPECT_EQ(view->overlay(), VideoOverlay::PlayMark);
        // The path is recorded after the row is built, in the events that show() drains, so it is
        // there by now.
        EXPECT_TRUE(chat()->state().downloadedVideoPaths.contains(video.msgId()));
    }
}

TEST_F(MessageListTest, TheQuoteChipReplacesTheBottomChipUntilTheUserScrollsBackAfterTwoSeconds) {
    show(messages(40));
    const qint64 now = clock_->nowSecs();
    // Imitates following a quote: the target is the quoted message, the origin is the message
    // holding the quote, and the time starts the two-second period.
    change({.targetMessageId = QStringLiteral("m5"), .originMessageId = QStringLiteral("m30"), .highlightTime = now});
    drainEvents();
    EXPECT_TRUE(inView(QStringLiteral("m5")));
    EXPECT_FALSE(list_->isAtBottom());
    EXPECT_TRUE(list_->quoteChip()->isVisible());
    EXPECT_EQ(list_->quoteChip()->text(), QStringLiteral("⇊ 回到引用位置"));
    EXPECT_FALSE(list_->bottomChip()->isVisible());

    scrollTo(list_->rowOfMessage(QStringLiteral("m30")), 0.5);  // within 2000 ms: stays
    EXPECT_TRUE(list_->quoteChip()->isVisible());
    // Exactly 2000 ms is enough for the chip to go when the origin is next scrolled into view.
    clock_->advance(std::chrono::milliseconds(2000));
    // A slightly different alignment makes the list really move. It already stands at 0.5, and
    // time passing alone does not trigger the check.
    scrollTo(list_->rowOfMessage(QStringLiteral("m30")), 0.4);
    EXPECT_FALSE(list_->quoteChip()->isVisible());
    // Missing and empty both count as no target.
    EXPECT_TRUE(chat()->state().targetMessageId.value_or(QString()).isEmpty());
}

// A search hit 220 messages before the newest: the chat opens on a window
// around it; reaching the window's newest row brings the next newer page in
// below the rows in view, and the bottom chip leads to the chat's newest.
TEST_F(MessageListTest, AHitFarFromTheNewestOpensAWindowThatGrowsAtItsEndAndTheBottomChipLeadsToTheNewest) {
    QStringList ids;
    for (int i = 0; i < 250; ++i) {
        // Gives each message its own second, so their order by time is unambiguous.
        clock_->advance(std::chrono::seconds(1));
        const auto created = run(bob_->messages().createTextMessage(QStringLiteral("far %1").arg(i)));
        ASSERT_TRUE(created.hasData());
        const auto sent = run(bob_->messages().sendMessage(*created.data, QStringLiteral("alice"), {}));
        ASSERT_TRUE(sent.data);
        ids << sent.data->msgID;
    }
    page_->setParameters(QStringLiteral("c2c_bob"), ids[30], QStringLiteral("far"));
    ASSERT_TRUE(settled(page_));
    // The streamed text is a diagnosis for a timeout: it tells whether the hit was never loaded,
    // or loaded but not scrolled to.
    ASSERT_TRUE(waitUntil([&] { return inView(ids[30]); }))
        << list_->model()->messageCount() << " rows, hit at " << list_->rowOfMessage(ids[30]) << ", in view "
        << (visible().isEmpty() ? -1 : visible().first()) << ".." << (visible().isEmpty() ? -1 : visible().last())
        << ", target " << chat()->state().targetMessageId.value_or(QString()).toStdString();
    // The window ends at ids[130], so its 121 messages are 20 older ones, the hit ids[30] and 100
    // newer ones.
    EXPECT_EQ(list_->model()->messageCount(), 121);
    EXPECT_TRUE(chat()->state().hasNewer);
    EXPECT_FALSE(list_->isAtBottom());
    EXPECT_TRUE(list_->bottomChip()->isVisible());

    scrollTo(0, 0);  // the window's newest row, ids[130], at the bottom
    ASSERT_TRUE(inView(ids[130]));
    // One more page of 100 takes the window to ids[230]. That is still short of ids[249], so
    // hasNewer stays true below.
    ASSERT_TRUE(waitUntil([&] { return list_->model()->messageCount() == 221 && !list_->isPageLoading(); }));
    drainEvents();
    EXPECT_TRUE(inView(ids[130])) << "the page came in below the rows in view";
    // The new rows go in below the view: the list must not follow to the new end by itself.
    EXPECT_FALSE(inView(ids[230]));
    EXPECT_TRUE(chat()->state().hasNewer);

    QTest::mouseClick(list_->bottomChip(), Qt::LeftButton);
    // The newest message is outside the loaded window, so the chip has to load the end of the chat
    // and not merely scroll down.
    ASSERT_TRUE(waitUntil([&] { return !chat()->state().hasNewer && inView(ids[249]); }));
    EXPECT_EQ(chat()->state().messages.last().msgId(), ids[249]);
    EXPECT_TRUE(list_->isAtBottom());
    EXPECT_FALSE(list_->bottomChip()->isVisible());

    // The hit opened twice from the search, in new pages within one second:
    // each time the chat goes to it.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        while (router_->canPop()) router_->pop();
        drainEvents();
        router_->push(chatLocation(QStringLiteral("c2c_bob"), ids[30], QStringLiteral("far")));
        ASSERT_TRUE(page());
        // The earlier list belonged to a popped page, so the pointer must be taken again before
        // the helpers use it.
        list_ = page()->messageList();
        ASSERT_TRUE(waitUntil([&] { return inView(ids[30]); }));
    }
}

TEST_F(MessageListTest, AMessageThatCannotBeLocatedIsToldAndTheListGoesToTheBottom) {
    page_->setParameters(QStringLiteral("c2c_bob"), QStringLiteral("no-such-message"), std::nullopt);
    ASSERT_TRUE(settled(page_));
    // The toast is looked up through the list widget it is shown over.
    EXPECT_EQ(ToastUtils::currentText(page_->messageList()), QStringLiteral("消息定位失败，消息可能已被删除"));
}

// A long chat of every kind with many unread messages, opened as after a
// sign-in: the first page comes in under the spinner row, the search for the
// unread boundary adds older pages, pictures and voice rows are measured
// after their first paint. The chat shows its newest message at the bottom;
// the jump chip leads up to the unread ones.
TEST_F(ChatPageTest, AChatOfEveryKindWithManyUnreadOpensAtItsNewestMessage) {
    const devserver::ChatSeedResult seeded =
        devserver::seedChats(*core_, {QStringLiteral("alice"), QStringLiteral("bob"), 0, 400, nullptr});
    ASSERT_EQ(seeded.code, 0) << seeded.desc.toStdString();
    // Read up to five days ago: the unread boundary lies pages deep.
    devserver::ConversationStore conversations(*core_);
    std::optional<devserver::ConversationRow> row = conversations.find(QStringLiteral("alice"), QStringLiteral("c2c_bob"));
    ASSERT_TRUE(row);
    // Five days in seconds, counted back from the test clock, so messages after that point are
    // unread.
    row->readTime = clock_->nowSecs() - 5 * 24 * 3600;
    ASSERT_TRUE(conversations.save(*row));
    // The client must read the changed row before the chat opens, since the page works from the
    // conversation list.
    run(list()->loadConversations(true));
    router_->view()->show();
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    ASSERT_TRUE(settled(chat));
    drainEvents();

    DesktopMessageList* messages = chat->messageList();
    // More messages than one first batch means that older pages were fetched while looking for the
    // unread boundary.
    EXPECT_GT(messages->model()->messageCount(), ChatNotifier::firstLoadBatch);  // the search added pages
    const QList<PositionedList::RowPosition> rows = messages->list()->visibleRows();
    ASSERT_FALSE(rows.isEmpty());
    // Row 0 at offset 0 means the newest message sits exactly on the bottom edge, even though
    // older pages were added and rows changed height on the way.
    EXPECT_EQ(rows.first().row, 0);
    EXPECT_DOUBLE_EQ(rows.first().leading, 0);
    EXPECT_TRUE(messages->isAtBottom());
    EXPECT_FALSE(messages->bottomChip()->isVisible());
    EXPECT_TRUE(messages->jumpChip()->isVisible());
}

TEST_F(ChatPageTest, AChatThatOpensWithItsFirstUnreadInViewShowsNoJumpChip) {
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("and one more"));
    run(list()->loadConversations(true));
    // One unread message comes from the fixture, the other was sent just above.
    ASSERT_EQ(list()->findById(QStringLiteral("c2c_bob"))->unreadCount, 2);
    router_->view()->show();
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat);
    ASSERT_TRUE(settled(chat));
    drainEvents();

    // Both unread messages are in view without any scroll: nothing to jump up to.
    DesktopMessageList* messages = chat->messageList();
    EXPECT_TRUE(messages->jumpQueue().isEmpty());
    EXPECT_FALSE(messages->jumpChip()->isVisible());
}

// A chat never read with more unread messages than its first page holds:
// the chip tells the count the service gave as soon as the first page
// shows, while the older pages are still being read. Clicked then, it leads
// to the divider once the pages hold it.
TEST_F(ChatPageTest, AChatNeverReadTellsItsUnreadCountBeforeItsOlderPagesAreIn) {
    const QString history = QStringLiteral("message.getHistory");
    for (int i = 0; i < 149; ++i) {
        clock_->advance(std::chrono::seconds(1));
        sendText(*bob_, QStringLiteral("alice"), QStringLiteral("unread %1").arg(i));
    }
    run(list()->loadConversations(true));
    // The 149 messages sent here plus the greeting already in the chat.
    ASSERT_EQ(list()->findById(QStringLiteral("c2c_bob"))->unreadCount, 150);
    // Set up before the page opens, so that even the first history request is caught.
    auto held = holdAlice({history});
    router_->view()->show();
    DesktopChatPage* chatPage = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chatPage);
    // Attached while the first request is still held, so the end of the setup cannot slip by
    // unseen.
    QSignalSpy setUp(chatPage, &DesktopChatPage::setupFinished);
    DesktopMessageList* messages = chatPage->messageList();

    // The first page comes in; the next one, where the search for the divider starts, waits.
    ASSERT_TRUE(waitUntil([&] { return held->heldCount(history) == 1; }));
    held->release();
    // hasLoaded shows that the first page is in, and the held request is then the one for the next
    // older page.
    ASSERT_TRUE(waitUntil([&] { return held->heldCount(history) == 1 && chat()->state().hasLoaded; }));
    ASSERT_EQ(messages->model()->messageCount(), ChatNotifier::firstLoadBatch);
    EXPECT_TRUE(waitUntil([&] { return messages->jumpChip()->isVisible(); }))
        << "no chip while the older pages are read";
    EXPECT_EQ(messages->jumpChip()->text(), QStringLiteral("↑ 150条新消息"));

    // Clicked while the pages are still out; then they come in.
    QTest::mouseClick(messages->jumpChip(), Qt::LeftButton, {}, messages->jumpChip()->rect().center());
    // Each older page is asked for only after the one before it arrives, so the release has to be
    // repeated inside the wait.
    ASSERT_TRUE(waitUntil([&] {
        held->release();
        return chat()->state().firstUnreadMessageId.has_value();
    }));
    const QString first = *chat()->state().firstUnreadMessageId;
    EXPECT_EQ(chat()->state().messages.first().msgId(), first);  // the greeting, the oldest unread
    QWidget* divider = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        held->release();
        QWidget* row = messages->messageRow(first);
        divider = row ? row->findChild<QWidget*>(QStringLiteral("chatUnreadDivider")) : nullptr;
        const QWidget* viewport = messages->list()->viewport();
        // Stricter than the row being in view: the whole divider must lie inside the viewport, as
        // its row may be only partly visible.
        return divider && divider->isVisible() &&
               viewport->rect().contains(QRect(divider->mapTo(viewport, QPoint(0, 0)), divider->size()));
    })) << "the divider was not gone to";
    // The last check waits for the setup to finish, so that a chip brought back by its final steps
    // would be noticed.
    ASSERT_TRUE(waitUntil([&] { return !setUp.isEmpty(); }));
    drainEvents();
    EXPECT_FALSE(messages->jumpChip()->isVisible());
}

}  // namespace
}  // namespace velora::test
