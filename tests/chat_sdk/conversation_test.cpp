// The conversation list: order, unread counts, pin, cleaning, delete with
// the history marker, receive options and paging.
#include "chat_fixture.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/user_store.h"
#include "statement_check.h"
#include "test_util.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velora::test {

namespace {
// Keeps the order of the list, so one comparison checks both the members and their sorting.
QStringList idsOf(const QList<SdkConversation>& list) {
    QStringList ids;
    for (const auto& c : list) ids.append(c.conversationID);
    return ids;
}
}  // namespace

class ConversationTest : public ChatFixture {
protected:
    // Reads only the first page, which starts at position "0". A failed call is reported and gives
    // an empty list, so the caller's own checks can still run.
    QList<SdkConversation> list(TestClient& c) {
        const auto page = run(c.sdk->conversations().getConversationList(QStringLiteral("0")));
        EXPECT_TRUE(page.hasData());
        return page.hasData() ? page.data->conversationList : QList<SdkConversation>{};
    }
    // A failed lookup is reported and gives a default conversation, so callers can read fields
    // without touching an empty optional.
    SdkConversation conversation(TestClient& c, const QString& id) {
        const auto r = run(c.sdk->conversations().getConversation(id));
        EXPECT_TRUE(r.hasData()) << id.toStdString();
        return r.data.value_or(SdkConversation{});
    }
};

TEST_F(ConversationTest, OrderAndUnreadFollowArrivingAndReadMessages) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));

    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("b1")).code, 0);
    // Conversations of one second are ordered by ascending id, which would put c2c_bob first; the
    // extra second makes carol's message the newer one.
    advanceSecs(1);
    ASSERT_EQ(sendText(*carol, QStringLiteral("alice"), QStringLiteral("c1")).code, 0);
    // The answer to the sender does not mean the receiver has been told, so the test waits for
    // alice's own events: one new conversation for each of the two peers.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->newConversations.size() == 2; }));
    EXPECT_EQ(idsOf(list(*alice)), (QStringList{QStringLiteral("c2c_carol"), QStringLiteral("c2c_bob")}));

    advanceSecs(1);
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("b2")).code, 0);
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("b3")).code, 0);
    // Bob's conversation exists since b1, so b2 and b3 each raise a change event and no
    // new-conversation event.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->changedConversations.size() == 2; }));
    const auto seen = alice->rec->lastSeen(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(seen.has_value());
    // b1, b2 and b3: alice has read nothing yet.
    EXPECT_EQ(seen->unreadCount, 3);
    EXPECT_EQ(seen->lastMessage->textElem->text, QStringLiteral("b3"));
    EXPECT_EQ(seen->showName, QStringLiteral("Bob"));

    auto now = list(*alice);
    ASSERT_EQ(idsOf(now), (QStringList{QStringLiteral("c2c_bob"), QStringLiteral("c2c_carol")}));
    EXPECT_EQ(now[0].unreadCount, 3);
    EXPECT_EQ(now[1].unreadCount, 1);
    EXPECT_EQ(now[0].type, SDK_CONV_C2C);
    EXPECT_EQ(now[0].userID, QStringLiteral("bob"));
    // The sender's own side is never unread.
    EXPECT_EQ(conversation(*bob, QStringLiteral("c2c_alice")).unreadCount, 0);

    // Pinned first, whatever the time.
    ASSERT_EQ(run(alice->sdk->conversations().pinConversation(QStringLiteral("c2c_carol"), true)).code, 0);
    // The third change event is the pin, after those of b2 and b3.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->changedConversations.size() == 3; }));
    EXPECT_TRUE(alice->rec->lastSeen(QStringLiteral("c2c_carol"))->isPinned);
    EXPECT_EQ(idsOf(list(*alice)), (QStringList{QStringLiteral("c2c_carol"), QStringLiteral("c2c_bob")}));

    // Cleaning one conversation moves its read cursor to its newest message.
    ASSERT_EQ(run(alice->sdk->conversations().cleanConversationUnreadMessageCount(QStringLiteral("c2c_bob"))).code, 0);
    auto bobConv = conversation(*alice, QStringLiteral("c2c_bob"));
    EXPECT_EQ(bobConv.unreadCount, 0);
    // Equal to the present time only because the virtual clock has not moved since b3 was sent;
    // advancing it in between would break this check.
    EXPECT_EQ(bobConv.c2cReadTimestamp, clock_->nowSecs());
    EXPECT_EQ(conversation(*alice, QStringLiteral("c2c_carol")).unreadCount, 1);
    // "" cleans every conversation.
    ASSERT_EQ(run(alice->sdk->conversations().cleanConversationUnreadMessageCount({})).code, 0);
    for (const auto& c : list(*alice)) EXPECT_EQ(c.unreadCount, 0) << c.conversationID.toStdString();
    // The list above shows the state in the core; this waits until the listener has been told of
    // the same change.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->lastSeen(QStringLiteral("c2c_carol"))->unreadCount == 0; }));

    // Dave has exchanged no message with alice, so there is no conversation, and pinning does not
    // create one.
    EXPECT_EQ(run(alice->sdk->conversations().getConversation(QStringLiteral("c2c_dave"))).code,
              SDK_ERR_CONVERSATION_NOT_FOUND);
    EXPECT_EQ(run(alice->sdk->conversations().pinConversation(QStringLiteral("c2c_dave"), true)).code,
              SDK_ERR_CONVERSATION_NOT_FOUND);
}

