#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_managers/message_manager.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "shared/notifications/notification_util.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>

#include <chrono>
#include <functional>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

using std::chrono::seconds;

const QString kBob = QStringLiteral("c2c_bob");
const QString kHistory = QStringLiteral("message.getHistory");
const QString kGetReceipts = QStringLiteral("message.getReadReceipts");
const QString kCleanUnread = QStringLiteral("conversation.cleanUnread");
const QString kSendReceipts = QStringLiteral("message.sendReadReceipts");

ChatMessage message(ChatMessageFields fields) { return ChatMessage(std::move(fields)); }

class ChatLoadingTest : public ChatFixture {
protected:
    void knowOwnId() { container_->read(userInfoProvider)->setState(UserInfoState{.userId = QStringLiteral("alice")}); }

    // Sends a text asking for a read receipt, as the client's texts do, and
    // gives the id the service gave it.
    QString send(ChatSdk& from, const QString& to, const QString& text) {
        const auto created = run(from.messages().createTextMessage(text));
        EXPECT_TRUE(created.hasData());
        const auto sent = run(from.messages().sendMessage(created.data.value_or(SdkMessage{}), to, {},
                                                          SDK_PRIORITY_DEFAULT, false, std::nullopt, true));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        return sent.data ? sent.data->msgID : QString();
    }
    // Bob's texts to alice, one a second.
    QStringList fromBob(int count, const QString& prefix = QStringLiteral("b")) {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            clock_->advance(seconds(1));
            ids << send(*bob_, QStringLiteral("alice"), prefix + QString::number(i));
        }
        return ids;
    }
    // Runs `before` with the arguments of every call of `op`, then the operation.
    void onOp(const QString& op, std::function<void(const QJsonObject&)> before) {
        const devserver::OpTable::Entry* entry = core_->ops().find(op);
        const devserver::OpHandler original = entry->handler;
        core_->ops().add(
            op,
            [original, before](devserver::OpContext& ctx, const QJsonObject& args) {
                before(args);
                return original(ctx, args);
            },
            entry->needsLogin);
    }
    // The message id lists every call of `op` asked about.
    std::shared_ptr<QList<QStringList>> captureIds(const QString& op) {
        auto asked = std::make_shared<QList<QStringList>>();
        onOp(op, [asked](const QJsonObject& args) {
            QStringList ids;
            for (const QJsonValue& v : args.value(QLatin1String("msgIDList")).toArray()) ids << v.toString();
            asked->append(ids);
        });
        return asked;
    }
    // An own text that is still being sent (or failed) under a temporary id.
    ChatMessage tempText(const QString& text, qint64 timestamp, int status = 1) {
        return message({.msgId = nextTempMessageId(TempMessageKind::plain),
                        .conversationID = kBob,
                        .type = 1,
                        .text = text,
                        .isSelf = true,
                        .status = status,
                        .timestamp = timestamp});
    }
    void putMessages(ChatNotifier* c, const QList<ChatMessage>& messages) {
        c->setState(c->state().copyWith({.messages = messages}));
    }
};

// ---------------------------------------------------------------- pure rules

TEST(ChatMessageRules, OrderByTimeThenSequenceNumber) {
    const ChatMessage nine = message({.msgId = QStringLiteral("a"), .timestamp = 100, .seq = QStringLiteral("9")});
    const ChatMessage ten = message({.msgId = QStringLiteral("b"), .timestamp = 100, .seq = QStringLiteral("10")});
    const ChatMessage temp = message({.msgId = QStringLiteral("temp_1"), .timestamp = 100});
    const ChatMessage tie = message({.msgId = QStringLiteral("c"), .timestamp = 100, .seq = QStringLiteral("10"), .seqNumber = 3});
    const ChatMessage earlier = message({.msgId = QStringLiteral("d"), .timestamp = 99, .seq = QStringLiteral("50")});
    QList<ChatMessage> list{tie, ten, nine, temp, earlier};
    sortMessages(list);
    EXPECT_EQ(idsOf(list), (QStringList{"d", "temp_1", "a", "b", "c"}));

    QList<ChatMessage> inserted{earlier, nine, ten};
    insertSorted(inserted, temp);
    EXPECT_EQ(idsOf(inserted), (QStringList{"d", "temp_1", "a", "b"}));
}

