/*
 * Drives ChatNotifier through its jumps to a single message: a search hit, a quoted message, a
 * pinned message and the unread divider. A peer sends numbered texts through the test harness and
 * alice's notifier then loads pages of them, so the expected lists follow from the sending order
 * and the page sizes. Jumps by quote or pin may return before the history they need has loaded, so
 * the tests wait on isLoadingTargetMessage before they read targetMessageId or
 * pinnedMessageNotFound. Highlights run on the test clock and end when a test advances it.
 */
#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const QString kBob = QStringLiteral("c2c_bob");
const QString kHistory = QStringLiteral("message.getHistory");

class ChatLocateTest : public ChatFixture {
protected:
    // Bob's texts to alice, one a second; their ids.
    QStringList fromBob(int count) {
        // ids[0] is the oldest. The clock moves before each send, so no two messages share a
        // second and their order is fixed. A failed send still appends an entry, an empty id,
        // which keeps index i matched to the text "b" + i.
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            clock_->advance(seconds(1));
            const auto created = run(bob_->messages().createTextMessage(QStringLiteral("b") + QString::number(i)));
            const auto sent = run(bob_->messages().sendMessage(*created.data, QStringLiteral("alice"), {}));
            EXPECT_EQ(sent.code, 0);
            ids << sent.data.value_or(SdkMessage{}).msgID;
        }
        return ids;
    }
    QString current() { return container_->read(currentChatConversationProvider)->currentId(); }
};

// ---------------------------------------------------------------- search locate

TEST_F(ChatLocateTest, SearchLocateBuildsTheWindowAroundTheHit) {
    const QStringList ids = fromBob(30);
    ChatNotifier* c = chat();
    // Set before the search, so the window has to leave out a message that history still returns.
    c->setState(c->state().copyWith({.locallyDeletedMessageIds = QSet<QString>{ids[12]}}));

    // An unknown id has to leave the chat as if it had not been opened: hasLoaded stays false, so
    // the jump below starts from a clean state.
    EXPECT_FALSE(run(c->searchAndLocateMessage(QStringLiteral("nope"), kBob, QStringLiteral("b"))));
    EXPECT_FALSE(c->state().isLoading);
    EXPECT_FALSE(c->state().hasLoaded);

    ASSERT_TRUE(run(c->searchAndLocateMessage(ids[25], kBob, QStringLiteral("b2"))));
    // The window reaches 20 messages back from the hit: 25 - 20 = 5, so it runs from ids[5] to
    // ids[29]. Without the deleted ids[12] that makes 24 messages. The four messages after the hit
    // end the chat, hence hasNewer is false.
    QStringList window = ids.mid(5);
    window.removeOne(ids[12]);
    EXPECT_EQ(idsOf(c->state().messages), window);
    EXPECT_EQ(c->state().targetMessageId, ids[25]);
    EXPECT_EQ(c->state().searchKeyword, QStringLiteral("b2"));
    EXPECT_FALSE(c->state().hasNewer);
    EXPECT_TRUE(c->state().hasLoaded);
    EXPECT_FALSE(c->state().isLoading);
    EXPECT_EQ(current(), kBob);
    EXPECT_TRUE(c->state().highlightTime);
    // Running out the time removes the highlight alone; the target stays set.
    clock_->advance(ChatNotifier::locateHighlight);
    EXPECT_FALSE(c->state().highlightTime);
    EXPECT_EQ(c->state().targetMessageId, ids[25]);

    // The five older local messages make a short page: nothing older remains.
    run(c->loadMoreMessagesForSearch());
    // ids[0] to ids[4] join the window, and the deleted ids[12] stays hidden across the paging
    // too: 29 of 30.
    QStringList all = ids;
    all.removeOne(ids[12]);
    EXPECT_EQ(idsOf(c->state().messages), all);
    EXPECT_FALSE(c->state().hasMore);
    EXPECT_FALSE(c->state().isLoadingMore);
}

