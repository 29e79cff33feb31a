/*
 * Drives the conversation list notifier against the test chat core and checks its rows, unread
 * total, paging cursor and the counts sent to the badge. Bob's messages or drafts create
 * conversations in the core, and listener events, direct calls or full loads bring them into the
 * list. Faults switched by a flag stand for an SDK that refuses, and operation logs show which
 * requests were made. Tasks are started, run to their end or polled, and events are drained where
 * a late effect could still arrive.
 */
#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_listener/im_listener_manager.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/conversation/presentation/providers/webview_pip_manager.h"
#include "shared/services/shell_neighbours.h"
#include "im/im_managers/conversation_manager.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QSignalSpy>

#include <chrono>
#include <functional>

namespace velora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
class ConversationListTest : public ConversationFixture {
protected:
    // `count` users, each in a conversation with alice that a draft brought into her list.
    void seedDraftedConversations(int count) {
        devserver::UserStore users(*core_);
        // Ids run from peer0 to peer(count - 1), so each user gets a conversation of its own. A
        // failing ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        for (int i = 0; i < count; ++i) {
            const QString peer = QStringLiteral("peer%1").arg(i);
            ASSERT_TRUE(users.upsert({peer, peer, QString(), {}, 0, {}}));
            ASSERT_TRUE(
                run(ConversationManager::setConversationDraft(QStringLiteral("c2c_") + peer, QStringLiteral("d"))).ok);
        }
    }
};

const QString kBob = QStringLiteral("c2c_bob");
const QString kNotices = QStringLiteral("system_notifications");
// The inner data is itself JSON held in a string, hence the escaped quotes inside the outer
// object.
const QString callRecord = QStringLiteral(
    R"({"data":"{\"call_type\":1,\"data\":{\"cmd\":\"audioCall\"}}","inviter":"alice","actionType":2,"groupID":""})");

TEST_F(ConversationListTest, NewConversationEventStoresTheTotalOnlyAChangeAlsoSetsTheBadge) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("one"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("two"));
    IMListenerManager* im = container_->read(iMListenerManagerProvider);

    // Both messages are already in the core, so this one event carries an unread count of 2. The
    // total takes it, but the badge log stays empty, which makes the 3 sent by the change below
    // its sole entry.
    im->onNewConversation({sdkConversation(kBob)});
    drainEvents();
    EXPECT_EQ(list()->state().totalUnreadCount, 2);
    EXPECT_TRUE(badge().isEmpty());

    sendText(*bob, QStringLiteral("alice"), QStringLiteral("three"));
    im->onConversationChanged({sdkConversation(kBob)});
    drainEvents();
    EXPECT_EQ(list()->state().totalUnreadCount, 3);
    EXPECT_EQ(badge(), QList<qint64>{3});
}

TEST_F(ConversationListTest, ShellSeesTheTotalAndSignOutClosesTheFloatingNotice) {
    QObject tab;
    QList<int> shown;
    // The watch returns the total at the time of the call, 0 for an empty list, and reports later
    // totals through the callback.
    EXPECT_EQ(ShellNeighbours::current().watchConversationUnread(*container_, &tab, [&](int n) { shown << n; }), 0);
    // Nothing was loaded from the SDK, so the 4 unread of the notices row are the whole total.
    list()->setSystemNotificationConversation(std::nullopt, std::nullopt, 4);
    EXPECT_EQ(shown.last(), 4);

    // The hook is checked by its effect: the spy must exist before the call, or the one signal
    // would be missed.
    QSignalSpy closed(&WebViewPipManager::instance(), &WebViewPipManager::changed);
    AuthSessionHooks::registered().closeFloatingNotice();
    EXPECT_EQ(closed.count(), 1);
}

// The later of two overlapping full loads wins; the earlier one's answer
// changes nothing and sets no badge.
TEST_F(ConversationListTest, OverlappingFullLoadsApplyTheNewestOnly) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hello"));
    // Both loads are started before either is run to its end, so they overlap. Bob's single
    // message gives one row and a single badge entry of 1.
    auto earlier = list()->loadConversations(true);
    auto later = list()->loadConversations(true);
    run(std::move(earlier));
    run(std::move(later));
    EXPECT_EQ(listedIds(), QStringList{kBob});
    EXPECT_FALSE(list()->state().isLoading);
    EXPECT_EQ(badge(), QList<qint64>{1});
}