TEST(ChatMessageRules, TempMatching) {
    const auto own = [](ChatMessageFields f) {
        f.isSelf = true;
        f.conversationID = kBob;
        return message(std::move(f));
    };
    const ChatMessage text = own({.msgId = "temp_1", .type = 1, .text = QStringLiteral("hi"), .timestamp = 1000});
    const ChatMessage file = own({.msgId = "temp_file_1", .type = 6, .timestamp = 1000, .fileName = QStringLiteral("a.pdf"), .fileSize = 5});
    const QList<RichTextPiece> pieces{RichTextPiece::textPiece("x"), RichTextPiece::imagePiece("/tmp/a.png")};
    const ChatMessage rich = own({.msgId = "temp_rich_1", .type = 2, .timestamp = 1000,
                                  .customData = QJsonObject{{"type", "richText"}}, .richTextPieces = pieces});
    const ChatMessage customFile = own({.msgId = "temp_file_2", .type = 2, .timestamp = 1000,
                                        .fileName = QStringLiteral("a.pdf"), .fileSize = 5,
                                        .customData = QJsonObject{{"type", "file"}}});
    const auto sdkCustom = [&](const QString& kind, ChatMessageFields f) {
        f.type = 2;
        f.customData = QJsonObject{{"custom_elem_data", QString::fromUtf8(QJsonDocument(QJsonObject{{"type", kind}}).toJson())}};
        return own(std::move(f));
    };
    QList<RichTextPiece> otherText{RichTextPiece::textPiece("y"), RichTextPiece::imagePiece("http://x/a.png")};
    QList<RichTextPiece> sameShape{RichTextPiece::textPiece("x"), RichTextPiece::imagePiece("http://x/a.png")};

    struct Case {
        const char* name;
        ChatMessage temp;
        ChatMessage sdk;
        bool match;
    };
    const QList<Case> cases{
        {"text 30 s apart", text, own({.msgId = "s1", .type = 1, .text = QStringLiteral("hi"), .timestamp = 1030}), true},
        {"text 90 s apart", text, own({.msgId = "s2", .type = 1, .text = QStringLiteral("hi"), .timestamp = 1090}), false},
        {"text without a service time", text, own({.msgId = "s3", .type = 1, .text = QStringLiteral("hi")}), true},
        {"other text", text, own({.msgId = "s4", .type = 1, .text = QStringLiteral("ho"), .timestamp = 1000}), false},
        {"another user's text", text, message({.msgId = "s5", .conversationID = kBob, .type = 1, .text = QStringLiteral("hi"), .timestamp = 1000}), false},
        {"file by name and size", file, own({.msgId = "s6", .type = 6, .timestamp = 5000, .fileName = QStringLiteral("a.pdf"), .fileSize = 5}), true},
        {"file of another size", file, own({.msgId = "s7", .type = 6, .fileName = QStringLiteral("a.pdf"), .fileSize = 6}), false},
        {"custom file by name and size", customFile, sdkCustom("file", {.msgId = "s8", .fileName = QStringLiteral("a.pdf"), .fileSize = 5}), true},
        {"rich text of the same pieces", rich, sdkCustom("richText", {.msgId = "s9", .richTextPieces = sameShape}), true},
        {"rich text of other texts", rich, sdkCustom("richText", {.msgId = "s10", .richTextPieces = otherText}), false},
        {"custom of another kind", customFile, sdkCustom("video", {.msgId = "s11", .fileName = QStringLiteral("a.pdf"), .fileSize = 5}), false},
        {"different kinds", text, own({.msgId = "s12", .type = 3, .timestamp = 1000}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSdkMessageMatchingTemp(c.temp, c.sdk), c.match) << c.name;
}

// ---------------------------------------------------------------- first load

TEST_F(ChatLoadingTest, EmptyChatLoadsWithOneRequestAndClearsAnEarlierError) {
    const auto log = recordOps({kHistory, kCleanUnread});
    ChatNotifier* c = chat();
    c->setState(c->state().copyWith({.error = QStringLiteral("加载消息异常: x")}));
    run(c->reloadMessages());
    EXPECT_EQ(log->count(kHistory), 1);
    EXPECT_EQ(log->count(kCleanUnread), 0);  // nothing listed, nothing to mark
    EXPECT_TRUE(c->state().messages.isEmpty());
    EXPECT_FALSE(c->state().hasMore);
    EXPECT_TRUE(c->state().hasLoaded);
    EXPECT_FALSE(c->state().isLoading);
    EXPECT_FALSE(c->state().error.has_value());
}

TEST_F(ChatLoadingTest, SelfCallRecordsAreSkippedUntilTwentyShowAndDeletedIdsStayHidden) {
    const QString self = QStringLiteral("c2c_alice");
    const QString callRecord = QStringLiteral(
        R"({"data":"{\"call_type\":1,\"data\":{\"cmd\":\"audioCall\"}}","inviter":"alice","actionType":1,"groupID":""})");
    QStringList texts;
    for (int i = 0; i < 5; ++i) texts << send(*alice_, QStringLiteral("alice"), QStringLiteral("note") + QString::number(i));
    for (int i = 0; i < 20; ++i) sendCustom(*alice_, QStringLiteral("alice"), callRecord);
    if (HasFatalFailure()) return;
    const auto log = recordOps({kHistory});
    ChatNotifier* c = chat(self);
    c->setState(c->state().copyWith({.locallyDeletedMessageIds = QSet<QString>{texts[2]}}));

    run(c->reloadMessages());
    EXPECT_EQ(log->count(kHistory), 2);
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{texts[0], texts[1], texts[3], texts[4]}));
    EXPECT_FALSE(c->state().hasMore);
}