// A mark up to a message (its time, and its sequence among the messages of
// that second) counts what came after it still unread, never goes back, and
// without a sequence takes the whole second; a position needs a conversation.
TEST_F(ConversationTest, AMarkUpToAMessageLeavesWhatCameAfterItUnread) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    advanceSecs(1);
    QList<SdkMessage> sent;
    for (const char* text : {"one", "two", "three", "four"}) {
        const auto one = sendText(*bob, QStringLiteral("alice"), QString::fromLatin1(text));
        ASSERT_TRUE(one.hasData());
        sent.append(*one.data);
    }
    // The clock stands still during the loop, so time alone cannot tell the four messages apart
    // and only the sequence can.
    ASSERT_EQ(sent.first().timestamp, sent.last().timestamp);  // one second
    auto& conversations = alice->sdk->conversations();
    const QString bobs = QStringLiteral("c2c_bob");
    const auto markAt = [&](const SdkMessage& m, bool withSequence) {
        return run(conversations.cleanConversationUnreadMessageCount(bobs, m.timestamp,
                                                                     withSequence ? m.seqNumber() : 0)).code;
    };
    // The mark stands at "two", which leaves "three" and "four" unread.
    ASSERT_EQ(markAt(sent[1], true), 0);
    EXPECT_EQ(conversation(*alice, bobs).unreadCount, 2);
    ASSERT_EQ(markAt(sent[0], true), 0);  // behind the mark: nothing changes
    EXPECT_EQ(conversation(*alice, bobs).unreadCount, 2);
    // The same message as in the step before, but now without its sequence: its second covers all
    // four messages, so the mark moves forward past "four" and the count falls from 2 to 0.
    ASSERT_EQ(markAt(sent[0], false), 0);  // the whole second
    EXPECT_EQ(conversation(*alice, bobs).unreadCount, 0);
    EXPECT_EQ(conversation(*alice, bobs).c2cReadTimestamp, sent.last().timestamp);

    EXPECT_EQ(run(conversations.cleanConversationUnreadMessageCount({}, sent[0].timestamp, 0)).code,
              SDK_ERR_INVALID_PARAMETERS);
}

// An operation during which a statement fails answers a service error and
// leaves nothing of it behind: a removal that could not read the newest
// message (the messages' table gone from under the service) neither takes
// that for an empty history nor hides the conversation.
TEST_F(ConversationTest, AnOperationWhoseStatementFailsAnswersAServiceErrorAndKeepsNothingOfIt) {
    expectStatementFailures();
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("kept")).code, 0);
    // An ASSERT inside a lambda leaves only the lambda, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    const auto rename = [&](const char* from, const char* to) {
        QSqlQuery q(core_->database());
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to))))
            << q.lastError().text().toStdString();
    };
    // Renaming makes statements on the table fail but keeps its rows, so the same history is back
    // once the name is restored.
    ASSERT_NO_FATAL_FAILURE(rename("messages", "messages_away"));
    EXPECT_EQ(run(alice->sdk->conversations().deleteConversation(QStringLiteral("c2c_bob"))).code, SDK_ERR_FAILED);
    // Restored before the checks below, which read the history from this table.
    ASSERT_NO_FATAL_FAILURE(rename("messages_away", "messages"));

    EXPECT_EQ(idsOf(list(*alice)), QStringList{QStringLiteral("c2c_bob")});
    // The listed entry shows that the conversation was not hidden; the message still in the
    // history shows that no history marker was left behind either.
    const auto history = run(alice->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                          QStringLiteral("bob"), {}));
    ASSERT_TRUE(history.hasData());
    ASSERT_EQ(history.data->size(), 1);
    EXPECT_EQ(history.data->first().textElem->text, QStringLiteral("kept"));
}

TEST_F(ConversationTest, DeleteHidesTheEntryAndItsHistoryUntilTheNextMessage) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("old 1")).code, 0);
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("old 2")).code, 0);
    ASSERT_EQ(run(alice->sdk->conversations().deleteConversation(QStringLiteral("c2c_bob"))).code, 0);
    EXPECT_TRUE(list(*alice).isEmpty());
    EXPECT_EQ(run(alice->sdk->conversations().getConversation(QStringLiteral("c2c_bob"))).code,
              SDK_ERR_CONVERSATION_NOT_FOUND);
    const auto empty = run(alice->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                        QStringLiteral("bob"), {}));
    ASSERT_TRUE(empty.hasData());
    EXPECT_TRUE(empty.data->isEmpty());

    // Counted from here because the messages before the delete may already have raised a
    // new-conversation event. The next message has to raise another one, not a change event.
    const int before = alice->rec->newConversations.size();
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("new")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->newConversations.size() == before + 1; }));
    const auto back = conversation(*alice, QStringLiteral("c2c_bob"));
    // Only "new" counts: the two old messages were unread when the conversation was deleted and do
    // not come back into the count.
    EXPECT_EQ(back.unreadCount, 1);
    const auto history = run(alice->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                          QStringLiteral("bob"), {}));
    ASSERT_TRUE(history.hasData());
    ASSERT_EQ(history.data->size(), 1);
    EXPECT_EQ(history.data->at(0).textElem->text, QStringLiteral("new"));
    // The other side keeps everything.
    const auto bobs = run(bob->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                     QStringLiteral("alice"), {}));
    EXPECT_EQ(bobs.data->size(), 3);
}