TEST_F(ConversationListTest, SelfConversationKeepsItsLastMessage) {
    const QString self = QStringLiteral("c2c_alice");
    sendText(*alice_, QStringLiteral("alice"), QStringLiteral("note to self"));
    const SdkConversation withText = sdkConversation(self);
    list()->addConversations({withText});
    const auto before = list()->findById(self);
    // Without a message and a time here, the equality checks below would also pass on two empty
    // values.
    ASSERT_TRUE(before && before->lastMessage && before->lastMessageTime);

    // An update without any last message.
    SdkConversation bare = withText;
    // The rest of the update stays as the SDK reported it, so only the absent message can make a
    // difference.
    bare.lastMessage.reset();
    list()->addConversations({bare});
    EXPECT_EQ(list()->findById(self)->lastMessage, before->lastMessage);
    EXPECT_EQ(list()->findById(self)->lastMessageTime, before->lastMessageTime);

    // A call record: hidden, its unread cleared here and in the SDK.
    clock_->advance(seconds(60));
    // The clock has moved on a minute, so a row that wrongly took over the call record would also
    // show a later time.
    sendCustom(*alice_, QStringLiteral("alice"), callRecord);
    SdkConversation call = sdkConversation(self);
    // Set by hand so that there is something to clear: the row must go from 3 to 0.
    call.unreadCount = 3;
    // Recording starts before the update is added, and the log is then polled, since the request
    // to the SDK may follow after addConversations has returned.
    const auto ops = recordOps({QStringLiteral("conversation.cleanUnread")});
    list()->addConversations({call});
    ASSERT_TRUE(waitUntil([&] { return !ops->isEmpty(); }));
    const auto after = list()->findById(self);
    EXPECT_EQ(after->lastMessage, before->lastMessage);
    EXPECT_EQ(after->lastMessageTime, before->lastMessageTime);
    EXPECT_EQ(after->unreadCount, 0);
}

// The notices row, which the SDK never lists, stays through every forced
// reload (one at each reconnect), and so does its unread count in the total.
TEST_F(ConversationListTest, NoticesRowSortsAtItsTimeAndStaysThroughEveryFullLoad) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hello"));
    const qint64 noticeMs = clock_->nowMs() - 60'000;  // a minute before bob's message
    // One unread here and one from bob make the total of 2 that each reload must arrive at.
    list()->setSystemNotificationConversation(noticeMs, QStringLiteral("维护通知"), 1);
    EXPECT_EQ(list()->findById(kNotices)->lastMessageTime, QDateTime::fromMSecsSinceEpoch(noticeMs));

    // Repeated because a fault may show only on a later reload: a total of 1 would mean the
    // notices count was dropped, 3 that it was added twice.
    for (int reload = 1; reload <= 3; ++reload) {
        SCOPED_TRACE(reload);
        run(list()->loadConversations(true));
        EXPECT_EQ(listedIds(), (QStringList{kBob, kNotices}));
        EXPECT_EQ(list()->state().totalUnreadCount, 2);
        EXPECT_EQ(badge().last(), 2);
    }
}