TEST_F(ChatLoadingTest, TempMessagesAreCarriedOverUnlessTheirSentCopyArrived) {
    ChatNotifier* c = chat();
    const qint64 t = clock_->nowSecs();
    const ChatMessage sentSoon = tempText(QStringLiteral("hi"), t);
    const ChatMessage sentLate = tempText(QStringLiteral("yo"), t);
    putMessages(c, {sentSoon, sentLate});
    clock_->advance(seconds(30));
    const QString hi = send(*alice_, QStringLiteral("bob"), QStringLiteral("hi"));
    clock_->advance(seconds(60));
    const QString yo = send(*alice_, QStringLiteral("bob"), QStringLiteral("yo"));

    run(c->reloadMessages());
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{sentLate.msgId(), hi, yo}));
}

// ---------------------------------------------------------------- unread divider

// Without a cursor (a chat never read) the divider goes above the counted
// unread messages, the oldest of them.
TEST_F(ChatLoadingTest, DividerNeedsACountAndUsesTheBoundaryInside) {
    const qint64 start = clock_->nowSecs();
    const QStringList ids = fromBob(5);  // at start+1 .. start+5
    const auto log = recordOps({kHistory});
    struct Case {
        int unread;
        std::optional<qint64> readTimestamp;
        std::optional<QString> divider;
    };
    const QList<Case> cases{{0, start + 3, std::nullopt}, {2, std::nullopt, ids[3]}, {2, 0, ids[3]},
                            {9, 0, ids[0]}, {2, start + 3, ids[3]}};
    for (const Case& k : cases) {
        chat()->setUnreadInfo(k.unread, k.readTimestamp, std::nullopt);
        run(chat()->reloadMessages());
        EXPECT_EQ(chat()->state().firstUnreadMessageId, k.divider) << k.unread;
        EXPECT_EQ(chat()->state().unreadCount, k.unread);
    }
    EXPECT_EQ(log->count(kHistory), int(cases.size()));  // never a page of older history
}

TEST_F(ChatLoadingTest, DividerBeforeTheLoadedMessagesTakesOneBatchOfFifty) {
    const qint64 start = clock_->nowSecs();
    const QStringList ids = fromBob(50);
    const auto log = recordOps({kHistory});
    chat()->setUnreadInfo(50, start, std::nullopt);
    run(chat()->reloadMessages());
    EXPECT_EQ(log->count(kHistory), 2);
    EXPECT_EQ(idsOf(chat()->state().messages), ids);
    EXPECT_EQ(chat()->state().firstUnreadMessageId, ids.first());
    EXPECT_FALSE(chat()->state().hasMore);
}

// A chat never read: every text of the peer's is unread. The list is paged
// back until it holds as many as the service counts, each of them is
// reported read, and no page is read beyond them.
TEST_F(ChatLoadingTest, AChatNeverReadListsAndReportsEveryCountedUnreadMessage) {
    const QStringList ids = fromBob(130);
    struct Case {
        int unread;
        int pages;  // of history, the first load's included
        qsizetype listed;
        QString divider;
        bool hasMore;
    };
    for (const Case& k : {Case{130, 4, 130, ids[0], false}, Case{60, 2, 70, ids[70], true}}) {
        SCOPED_TRACE(k.unread);
        const auto log = recordOps({kHistory});
        const auto reported = captureIds(QStringLiteral("message.sendReadReceipts"));
        chat()->setUnreadInfo(k.unread, std::nullopt, std::nullopt);
        run(chat()->reloadMessages());
        EXPECT_EQ(log->count(kHistory), k.pages);
        EXPECT_EQ(chat()->state().messages.size(), k.listed);
        EXPECT_EQ(chat()->state().firstUnreadMessageId, k.divider);
        EXPECT_EQ(chat()->state().hasMore, k.hasMore);
        QStringList all;
        for (const QStringList& call : *reported) all += call;
        all.sort();
        QStringList expected = ids.mid(ids.size() - k.listed);
        expected.sort();
        EXPECT_EQ(all, expected);
    }
}

