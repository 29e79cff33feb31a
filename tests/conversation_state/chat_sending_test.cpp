/*
 * Checks what a chat shows while a message is being sent and after the answer. A text send first
 * puts a temporary message in the chat's state; the result then decides whether the SDK's copy
 * takes its place or it stays as failed with its error code. Several tests start a send, look at
 * the state before running the task to its end, then look again; the ones for rarer answers put
 * the temporary message in by hand and pass the result straight to handleMessageSendResult. The
 * rest cover the push title, sends to a conversation given by id, and the notice for a blocked
 * call.
 */
#include "chat_sending_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "domain/chat/call_message_data.h"
#include "domain/chat/temp_message_id.h"
#include "domain/conversation/conversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

const QString kBob = QStringLiteral("c2c_bob");
const QString kCarol = QStringLiteral("c2c_carol");

ChatMessage quoted() {
    return ChatMessage(ChatMessageFields{.msgId = "q1", .type = 1, .text = QStringLiteral("what time?"),
                                         .senderNickname = QStringLiteral("Bob"), .status = 2});
}

// ---------------------------------------------------------------- optimistic messages

TEST_F(ChatSendingTest, TextShowsAtOnceAsSendingAndTheSentMessageTakesItsPlace) {
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    // The task starts running on the call and stops at its first wait, so the checks below see the
    // state before any answer. It is finished by run further down.
    auto sending = c->sendTextMessage(QStringLiteral("hello"));

    ASSERT_EQ(c->state().messages.size(), 1);
    const ChatMessage shown = c->state().messages.first();
    EXPECT_TRUE(isTempMessageId(shown.msgId()));
    // Status 1 is sending, 2 sent and 3 failed throughout these tests.
    EXPECT_EQ(shown.status(), 1);
    EXPECT_EQ(shown.text(), QStringLiteral("hello"));
    EXPECT_EQ(shown.senderID(), QStringLiteral("alice"));
    EXPECT_EQ(shown.senderNickname(), QStringLiteral("Alice"));

    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    EXPECT_FALSE(isTempMessageId(sent->msgId()));
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    EXPECT_EQ(c->state().messages.first().status(), 2);
    EXPECT_TRUE(c->state().messages.first().isFromThisDevice());
}