TEST_F(ChatLocateTest, AHitFarFromTheNewestOpensAWindowThatGrowsByNewerPages) {
    const QStringList ids = fromBob(250);
    ChatNotifier* c = chat();
    ASSERT_TRUE(run(c->searchAndLocateMessage(ids[30], kBob, QStringLiteral("b30"))));
    // 20 older, the hit, 100 newer: not the 219 up to the newest.
    EXPECT_EQ(idsOf(c->state().messages), ids.mid(10, 121));
    EXPECT_TRUE(c->state().hasNewer);

    // An arrival has no place in it: the newer pages bring it.
    const auto created = run(bob_->messages().createTextMessage(QStringLiteral("late")));
    const auto late = run(bob_->messages().sendMessage(*created.data, QStringLiteral("alice"), {}));
    ASSERT_TRUE(late.data);
    // Appending here would put the new text right after ids[130] and hide the gap up to ids[249],
    // so addMessage refuses while hasNewer is set.
    EXPECT_FALSE(c->addMessage(*late.data));
    EXPECT_EQ(c->state().messages.size(), 121);

    run(c->loadNewerMessagesForSearch());
    // One newer page holds 100 messages: the window grows from 121 to 221 and now ends at
    // ids[230].
    EXPECT_EQ(idsOf(c->state().messages), ids.mid(10, 221));
    EXPECT_TRUE(c->state().hasNewer);
    run(c->loadNewerMessagesForSearch());
    // The second page brings the 19 remaining texts and the late one. Those 20 are fewer than a
    // full page, which is what clears hasNewer.
    EXPECT_EQ(idsOf(c->state().messages), ids.mid(10) + QStringList{late.data->msgID});
    EXPECT_FALSE(c->state().hasNewer);
    EXPECT_EQ(c->state().targetMessageId, ids[30]);

    // A send from another window's open leaves it for the newest messages.
    ASSERT_TRUE(run(c->searchAndLocateMessage(ids[30], kBob, QStringLiteral("b30"))));
    ASSERT_TRUE(c->state().hasNewer);
    ASSERT_TRUE(run(c->sendTextMessage(QStringLiteral("from the window"))));
    // The finished send does not mean that the list has been replaced, so the test waits until the
    // window is gone and the loading is over.
    ASSERT_TRUE(waitUntil([&] { return !c->state().hasNewer && !c->state().isLoading; }));
    EXPECT_EQ(c->state().messages.last().text(), QStringLiteral("from the window"));
    // The late text directly before the sent one shows that the newest messages were loaded, not
    // that the sent one was stuck onto the old window.
    EXPECT_EQ(c->state().messages[c->state().messages.size() - 2].msgId(), late.data->msgID);

    // So does a forward into the chat.
    ASSERT_TRUE(run(c->searchAndLocateMessage(ids[30], kBob, QStringLiteral("b30"))));
    ASSERT_TRUE(c->state().hasNewer);
    ASSERT_TRUE(run(c->forwardSingleMessageToConversation(ids[30], kBob)));
    ASSERT_TRUE(waitUntil([&] { return !c->state().hasNewer && !c->state().isLoading; }));
    EXPECT_EQ(c->state().messages.last().text(), QStringLiteral("b30"));
}