// A one-to-one read mark is a whole second, and texts of that second came
// on both sides of it: those are unread as far as the count reaches. The
// list is paged back past the mark's second, every unread text is reported
// read, and only then is the conversation marked read.
TEST_F(ChatLoadingTest, TextsOfTheMarksSecondAreUnreadAsFarAsTheCountReaches) {
    struct Case {
        const char* name;
        int readInMarksSecond;  // of bob's texts of the mark's second, before the mark was set
        int unreadInMarksSecond;
        int unreadLater;  // in the next second
    };
    for (const Case& k : {Case{"all in the mark's second", 3, 22, 0}, Case{"some in the next", 2, 4, 18}}) {
        SCOPED_TRACE(k.name);
        ChatNotifier* c = chat();
        c->releaseMessages();
        fromBob(3, QStringLiteral("before"));
        clock_->advance(seconds(1));
        const qint64 mark = clock_->nowSecs();
        QStringList read;
        for (int i = 0; i < k.readInMarksSecond; ++i) read << send(*bob_, QStringLiteral("alice"), QStringLiteral("read"));
        QStringList unread;
        for (int i = 0; i < k.unreadInMarksSecond; ++i) unread << send(*bob_, QStringLiteral("alice"), QStringLiteral("u"));
        clock_->advance(seconds(1));
        for (int i = 0; i < k.unreadLater; ++i) unread << send(*bob_, QStringLiteral("alice"), QStringLiteral("v"));
        ASSERT_EQ(unread.size(), 22);

        const auto log = recordOps({kSendReceipts, kCleanUnread});
        const auto reported = captureIds(kSendReceipts);
        c->setUnreadInfo(22, mark, std::nullopt);
        run(c->reloadMessages());
        EXPECT_EQ(c->state().firstUnreadMessageId, unread.first());
        QSet<QString> all;
        for (const QStringList& call : *reported) all.unite(QSet<QString>(call.cbegin(), call.cend()));
        for (const QString& id : unread) EXPECT_TRUE(all.contains(id)) << "never reported read: " << id.toStdString();
        EXPECT_EQ(*log, (QStringList{kSendReceipts, kCleanUnread}));
    }
}

// Own messages above the unread ones do not end the seek while fewer unread
// ones are listed than the service counts: they lie under them.
TEST_F(ChatLoadingTest, OwnMessagesAboveTheUnreadOnesDoNotEndTheSeek) {
    fromBob(3, QStringLiteral("before"));
    clock_->advance(seconds(1));
    const qint64 mark = clock_->nowSecs();
    const QStringList unread = fromBob(5, QStringLiteral("u"));
    for (int i = 0; i < 80; ++i) {
        clock_->advance(seconds(1));
        send(*alice_, QStringLiteral("bob"), QStringLiteral("own"));
    }
    const auto log = recordOps({kSendReceipts, kCleanUnread});
    const auto reported = captureIds(kSendReceipts);
    chat()->setUnreadInfo(5, mark, std::nullopt);
    run(chat()->reloadMessages());
    EXPECT_EQ(chat()->state().firstUnreadMessageId, unread.first());
    QSet<QString> all;
    for (const QStringList& call : *reported) all.unite(QSet<QString>(call.cbegin(), call.cend()));
    for (const QString& id : unread) EXPECT_TRUE(all.contains(id)) << "never reported read: " << id.toStdString();
    EXPECT_EQ(*log, (QStringList{kSendReceipts, kCleanUnread}));
}

// A message pushed while the seek pages back is reported read at once, but
// the conversation is marked read by the load alone, once every older
// unread message had its receipt: not when a page of them failed.
TEST_F(ChatLoadingTest, AMessagePushedDuringTheSeekLeavesTheMarkToTheLoad) {
    clock_->advance(seconds(1));
    const qint64 mark = clock_->nowSecs();
    const QStringList unread = fromBob(100);
    const auto late = run(alice_->messages().findMessages({unread[10]}));  // its push was held up
    ASSERT_TRUE(late.hasData() && late.data->size() == 1);
    ChatNotifier* c = chat();
    const std::shared_ptr<OpTap> history = tapOp(*core_, kHistory);
    history->failWhen = [&](const QJsonObject&) { return history->calls.size() >= 3; };
    history->rewrite = [&](const QJsonObject&, QJsonObject answer) {
        if (history->calls.size() == 2) {
            EXPECT_TRUE(c->addMessage(late.data->first(), true));
        }
        return answer;
    };
    const auto log = recordOps({kSendReceipts, kCleanUnread});
    const auto reported = captureIds(kSendReceipts);
    c->setUnreadInfo(100, mark, std::nullopt);
    run(c->reloadMessages());
    // The pushed message's receipts and the load's own went out; one more
    // call on the link is answered after whatever was sent before it.
    QStringList all;
    const auto sent = [&] {
        all.clear();
        for (const QStringList& call : *reported) all += call;
        return all.contains(unread[10]) && all.contains(unread[99]);
    };
    EXPECT_TRUE(waitUntil(sent));
    run(alice_->conversations().getConversation(kBob));
    EXPECT_EQ(history->calls.size(), 3);
    EXPECT_TRUE(all.contains(unread[10]));
    EXPECT_FALSE(all.contains(unread[9]));
    EXPECT_FALSE(log->contains(kCleanUnread));
}