// Mentions and replies take status 2 while still temporary, where plain text takes 1. The
// temporary id is then the sign that the answer is still to come.
TEST_F(ChatSendingTest, MentionsAndRepliesShowAsSentAtOnce) {
    const QString group = createGroup();
    ChatNotifier* c = chat(group);
    run(c->reloadMessages());
    const QStringList bob{QStringLiteral("bob")};
    struct Case {
        const char* name;
        // A function and not a started task: each send has to begin inside the loop, so that its
        // temporary message is the last one when it is looked at.
        std::function<QCoro::Task<std::optional<ChatMessage>>()> send;
        bool mentions;
        bool quotes;
    };
    const QList<Case> cases{
        {"mention", [&] { return c->sendAtMessage(bob, QStringLiteral("@Bob hi")); }, true, false},
        {"reply", [&] { return c->replyMessage(quoted(), QStringLiteral("noon")); }, false, true},
        {"mention reply", [&] { return c->replyAtMessage(bob, quoted(), QStringLiteral("@Bob noon")); }, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto sending = k.send();
        const ChatMessage shown = c->state().messages.last();
        EXPECT_TRUE(isTempMessageId(shown.msgId()));
        EXPECT_EQ(shown.status(), 2);
        EXPECT_EQ(shown.quoteMessage().has_value(), k.quotes);
        const std::optional<ChatMessage> sent = run(std::move(sending));
        ASSERT_TRUE(sent);
        EXPECT_EQ(c->state().messages.last().msgId(), sent->msgId());
        EXPECT_EQ(sent->atUserList().value_or(QStringList{}), k.mentions ? bob : QStringList{});
        if (k.quotes) {
            ASSERT_TRUE(sent->quoteMessage());
            EXPECT_EQ(sent->quoteMessage()->messageID, QStringLiteral("q1"));
            EXPECT_EQ(sent->quoteMessage()->text, QStringLiteral("what time?"));
            EXPECT_EQ(sent->quoteMessage()->senderNickname, QStringLiteral("Bob"));
        }
    }
}

TEST_F(ChatSendingTest, MentionsInAOneToOneChatGoOutAsPlainText) {
    ChatNotifier* c = chat();
    auto sending = c->sendAtMessage({QStringLiteral("bob")}, QStringLiteral("hi"));
    // Status 1 and not 2: in a one-to-one chat the mention goes the way of plain text from the
    // start.
    EXPECT_EQ(c->state().messages.last().status(), 1);
    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->type(), 1);
    EXPECT_TRUE(sent->atUserList().value_or(QStringList{}).isEmpty());

    // A mention reply there is a plain reply.
    const std::optional<ChatMessage> reply = run(c->replyAtMessage({QStringLiteral("bob")}, quoted(), "ok"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->quoteMessage());
    EXPECT_TRUE(reply->atUserList().value_or(QStringList{}).isEmpty());
}

// ---------------------------------------------------------------- answers

TEST_F(ChatSendingTest, ARefusedSendShowsOnceAsTheFailedCopyTheSdkKeeps) {
    // The core now answers message.send with 10007, and that number must come back in
    // localCustomInt of the failed message.
    failOp(*core_, QStringLiteral("message.send"), 10007, QStringLiteral("not a member"));
    ChatNotifier* c = chat();
    EXPECT_FALSE(run(c->sendTextMessage(QStringLiteral("anyone?"))));
    ASSERT_EQ(c->state().messages.size(), 1);
    const ChatMessage failed = c->state().messages.first();
    EXPECT_FALSE(isTempMessageId(failed.msgId()));
    EXPECT_EQ(failed.status(), 3);
    EXPECT_EQ(failed.localCustomInt(), 10007);
    // The refresh and a reload find that one copy.
    run(c->syncNewMessages());
    // Both ways of fetching meet a message the chat already holds, and an entry matched wrongly
    // would show it twice or lose its code.
    run(c->reloadMessages());
    ASSERT_EQ(idsOf(c->state().messages), QStringList{failed.msgId()});
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_EQ(c->state().messages.first().localCustomInt(), 10007);
}

TEST_F(ChatSendingTest, AFailureWithoutMessageKeepsTheTemporaryMessageFailed) {
    ChatNotifier* c = chat();
    const QString tempID = nextTempMessageId(TempMessageKind::plain);
    const ChatMessage temp = ChatMessage::text({.conversationID = kBob, .msgId = tempID, .senderID = "alice",
                                                .status = 1, .text = "anyone?", .timestamp = clock_->nowSecs()});
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{temp}}));
    // The result is handed in directly: no message and code 6014. With nothing to replace it, the
    // temporary message keeps its id and takes status 3 and the code.
    EXPECT_FALSE(c->handleMessageSendResult(tempID, {std::nullopt, 6014}));
    ASSERT_EQ(idsOf(c->state().messages), QStringList{tempID});
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_EQ(c->state().messages.first().localCustomInt(), 6014);
}

TEST_F(ChatSendingTest, ASuccessWithoutTheSentMessageEndsFailedWithItsRetry) {
    ChatNotifier* c = chat();
    const ChatMessage temp = ChatMessage::text({.conversationID = kBob, .msgId = nextTempMessageId(TempMessageKind::plain),
                                                .senderID = "alice", .status = 1, .text = "lost?",
                                                .timestamp = clock_->nowSecs()});
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{temp}}));
    // Code 0 with no message counts as a failure too. Judged by the code alone, the bubble would
    // stay at status 1 with no further answer to end it.
    EXPECT_FALSE(c->handleMessageSendResult(temp.msgId(), {std::nullopt, 0}));
    ASSERT_EQ(idsOf(c->state().messages), QStringList{temp.msgId()});
    EXPECT_EQ(c->state().messages.first().status(), 3) << "never \"sending\" for good";

    // The retry the failed bubble offers sends it.
    const std::optional<ChatMessage> sent = run(c->retryNativeMessage(temp.msgId()));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    EXPECT_EQ(sent->text(), QStringLiteral("lost?"));
}