// A full load the SDK does not answer leaves the list as it was: on the
// first load the private rows, with nothing to page on from; later every row
// held, the cursor and the badge.
TEST_F(ConversationListTest, FailedFullLoadKeepsEveryRowHeld) {
    // Neither time nor text is given, so the row falls back to the default title checked below.
    list()->setSystemNotificationConversation(std::nullopt, std::nullopt, 0);
    // The fault reads this flag by reference at each request, so flipping it turns refusals on and
    // off without installing the fault again.
    bool refuse = true;
    failOp(*core_, QStringLiteral("conversation.getList"), SDK_ERR_FAILED, QStringLiteral("down"),
           [&refuse](const QJsonObject&) { return refuse; });
    run(list()->loadConversations(true));
    EXPECT_EQ(listedIds(), QStringList{kNotices});
    EXPECT_EQ(list()->state().conversations.first().lastMessage->title, QStringLiteral("您有新的系统通知"));
    EXPECT_FALSE(list()->state().hasMore);
    // A refused first load still counts as initialised and ends the loading state.
    EXPECT_TRUE(list()->state().isInit);
    EXPECT_FALSE(list()->state().isLoading);

    ASSERT_NO_FATAL_FAILURE(seedDraftedConversations(150));
    refuse = false;
    run(list()->loadConversations(true));
    const QStringList held = listedIds();
    // 150 drafted peers and the notices row. The failed load below must leave exactly these, in
    // the same order.
    ASSERT_EQ(held.size(), 151);
    const std::optional<QString> cursor = list()->state().nextSeq;

    refuse = true;
    run(list()->loadConversations(true));
    EXPECT_EQ(listedIds(), held);
    EXPECT_EQ(list()->state().nextSeq, cursor);
    EXPECT_FALSE(list()->state().isLoading);
    EXPECT_EQ(badge().last(), list()->state().totalUnreadCount);
}

// The listed ids in the order of the ids.
QStringList sortedIds(const QList<Conversation>& list) {
    QStringList ids;
    for (const Conversation& c : list) ids << c.conversationID;
    ids.sort();
    return ids;
}

TEST_F(ConversationListTest, PagingFetchesOnePageAtATimeAnEmptyPageKeepsTheCursorAReloadKeepsLaterPages) {
    ASSERT_NO_FATAL_FAILURE(seedDraftedConversations(250));
    // The full load brings the first page and one further page.
    run(list()->loadConversations(true));
    const QStringList ids = listedIds();
    EXPECT_EQ(ids.size(), 200);
    // The set drops duplicates, so a size of 200 shows that the two pages share no row. With 250
    // peers, 50 are still to come, hence hasMore.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 200);
    ASSERT_TRUE(list()->state().hasMore);
    ASSERT_TRUE(list()->state().nextSeq.has_value());
    const QString cursor = *list()->state().nextSeq;

    bool refuse = true;
    failOp(*core_, QStringLiteral("conversation.getList"), SDK_ERR_FAILED, QStringLiteral("down"),
           [&refuse](const QJsonObject&) { return refuse; });
    // Refused requests are logged as well, so the log counts attempts and not successes.
    const auto fetches = recordOps({QStringLiteral("conversation.getList")});
    // Both calls are made before either is run to its end; the second adds no request of its own,
    // so the log holds one.
    auto first = list()->loadMoreConversations();
    auto second = list()->loadMoreConversations();
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(fetches->size(), 1);
    // The refused page stops paging, but the cursor and the 200 rows stay, so nothing already
    // fetched is lost.
    EXPECT_FALSE(list()->state().hasMore);
    EXPECT_FALSE(list()->state().isLoadingMore);
    EXPECT_EQ(list()->state().nextSeq, cursor);
    EXPECT_EQ(list()->state().conversations.size(), 200);

    // Paged on to the end, then a forced reload (a reconnect's): it reads the
    // first two pages again and keeps the rows of the third.
    refuse = false;
    // The forced load makes paging possible again after the refusal; the next page then brings the
    // last 50, and 200 + 50 = 250.
    run(list()->loadConversations(true));
    run(list()->loadMoreConversations());
    ASSERT_EQ(list()->state().conversations.size(), 250);
    ASSERT_FALSE(list()->state().hasMore);
    // Sorted by id because the check is about which rows are held, not about their order after the
    // reload.
    const QStringList everything = sortedIds(list()->state().conversations);
    run(list()->loadConversations(true));
    EXPECT_EQ(sortedIds(list()->state().conversations), everything);
}

TEST_F(ConversationListTest, EnsureWithAnEmptyIdAsksNothing) {
    // Drafts are watched too, because ensuring an unknown conversation sets them; an empty id must
    // give false before any of these requests.
    const auto ops = recordOps({QStringLiteral("conversation.getList"), QStringLiteral("conversation.get"),
                                QStringLiteral("conversation.setDraft")});
    EXPECT_FALSE(run(list()->ensureConversationExists(QString())));
    drainEvents();
    EXPECT_TRUE(ops->isEmpty());
}