// A filtered heartbeat must not make a full batch look like the end of history.
TEST_F(ChatLoadingTest, FullDividerBatchWithAFilteredRecordKeepsPaging) {
    fromBob(50, QStringLiteral("read"));
    const qint64 cursor = clock_->nowSecs();
    QStringList unread = fromBob(30, QStringLiteral("u"));
    sendCustom(*bob_, QStringLiteral("alice"), QStringLiteral(R"({"type":"call_heartbeat"})"));
    unread += fromBob(39, QStringLiteral("v"));
    if (HasFatalFailure()) return;
    chat()->setUnreadInfo(69, cursor, std::nullopt);
    run(chat()->reloadMessages());
    EXPECT_EQ(chat()->state().firstUnreadMessageId, unread.first());
    EXPECT_EQ(chat()->state().messages.size(), 119);
    EXPECT_TRUE(chat()->state().hasMore);
}

// ---------------------------------------------------------------- paging

TEST_F(ChatLoadingTest, OlderPagesSkipDeletedIdsAndStopAtTheEnd) {
    const QStringList ids = fromBob(30);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    ASSERT_EQ(idsOf(c->state().messages), ids.mid(10));
    ASSERT_TRUE(c->state().hasMore);
    EXPECT_TRUE(waitUntil([&] { return c->state().showName == QStringLiteral("Bob"); }));
    c->setState(c->state().copyWith({.locallyDeletedMessageIds = QSet<QString>{ids[4]}}));

    const auto log = recordOps({kHistory});
    run(c->loadMoreMessages());
    QStringList expected = ids;
    expected.removeAt(4);
    EXPECT_EQ(idsOf(c->state().messages), expected);
    EXPECT_FALSE(c->state().hasMore);
    EXPECT_FALSE(c->state().isLoadingMore);
    run(c->loadMoreMessages());
    EXPECT_EQ(log->count(kHistory), 1);
}

// ---------------------------------------------------------------- refresh

TEST_F(ChatLoadingTest, TicksWaitForTheFirstLoadAndForEachOther) {
    fromBob(2);
    const auto log = recordOps({kHistory});
    ChatNotifier* c = chat();
    c->startHeartbeat();
    clock_->advance(ChatNotifier::refreshPeriod);
    drainEvents();
    EXPECT_EQ(log->count(kHistory), 0);

    auto loading = c->reloadMessages();
    run(c->syncNewMessages());
    run(std::move(loading));
    EXPECT_EQ(log->count(kHistory), 1);

    auto first = c->syncNewMessages();
    // Asked twice while the first waits: one more follows it.
    auto second = c->syncNewMessages();
    auto third = c->syncNewMessages();
    EXPECT_TRUE(second.isReady() && third.isReady());
    run(std::move(first));
    EXPECT_EQ(log->count(kHistory), 3);
    clock_->advance(ChatNotifier::refreshPeriod);
    drainEvents();
    EXPECT_EQ(log->count(kHistory), 4);
}