TEST_F(ChatSendingTest, AFailedMessageFromTheSdkReplacesTheTemporaryOneAndKeepsItsCode) {
    failOp(*core_, QStringLiteral("message.send"), 20009, QStringLiteral("not friends"));
    ChatNotifier* c = chat();
    run(c->sendTextMessage(QStringLiteral("x")));
    // The send has ended by now, so this is the id of whichever entry the refused send left
    // behind. The handler gets it below as the entry to replace.
    const QString tempID = c->state().messages.first().msgId();
    // The SDK keeps a failed message on this device and hands it back.
    const auto created = run(alice_->messages().createTextMessage(QStringLiteral("x")));
    // message.send still fails, so this second attempt yields a failed SDK message with an id of
    // its own.
    const auto failedSend = run(alice_->messages().sendMessage(created.data.value_or(SdkMessage{}), "bob", {}));
    ASSERT_EQ(failedSend.code, 20009);
    ASSERT_TRUE(failedSend.data);
    const ChatMessage failed = ChatMessage::fromSdkMessage(*failedSend.data);

    EXPECT_FALSE(c->handleMessageSendResult(tempID, {failed, 20009}));
    ASSERT_EQ(idsOf(c->state().messages), QStringList{failed.msgId()});
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_EQ(c->state().messages.first().localCustomInt(), 20009);
    // The code is also written to the SDK's stored message, and that may land after the handler
    // has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] {
        const auto found = run(alice_->messages().findMessages({failed.msgId()}));
        return found.hasData() && !found.data->isEmpty() && found.data->first().localCustomInt == 20009;
    }));
}

TEST_F(ChatSendingTest, ACopyDeliveredBeforeTheAnswerLeavesOneMessage) {
    ChatNotifier* c = chat();
    const qint64 now = clock_->nowSecs();
    const ChatMessage temp = ChatMessage::text({.conversationID = kBob, .msgId = nextTempMessageId(TempMessageKind::plain),
                                                .senderID = "alice", .status = 1, .text = "hi", .timestamp = now});
    const ChatMessage sent(ChatMessageFields{.msgId = "s1", .conversationID = kBob, .type = 1, .text = "hi",
                                             .isSelf = true, .status = 2, .timestamp = now});
    // The delivered copy s1 is in the list beside the temporary message. Success and failure must
    // both end with s1 alone: swapping the temporary one for it without a look at the list would
    // leave s1 twice.
    for (const int code : {0, 6014}) {
        SCOPED_TRACE(code);
        c->setState(c->state().copyWith({.messages = QList<ChatMessage>{temp, sent}}));
        c->handleMessageSendResult(temp.msgId(), {sent, code});
        EXPECT_EQ(idsOf(c->state().messages), QStringList{QStringLiteral("s1")});
    }

    // A file sent from here keeps its local path and local data until the
    // service names a location.
    ChatMessageFields file{.msgId = nextTempMessageId(TempMessageKind::file), .conversationID = kBob, .type = 6,
                           .isSelf = true, .status = 1, .timestamp = now, .fileUrl = QStringLiteral("/home/a/r.pdf"),
                           .isFromThisDevice = true};
    file.localCustomData = QStringLiteral(R"({"localFilePath":"/home/a/r.pdf"})");
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{ChatMessage(file)}}));
    // The answer names no URL, no local data and no device flag, so whatever the checks below find
    // of these was carried over from the temporary message. Code 80001 makes it failed.
    c->handleMessageSendResult(file.msgId, {ChatMessage(ChatMessageFields{.msgId = "f1", .type = 6, .isSelf = true}), 80001});
    ASSERT_EQ(c->state().messages.size(), 1);
    const ChatMessage kept = c->state().messages.first();
    EXPECT_EQ(kept.fileUrl(), file.fileUrl);
    EXPECT_EQ(kept.localCustomData(), file.localCustomData);
    EXPECT_TRUE(kept.isFromThisDevice());
    EXPECT_EQ(kept.status(), 3);
}