TEST_F(ConversationListTest, EnsureListsAnUnknownConversationThroughADraftAfterHalfASecond) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hello"));
    const QString carol = QStringLiteral("c2c_carol");
    const auto ops = recordOps({QStringLiteral("conversation.get"), QStringLiteral("conversation.setDraft")});

    auto ensuring = list()->ensureConversationExists(carol);
    // Not found, draft " " (read again), draft "" (read again): then the wait.
    ASSERT_TRUE(waitUntil([&] { return ops->count(QStringLiteral("conversation.get")) == 3; }));
    // Lets the work after the last read settle, so that only the wait on the test clock is left.
    drainEvents();
    EXPECT_EQ(ops->count(QStringLiteral("conversation.setDraft")), 2);
    // One millisecond short of the half second, the task must still be pending; the next one makes
    // 500 and lets it finish.
    clock_->advance(milliseconds(499));
    drainEvents();
    EXPECT_FALSE(ensuring.isReady());

    clock_->advance(milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return ensuring.isReady(); }));
    EXPECT_TRUE(run(std::move(ensuring)));
    // Listed without any time, above every timed row; the draft is gone.
    EXPECT_EQ(listedIds(), (QStringList{carol, kBob}));
    const auto row = list()->findById(carol);
    EXPECT_FALSE(row->hasDraft());
    EXPECT_FALSE(row->lastMessageTime.has_value());
}

// Refusals leave the list, its counts and the badge as they were.
TEST_F(ConversationListTest, RefusedOperationsChangeNothing) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("one"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("two"));
    list()->setSystemNotificationConversation(clock_->nowMs(), QStringLiteral("通知"), 1);
    run(list()->loadConversations(true));
    // Two unread from bob and one from the notices row.
    ASSERT_EQ(list()->state().totalUnreadCount, 3);
    bool refuse = true;
    const auto whileRefusing = [&refuse](const QJsonObject&) { return refuse; };
    failOp(*core_, QStringLiteral("message.setC2CReceiveOpt"), SDK_ERR_FAILED, QStringLiteral("no"), whileRefusing);
    failOp(*core_, QStringLiteral("conversation.cleanUnread"), SDK_ERR_FAILED, QStringLiteral("no"), whileRefusing);

    // Each case holds a function that makes the task, not the task itself, so the operation starts
    // inside the loop, after the state before it has been copied.
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>()> act;
    };
    const QList<Case> cases{
        {"mute the notices row", [&] { return list()->toggleMute(kNotices, false); }},
        {"mute refused by the SDK", [&] { return list()->toggleMute(kBob, false); }},
        {"mark all read refused by the SDK", [&] { return list()->markAllAsRead(); }},
    };
    for (const Case& c : cases) {
        const ConversationState before = list()->state();
        // A copy is needed: badge() returns a reference to the live log, which would always equal
        // itself.
        const QList<qint64> badgeBefore = badge();
        EXPECT_FALSE(run(c.act())) << c.name;
        // A late change to the list or the badge would arrive here, before the comparisons.
        drainEvents();
        EXPECT_EQ(list()->state().conversations, before.conversations) << c.name;
        EXPECT_EQ(list()->state().totalUnreadCount, 3) << c.name;
        EXPECT_EQ(badge(), badgeBefore) << c.name;
    }

    // Taken: bob's row is muted and leaves the total, which reaches the badge.
    refuse = false;
    // Passing false mutes the row. Bob's 2 unread leave the total, 3 - 2 = 1, and the notices
    // row's one remains.
    EXPECT_TRUE(run(list()->toggleMute(kBob, false)));
    drainEvents();
    EXPECT_TRUE(list()->findById(kBob)->isMuted);
    EXPECT_EQ(list()->findById(kBob)->recvOpt, SDK_RECEIVE_NOT_NOTIFY_MESSAGE);
    EXPECT_EQ(list()->state().totalUnreadCount, 1);
    EXPECT_EQ(badge().last(), 1);
}

}  // namespace
}  // namespace velora::test