// The link came back while a tick's refresh was failing: the reconnect's
// refresh follows it from the newest message listed at the reconnect, pages
// through everything missed, and fills the gap below a message pushed after
// the reconnect, each message once.
TEST_F(ChatLoadingTest, AReconnectDuringATickCatchesUpEverythingMissedBelowWhatCameLive) {
    const QStringList seen = fromBob(2);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    const QStringList missed = fromBob(130, QStringLiteral("m"));
    const QString live = send(*bob_, QStringLiteral("alice"), QStringLiteral("live"));
    const auto newest = run(alice_->messages().getHistoryMessageList(1, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("bob"),
                                                                     QString(), QString()));
    ASSERT_TRUE(newest.hasData() && newest.data->size() == 1 && newest.data->first().msgID == live);

    int pages = 0;
    failOp(*core_, kHistory, SDK_ERR_NETWORK, QStringLiteral("no connection"),
           [&pages](const QJsonObject&) { return pages++ == 0; });
    auto tick = c->syncNewMessages();  // its page is refused: the link is still down
    c->syncNewMessages();              // the reconnect, while the tick waits
    ASSERT_TRUE(c->addMessage(newest.data->first(), true));  // pushed once the link is back
    run(std::move(tick));
    EXPECT_EQ(idsOf(c->state().messages), seen + missed + QStringList{live});
    EXPECT_EQ(pages, 4);  // the tick's, then 20, 100 and the last 11
}

TEST_F(ChatLoadingTest, RefreshKeepsDeletedMessagesOutAndStillMarksRead) {
    const QStringList ids = fromBob(3);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    // The newest message was deleted on this device.
    QList<ChatMessage> kept = c->state().messages.mid(0, 2);
    c->setState(c->state().copyWith({.messages = kept, .locallyDeletedMessageIds = QSet<QString>{ids[2]}}));
    const auto log = recordOps({kHistory, kCleanUnread});
    run(c->syncNewMessages());
    drainEvents();  // the read mark goes out with the arrivals' reports
    EXPECT_EQ(log->count(kCleanUnread), 1);
    EXPECT_EQ(idsOf(c->state().messages), ids.mid(0, 2));

    const QString next = send(*bob_, QStringLiteral("alice"), QStringLiteral("next"));
    run(c->syncNewMessages());
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{ids[0], ids[1], next}));
}

TEST_F(ChatLoadingTest, RefreshReadsReceiptsOfTheTwentyNewestOwnSentOnceTheUserIsKnown) {
    QStringList own;
    for (int i = 0; i < 50; ++i) {
        // Sent as the chat sends, with a read receipt asked for.
        const MessageSendResult sent = run(MessageManager::sendTextMessage(QStringLiteral("m") + QString::number(i), {},
                                                                            QStringLiteral("bob")));
        ASSERT_TRUE(sent.message);
        own << sent.message->msgId();
    }
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    run(c->loadMoreMessages(30));
    ASSERT_EQ(c->state().messages.size(), 50);
    run(bob_->messages().sendMessageReadReceipts(own));

    const auto asked = captureIds(kGetReceipts);
    run(c->syncNewMessages());
    EXPECT_TRUE(asked->isEmpty());  // no user id yet

    knowOwnId();
    run(c->syncNewMessages());
    ASSERT_EQ(asked->size(), 1);
    EXPECT_EQ(asked->first(), own.mid(30));
    for (const ChatMessage& m : c->state().messages)
        EXPECT_EQ(m.isPeerRead().value_or(false), own.indexOf(m.msgId()) >= 30) << m.text()->toStdString();

    // The same receipts again change nothing: the list and its records stay.
    const QList<ChatMessage> before = c->state().messages;
    run(c->syncNewMessages());
    EXPECT_EQ(asked->size(), 2);
    EXPECT_TRUE(c->state().messages.isSharedWith(before));
}

// ---------------------------------------------------------------- lost updates

TEST_F(ChatLoadingTest, ChangesDuringATickSurviveIt) {
    knowOwnId();
    const QString mine = send(*alice_, QStringLiteral("bob"), QStringLiteral("mine"));
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    const QString theirs = send(*bob_, QStringLiteral("alice"), QStringLiteral("theirs"));
    clock_->advance(seconds(1));
    const ChatMessage pending = tempText(QStringLiteral("later"), clock_->nowSecs());

    // While the tick waits for the receipts, the own message is marked
    // failed and another send starts.
    onOp(kGetReceipts, [&](const QJsonObject&) {
        QList<ChatMessage> now = c->state().messages;
        now[0] = now[0].copyWith({.localCustomInt = 20003, .status = 3});
        now.append(pending);
        putMessages(c, now);
    });
    run(c->syncNewMessages());

    const QList<ChatMessage>& after = c->state().messages;
    ASSERT_EQ(idsOf(after), (QStringList{mine, theirs, pending.msgId()}));
    EXPECT_EQ(after[0].status(), 3);
    EXPECT_EQ(after[0].localCustomInt(), 20003);
}