TEST_F(ChatSendingTest, ASendWhoseChatIsDisposedMeanwhileChangesNothing) {
    auto sending = chat()->sendTextMessage(QStringLiteral("bye"));
    // The chat is dropped while its send is waiting. The task must end without a message, and
    // chat() afterwards reads a new notifier whose state the late answer has not touched.
    container_->invalidate(chatProvider);
    EXPECT_FALSE(run(std::move(sending)));
    EXPECT_TRUE(chat()->state().messages.isEmpty());

    auto replying = chat()->replyMessage(quoted(), QStringLiteral("later"));
    container_->invalidate(chatProvider);
    EXPECT_FALSE(run(std::move(replying)));
    EXPECT_TRUE(chat()->state().messages.isEmpty());
}

// ---------------------------------------------------------------- push title

TEST_F(ChatSendingTest, PushTitleIsTheReceiversRemarkElseNicknameElseId) {
    struct Case {
        const char* name;
        TestServer::Reply reply;
        std::optional<QString> nickname;
        QString expected;
    };
    // The remark carries blanks on both sides: " Ally " has to come out as "Ally".
    const QByteArray remark =
        R"({"code":0,"success":true,"data":{"friends":[{"resultCode":0,"profileItems":[)"
        R"({"tag":"Tag_SNS_IM_Remark","value":" Ally "}]}]}})";
    // The order of choice is remark, nickname, id. An empty reply holds no remark, and a null
    // QString inside the optional counts as no nickname, so the third case falls through to alice.
    // A 500 is treated like a missing remark and does not hold up the title.
    const QList<Case> cases{
        {"remark", {200, remark, {}}, QStringLiteral("Alice"), QStringLiteral("Ally")},
        {"no remark", {}, QStringLiteral("Alice"), QStringLiteral("Alice")},
        {"no nickname", {}, QString(), QStringLiteral("alice")},
        {"REST failure", {500, "{}", {}}, QStringLiteral("Alice"), QStringLiteral("Alice")},
    };
    ChatNotifier* c = chat();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The notifier is the same for all cases, so Alice in the second one also shows that Ally
        // from the first was not kept.
        api_.answer(QStringLiteral("/api/chat/friend/list"), k.reply);
        EXPECT_EQ(run(c->getOfflinePushSenderName(k.nickname, "alice")), k.expected);
        // The remark bob gave alice.
        const QJsonObject body = QJsonDocument::fromJson(api_.last().body).object();
        // Asked from bob's side: the push appears on his device, so his name for alice counts, not
        // hers for him.
        EXPECT_EQ(body.value("fromAccount").toString(), QStringLiteral("bob"));
        EXPECT_EQ(body.value("toAccounts").toArray(), QJsonArray{QStringLiteral("alice")});
    }
}

TEST_F(ChatSendingTest, PushTitleInAGroupIsTheGroupsName) {
    const QString group = createGroup();
    ChatNotifier* c = chat(group);
    // Spelled unlike the "team" the group was created with, so the title can be traced to the
    // chat's own show name.
    c->updateShowName(QStringLiteral("Team"));
    const qsizetype asked = api_.seen().size();
    EXPECT_EQ(run(c->getOfflinePushSenderName(QStringLiteral("Alice"), "alice")), QStringLiteral("Team"));

    // Another group: its listed name, else its id (never this chat's name).
    SdkConversation other;
    other.conversationID = QStringLiteral("group_g2");
    other.type = 2;
    other.groupID = QStringLiteral("g2");
    other.showName = QStringLiteral("Other");
    list()->addConversations({other});
    const std::optional<QString> g2 = QStringLiteral("g2");
    const std::optional<QString> g3 = QStringLiteral("g3");
    // g2 is in the conversation list and gives its showName; g3 is not, so its bare id is used.
    EXPECT_EQ(run(c->getOfflinePushSenderName(QStringLiteral("Alice"), "alice", g2)), QStringLiteral("Other"));
    EXPECT_EQ(run(c->getOfflinePushSenderName(QStringLiteral("Alice"), "alice", g3)), QStringLiteral("g3"));
    EXPECT_EQ(api_.seen().size(), asked);  // no remark asked for in a group
}