TEST_F(ConversationTest, ReceiveOptionIsKeptPerPeerAndShownInTheConversation) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    // Set before the conversation exists: it shows once it does.
    ASSERT_EQ(run(alice->sdk->messages().setC2CReceiveMessageOpt({QStringLiteral("bob")},
                                                                 SDK_RECEIVE_NOT_NOTIFY_MESSAGE))
                  .code,
              0);
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi")).code, 0);
    EXPECT_EQ(conversation(*alice, QStringLiteral("c2c_bob")).recvOpt, SDK_RECEIVE_NOT_NOTIFY_MESSAGE);
    // Receive options do not change counting.
    EXPECT_EQ(conversation(*alice, QStringLiteral("c2c_bob")).unreadCount, 1);
    ASSERT_EQ(run(alice->sdk->messages().setC2CReceiveMessageOpt({QStringLiteral("bob")}, SDK_RECEIVE_MESSAGE)).code, 0);
    // lastSeen also looks at new-conversation events, so the last condition makes sure that a
    // change event has arrived.
    ASSERT_TRUE(waitUntil([&] {
        const auto c = alice->rec->lastSeen(QStringLiteral("c2c_bob"));
        return c && c->recvOpt == SDK_RECEIVE_MESSAGE && !alice->rec->changedConversations.isEmpty();
    }));
    EXPECT_EQ(run(alice->sdk->messages().setC2CReceiveMessageOpt({QStringLiteral("bob")}, 7)).code,
              SDK_ERR_INVALID_PARAMETERS);
}

TEST_F(ConversationTest, ListPagesHoldAHundredWithAnOpaquePosition) {
    auto alice = signIn(QStringLiteral("alice"));
    // The rows are written straight through the stores, which gives exact times without signing in
    // and sending from 230 peers.
    devserver::UserStore users(*core_);
    devserver::ConversationStore conversations(*core_);
    // 230 conversations, some sharing a second, three pinned.
    for (int i = 0; i < 230; ++i) {
        // Padded to three digits so that the order of the ids as text is also their numeric order.
        const QString peer = QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(users.ensure(peer));
        // Integer division puts three peers in each second: 0, 1 and 2 share the first, while 228
        // and 229 share the last, 76 seconds later.
        ASSERT_NE(conversations.onMessage(QStringLiteral("alice"), SDK_CONV_C2C, peer, {}, 1'700'000'000 + i / 3, peer),
                  devserver::ConversationChange::None);
    }
    for (const char* pinned : {"user010", "user100", "user200"}) {
        auto row = *conversations.find(QStringLiteral("alice"), QStringLiteral("c2c_") + QLatin1String(pinned));
        row.pinned = true;
        ASSERT_TRUE(conversations.save(row));
    }
    QStringList all;
    QList<int> sizes;
    QString next = QStringLiteral("0");
    // Three pages are enough; the bound ends the loop if isFinished never comes, and the size
    // check below then fails.
    for (int guard = 0; guard < 5; ++guard) {
        const auto page = run(alice->sdk->conversations().getConversationList(next, 100));
        ASSERT_TRUE(page.hasData());
        sizes.append(page.data->conversationList.size());
        all += idsOf(page.data->conversationList);
        if (page.data->isFinished) break;
        // The position goes back just as it was received; the test reads nothing out of it.
        next = page.data->nextSeq;
    }
    EXPECT_EQ(sizes, (QList<int>{100, 100, 30}));
    EXPECT_EQ(all.size(), 230);
    // With the total above, this shows that no entry was repeated or skipped where one page ends
    // and the next begins.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 230);
    // Pinned entries are sorted by time among themselves, newest first: they lie 66, 33 and 3
    // seconds after the start.
    EXPECT_EQ(all.mid(0, 3), (QStringList{QStringLiteral("c2c_user200"), QStringLiteral("c2c_user100"),
                                          QStringLiteral("c2c_user010")}));
    EXPECT_EQ(all[3], QStringLiteral("c2c_user228"));  // same second: by id
    // The oldest second holds user000, user001 and user002, and ascending ids put user002 at the
    // very end.
    EXPECT_EQ(all.last(), QStringLiteral("c2c_user002"));

    EXPECT_EQ(run(alice->sdk->conversations().getConversationList(QStringLiteral("garbage"))).code,
              SDK_ERR_INVALID_PARAMETERS);
}

}  // namespace velora::test