TEST_F(ChatLocateTest, SearchLocateNeverShowsASelfCallRecord) {
    // Alice sends the record to herself. Its outer "data" is a string that holds JSON of its own,
    // hence the escaped quotes.
    sendCustom(*alice_, QStringLiteral("alice"),
               QStringLiteral(R"({"data":"{\"call_type\":2,\"data\":{\"cmd\":\"videoCall\"}}","inviter":"alice","actionType":1,"groupID":""})"));
    const auto page = run(alice_->messages().getHistoryMessageList(1, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    // Makes sure that the record is in history; otherwise the refusal below could simply mean that
    // the id was not found.
    ASSERT_TRUE(page.hasData() && page.data->size() == 1);
    ChatNotifier* self = chat(QStringLiteral("c2c_alice"));
    EXPECT_FALSE(run(self->searchAndLocateMessage(page.data->first().msgID, QStringLiteral("c2c_alice"), std::nullopt)));
    EXPECT_FALSE(self->state().isLoading);
    EXPECT_TRUE(self->state().messages.isEmpty());
}

// ---------------------------------------------------------------- quotes

TEST_F(ChatLocateTest, UnusableQuotesAreReported) {
    const QStringList ids = fromBob(3);
    ChatNotifier* c = chat();
    run(c->reloadMessages());

    // pinnedMessageNotFound is an optional. A quote without an id reports an empty string, which
    // still counts as a report, while a usable quote resets it to no value.
    EXPECT_FALSE(run(c->canStartQuoteLocate(QuoteMessage{QStringLiteral("x"), QString(), {}, 1, true})));
    EXPECT_EQ(c->state().pinnedMessageNotFound, QStringLiteral("x"));
    EXPECT_FALSE(run(c->canStartQuoteLocate(QuoteMessage{})));
    EXPECT_EQ(c->state().pinnedMessageNotFound, QString());
    EXPECT_TRUE(run(c->canStartQuoteLocate(QuoteMessage{ids[1], QString(), {}, 1, false})));
    EXPECT_FALSE(c->state().pinnedMessageNotFound);

    // Revoked at the service but still shown as sent here.
    ASSERT_EQ(run(bob_->messages().revokeMessage(ids[0])).code, 0);
    // Drops ids[0] from the loaded list. The quote's own flag is false as well, so the refusal has
    // to come from looking the message up.
    c->setState(c->state().copyWith({.messages = c->state().messages.mid(1)}));
    EXPECT_FALSE(run(c->canStartQuoteLocate(QuoteMessage{ids[0], QString(), {}, 1, false})));
    EXPECT_EQ(c->state().pinnedMessageNotFound, ids[0]);

    // A quote of a message that the rest of history does not hold either.
    c->setState(c->state().copyWith({.hasMore = true}));
    // False means that the target is not in the list yet. With hasMore forced to true the jump
    // asks for older history, finds none and then gives up, dropping the origin along with the
    // target.
    EXPECT_FALSE(c->locateQuoteMessage(QStringLiteral("missing"), ids[2]));
    ASSERT_TRUE(waitUntil([&] { return !c->state().isLoadingTargetMessage; }));
    EXPECT_EQ(c->state().pinnedMessageNotFound, QStringLiteral("missing"));
    EXPECT_EQ(c->state().targetMessageId, QString());
    EXPECT_FALSE(c->state().originMessageId);
}

TEST_F(ChatLocateTest, QuoteJumpAndReturn) {
    const QStringList ids = fromBob(30);
    ChatNotifier* c = chat();
    // Loads the newest 20 messages, ids[10] to ids[29].
    run(c->reloadMessages());

    EXPECT_FALSE(c->locateQuoteMessage(ids[3], ids[29]));  // older than the loaded page
    ASSERT_TRUE(waitUntil([&] { return !c->state().isLoadingTargetMessage; }));
    EXPECT_EQ(c->state().targetMessageId, ids[3]);
    // Hands back the id to scroll to and uses the origin up; a second call would find none.
    EXPECT_EQ(c->returnToQuoteOrigin(), ids[29]);
    EXPECT_FALSE(c->state().originMessageId);

    // The origin has left the list meanwhile.
    EXPECT_TRUE(c->locateQuoteMessage(ids[5], QStringLiteral("paged-out")));
    // The earlier jump already loaded ids[5], so that one succeeded at once. The unknown origin
    // gives no id back and is cleared, yet the target survives this first call.
    EXPECT_EQ(c->returnToQuoteOrigin(), std::nullopt);
    EXPECT_FALSE(c->state().originMessageId);
    EXPECT_EQ(c->state().targetMessageId, ids[5]);
    // Without an origin the jump is forgotten.
    EXPECT_EQ(c->returnToQuoteOrigin(), std::nullopt);
    EXPECT_EQ(c->state().targetMessageId, QString());
}

// ---------------------------------------------------------------- pinned messages

TEST_F(ChatLocateTest, PinnedJumpsLoadHistoryUntilTheMessageOrItsEnd) {
    const QStringList ids = fromBob(150);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    // Recording starts after the first page of 20, so the log counts the requests made by the jump
    // alone: 150 - 20 leaves 130, read as 100 and 30.
    const auto log = recordOps({kHistory});

    c->locateTargetMessage(QStringLiteral("older-than-history"));
    ASSERT_TRUE(waitUntil([&] { return !c->state().isLoadingTargetMessage; }));
    EXPECT_EQ(c->state().pinnedMessageNotFound, QStringLiteral("older-than-history"));
    EXPECT_FALSE(c->state().loadingTargetMessageId);
    EXPECT_EQ(log->size(), 2);  // 100, then the last 30
    EXPECT_EQ(c->state().messages.size(), 150);

    c->clearPinnedMessageFailure();
    // All 150 messages are loaded by now, so the jump finishes within the call and needs no wait.
    c->locateTargetMessage(ids[2]);
    EXPECT_EQ(c->state().targetMessageId, ids[2]);
    EXPECT_FALSE(c->state().pinnedMessageNotFound);
}

TEST_F(ChatLocateTest, JumpLoadingWaitsForARunningPageAndStopsWhenAPageFails) {
    const QStringList ids = fromBob(60);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    const auto log = recordOps({kHistory});

    // A QCoro task starts running when it is called, so this page is already under way when the
    // jump begins.
    auto page = c->loadMoreMessages();  // the chat page's own load is running
    c->locateTargetMessage(ids[1]);  // waits for it instead of asking again at once
    run(std::move(page));
    ASSERT_TRUE(waitUntil([&] { return !c->state().isLoadingTargetMessage; }));
    EXPECT_EQ(c->state().targetMessageId, ids[1]);
    // One request is the running page, the other the jump's own, since ids[1] lies further back
    // than the first of them reaches.
    EXPECT_EQ(log->size(), 2);

    ChatNotifier* other = chat(QStringLiteral("c2c_carol"));
    auto carol = signIn(QStringLiteral("carol"));
    // 25 messages exceed the first page of 20, so older history remains and the jump has to ask
    // for it.
    for (int i = 0; i < 25; ++i) sendText(*carol, QStringLiteral("alice"), QStringLiteral("c"));
    run(other->reloadMessages());
    // Set after the reload, which needs the same operation. A failed page ends the jump like a
    // message that was not found, instead of asking on and on.
    failOp(*core_, kHistory, SDK_ERR_FAILED, QStringLiteral("down"));
    other->locateTargetMessage(QStringLiteral("far"));
    ASSERT_TRUE(waitUntil([&] { return !other->state().isLoadingTargetMessage; }));
    EXPECT_EQ(other->state().pinnedMessageNotFound, QStringLiteral("far"));
}

// ---------------------------------------------------------------- highlight

TEST_F(ChatLocateTest, DividerJumpAndHighlightTimes) {
    const QStringList ids = fromBob(3);
    ChatNotifier* c = chat();
    run(c->reloadMessages());

    c->setState(c->state().copyWith({.unreadCount = 4}));
    c->scrollToUnreadDivider();  // no divider: nothing
    EXPECT_EQ(c->state().unreadCount, 4);
    c->setState(c->state().copyWith({.firstUnreadMessageId = ids[1]}));
    c->scrollToUnreadDivider();
    EXPECT_EQ(c->state().unreadCount, 0);
    EXPECT_EQ(c->state().targetMessageId, ids[1]);
    clock_->advance(ChatNotifier::jumpHighlight);
    EXPECT_FALSE(c->state().highlightTime);

    // A second highlight of the same message within the same second keeps its full time.
    c->locateTargetMessage(ids[2]);
    // The highlight lasts 1000 ms. The first one would end 600 ms into the next step, 1000 ms
    // after it began, and must not take the second with it. That one has run 700 ms by then and
    // ends after the last 300.
    clock_->advance(milliseconds(400));
    c->locateTargetMessage(ids[2]);
    clock_->advance(milliseconds(700));
    EXPECT_TRUE(c->state().highlightTime);
    clock_->advance(milliseconds(300));
    EXPECT_FALSE(c->state().highlightTime);
}

}  // namespace
}  // namespace velora::test