// ---------------------------------------------------------------- to any conversation

TEST_F(ChatSendingTest, TextToAConversationReachesItsChatOnlyWhenHeld) {
    auto sends = std::make_shared<QList<QJsonObject>>();
    recordOpArgs(*core_, QStringLiteral("message.send"), sends);
    ChatNotifier* c = chat();
    run(c->reloadMessages());

    // The id has neither the c2c_ nor the group_ prefix, so the call ends before anything reaches
    // message.send.
    EXPECT_FALSE(run(c->sendTextToConversation(QStringLiteral("x_1"), QStringLiteral("hi"))));
    EXPECT_TRUE(sends->isEmpty());

    // This chat: appended once, the push text cut at 20 units.
    const QString text = QStringLiteral("abcdefghijklmnopqrstu");  // 21
    EXPECT_TRUE(run(c->sendTextToConversation(kBob, text)));
    ASSERT_EQ(sends->size(), 1);
    const QJsonObject push = sends->first().value("offlinePushInfo").toObject();
    // Letters a to t are the first 20; the u is dropped and three dots are added. The message
    // itself keeps all 21.
    EXPECT_EQ(push.value("desc").toString(), QStringLiteral("abcdefghijklmnopqrst..."));
    EXPECT_EQ(push.value("title").toString(), QStringLiteral("Alice"));
    ASSERT_EQ(c->state().messages.size(), 1);
    EXPECT_EQ(c->state().messages.first().text(), text);
    EXPECT_FALSE(isTempMessageId(c->state().messages.first().msgId()));

    // A chat never opened gets no holder.
    EXPECT_TRUE(run(c->sendTextToConversation(kCarol, QStringLiteral("to carol"))));
    // exists looks without creating. Reading through chat(kCarol) here would make the very holder
    // that must not be there.
    EXPECT_FALSE(container_->exists(chatProvider, kCarol));

    // Another loaded chat takes the message.
    ChatNotifier* carol = chat(kCarol);
    run(carol->reloadMessages());
    const qsizetype before = carol->state().messages.size();
    EXPECT_TRUE(run(c->sendTextToConversation(kCarol, QStringLiteral("again"))));
    ASSERT_EQ(carol->state().messages.size(), before + 1);
    EXPECT_EQ(carol->state().messages.last().text(), QStringLiteral("again"));
    EXPECT_EQ(c->state().messages.size(), 1);
}

// ---------------------------------------------------------------- call notice

TEST_F(ChatSendingTest, CallBlockedNoticeOnlyInOneToOneChats) {
    auto sends = recordOps({QStringLiteral("message.send")});
    const QString group = createGroup();
    // Whatever the group's creation sent is dropped, so the later counts are about the notice
    // alone.
    sends->clear();
    EXPECT_FALSE(run(chat(group)->sendCallBlockedMessage(true)));
    EXPECT_TRUE(sends->isEmpty());
    EXPECT_TRUE(chat(group)->state().messages.isEmpty());

    ChatNotifier* c = chat();
    auto sending = c->sendCallBlockedMessage(true);
    const ChatMessage shown = c->state().messages.last();
    EXPECT_TRUE(isTempMessageId(shown.msgId()));
    EXPECT_EQ(shown.type(), 2);
    EXPECT_EQ(shown.status(), 1);
    // The temporary message already holds a readable call record, so it can be drawn as a call
    // before the answer comes.
    const auto record = CallMessageData::fromCustomData(shown.customData());
    ASSERT_TRUE(record);
    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    EXPECT_EQ(sends->size(), 1);
}

}  // namespace
}  // namespace velora::test