// A page waits for the receipts of the user's own messages before it is
// listed. Whatever changes its messages meanwhile (the sender changes one
// and revokes another, the peer reads the user's) shows once it is listed,
// on each path that fetches pages: the refresh and the older pages.
TEST_F(ChatLoadingTest, ChangesHeardWhileAPageWaitsForItsReceiptsShowOnceItIsListed) {
    knowOwnId();
    std::function<void()> duringReceipts;  // once, when the next receipts are asked for
    onOp(kGetReceipts, [&](const QJsonObject&) {
        if (auto changes = std::exchange(duringReceipts, {})) changes();
    });
    const std::unique_ptr<ChatSdk> carol = signIn(QStringLiteral("carol"));
    struct Path {
        const char* name;
        ChatSdk* peer;
        QString peerID;
        int newerTexts;  // the peer's texts after the page's messages, which the first load lists instead
        std::function<QCoro::Task<>(ChatNotifier*)> fetch;
    };
    const QList<Path> paths{
        {"refresh", bob_.get(), QStringLiteral("bob"), 0, [](ChatNotifier* c) { return c->syncNewMessages(); }},
        {"older page", carol.get(), QStringLiteral("carol"), ChatNotifier::firstLoadBatch,
         [](ChatNotifier* c) { return c->loadMoreMessages(); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        ChatNotifier* c = chat(QStringLiteral("c2c_") + path.peerID);
        const QString earlier = send(*alice_, path.peerID, QStringLiteral("earlier"));
        if (path.newerTexts == 0) run(c->reloadMessages());
        clock_->advance(seconds(1));
        const QString changed = send(*path.peer, QStringLiteral("alice"), QStringLiteral("before the change"));
        const QString revoked = send(*path.peer, QStringLiteral("alice"), QStringLiteral("taken back"));
        const QString mine = send(*alice_, path.peerID, QStringLiteral("mine"));
        for (int i = 0; i < path.newerTexts; ++i) {
            clock_->advance(seconds(1));
            send(*path.peer, QStringLiteral("alice"), QStringLiteral("newer ") + QString::number(i));
        }
        if (path.newerTexts > 0) run(c->reloadMessages());
        ASSERT_FALSE(idsOf(c->state().messages).contains(changed));
        const auto found = run(alice_->messages().findMessages({changed}));
        ASSERT_TRUE(found.hasData() && found.data->size() == 1);
        SdkMessage edited = found.data->first();
        ASSERT_TRUE(edited.textElem);
        edited.textElem->text = QStringLiteral("after the change");
        const ChatMessage after = ChatMessage::fromSdkMessage(edited);

        // The page is on its way; the changes come in while its receipts are asked for.
        duringReceipts = [&] {
            c->updateMessageStatus(changed, ImMessageStatusUpdate{.newMsg = after});
            c->updateMessageStatus(revoked, ImMessageStatusUpdate{.status = MessageStatus::revokedByApp,
                                                                  .revokerID = QStringLiteral("bob")});
            c->updateMessageReadCounts(mine, true, 1, 0);
        };
        run(path.fetch(c));
        ASSERT_FALSE(duringReceipts) << "no receipts were asked for";

        QHash<QString, ChatMessage> listed;
        for (const ChatMessage& m : c->state().messages) listed.insert(m.msgId(), m);
        ASSERT_TRUE(listed.contains(earlier) && listed.contains(changed) && listed.contains(revoked) &&
                    listed.contains(mine));
        EXPECT_EQ(listed[changed].text(), QStringLiteral("after the change"));
        EXPECT_EQ(listed[revoked].status(), MessageStatus::revokedByApp);
        EXPECT_EQ(listed[revoked].revokerID(), QStringLiteral("bob"));
        EXPECT_EQ(listed[mine].isPeerRead(), true);
        EXPECT_EQ(listed.size(), c->state().messages.size());
    }
}

TEST_F(ChatLoadingTest, AFailedTempAtTheNewestEndDoesNotStopTheRefresh) {
    const QStringList first = fromBob(1);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    clock_->advance(seconds(1));
    const ChatMessage failed = tempText(QStringLiteral("lost"), clock_->nowSecs(), 3);
    putMessages(c, c->state().messages + QList<ChatMessage>{failed});
    clock_->advance(seconds(1));
    const QString newer = send(*bob_, QStringLiteral("alice"), QStringLiteral("newer"));

    run(c->syncNewMessages());
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{first[0], failed.msgId(), newer}));
}

// A message pushed while the first load waits for its page, which the
// service had read before the message came: the load lists it with the page
// and reports it read before it marks the conversation read.
TEST_F(ChatLoadingTest, AMessagePushedWhileTheFirstLoadWaitsIsListedAndReportedBeforeTheMark) {
    const QStringList ids = fromBob(2);
    const auto found = run(alice_->messages().findMessages({ids[1]}));
    ASSERT_TRUE(found.hasData() && found.data->size() == 1);
    ChatNotifier* c = chat();
    const std::shared_ptr<OpTap> history = tapOp(*core_, kHistory);
    history->rewrite = [&](const QJsonObject&, QJsonObject answer) {
        if (history->calls.size() > 1) return answer;
        QJsonArray page = answer.value(QLatin1String("messageList")).toArray();
        for (qsizetype i = page.size() - 1; i >= 0; --i)
            if (page.at(i).toObject().value(QLatin1String("msgID")).toString() == ids[1]) page.removeAt(i);
        answer.insert(QStringLiteral("messageList"), page);
        EXPECT_TRUE(c->addMessage(found.data->first(), true));  // pushed before the page is listed
        return answer;
    };
    const auto log = recordOps({kSendReceipts, kCleanUnread});
    const auto reported = captureIds(kSendReceipts);
    run(c->reloadMessages());
    drainEvents();
    EXPECT_EQ(idsOf(c->state().messages), ids);
    ASSERT_FALSE(reported->isEmpty());
    EXPECT_TRUE(reported->first().contains(ids[1]));
    EXPECT_EQ(*log, (QStringList{kSendReceipts, kCleanUnread}));
}

// ---------------------------------------------------------------- leaving

// A chat left keeps only the user's own messages still being sent from here,
// which opening it again carries over; a peer's message under an id of that
// form goes with the rest, and so does what a load still running brings in.
TEST_F(ChatLoadingTest, ALeftChatKeepsOnlyOwnUnsentMessagesForItsNextOpening) {
    const QStringList ids = fromBob(2);
    ChatNotifier* c = chat();
    CurrentChatConversation* current = container_->read(currentChatConversationProvider);
    current->setConversationId(kBob);
    run(c->reloadMessages());
    clock_->advance(seconds(1));
    const ChatMessage unsent = tempText(QStringLiteral("pending"), clock_->nowSecs(), 3);
    const ChatMessage peers = message({.msgId = QStringLiteral("temp_1700000000000_1"),
                                       .conversationID = kBob,
                                       .type = 1,
                                       .text = QStringLiteral("not mine"),
                                       .timestamp = clock_->nowSecs()});
    putMessages(c, c->state().messages + QList<ChatMessage>{unsent, peers});

    current->clear();
    EXPECT_EQ(idsOf(c->state().messages), QStringList{unsent.msgId()});
    EXPECT_FALSE(c->state().hasLoaded);
    putMessages(c, c->state().messages + QList<ChatMessage>{peers});  // a late page
    EXPECT_EQ(idsOf(c->state().messages), QStringList{unsent.msgId()});

    current->setConversationId(kBob);
    run(c->reloadMessages());
    EXPECT_EQ(idsOf(c->state().messages), ids + QStringList{unsent.msgId()});
    EXPECT_TRUE(c->state().hasLoaded);
}

// A load still running when its chat is left (another tab, another chat)
// reports nothing read: the person saw neither what it brought nor what
// arrived meanwhile, and it leaves the chat as leaving left it. Opened
// again, the chat loads afresh and is read.
TEST_F(ChatLoadingTest, ALoadThatEndsAfterItsChatWasLeftReportsNothingRead) {
    fromBob(2);
    const auto log = recordOps({kHistory, kCleanUnread});
    ChatNotifier* c = chat();
    CurrentChatConversation* current = container_->read(currentChatConversationProvider);
    current->setConversationId(kBob);
    QCoro::Task<> loading = c->reloadMessages();  // under way: its history is asked for
    current->clear();
    run(std::move(loading));
    EXPECT_EQ(log->count(kHistory), 1);
    EXPECT_EQ(log->count(kCleanUnread), 0);
    EXPECT_FALSE(c->state().hasLoaded);
    EXPECT_FALSE(c->state().isLoading);
    EXPECT_TRUE(c->state().messages.isEmpty());

    current->setConversationId(kBob);
    run(c->reloadMessages());
    EXPECT_EQ(log->count(kCleanUnread), 1);
}

// ---------------------------------------------------------------- notification clicks

TEST_F(ChatLoadingTest, ANotificationClickReloadsTheOpenChat) {
    const QStringList ids = fromBob(1);
    container_->read(currentChatConversationProvider)->setConversationId(kBob);
    NotificationUtil::onNotificationClick(kBob);
    ASSERT_TRUE(waitUntil([&] { return chat()->state().hasLoaded; }));
    EXPECT_EQ(idsOf(chat()->state().messages), ids);
    EXPECT_TRUE(ports_.navigator->calls.isEmpty());
}

}  // namespace
}  // namespace velora::test
