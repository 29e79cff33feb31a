/*
 * Checks how messages reach a loaded chat and how they change there. Arrivals go in through
 * addMessage, which refuses duplicates and bookkeeping and, when asked, queues read receipts
 * followed by the conversation's read mark. Placeholders for files, videos and rich text get their
 * shown status from their payload, age and upload records. The last tests take the longer path
 * through the IM manager: bob's SDK sends, revokes or modifies, and the open chat's state follows.
 * Reports and some state changes run from the event queue, so checks call drainEvents or waitUntil
 * before looking.
 */
#include "conversation_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "im/im_listener/im_listener_manager.h"
#include "core/storage/user_storage.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/pending_file_upload.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "domain/conversation/conversation.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

using std::chrono::seconds;

const QString kBob = QStringLiteral("c2c_bob");
const QString kCleanUnread = QStringLiteral("conversation.cleanUnread");
const QString kSendReceipts = QStringLiteral("message.sendReadReceipts");

QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

class ChatUpdatesTest : public ChatFixture {
protected:
    // Bob's text, asking for a read receipt as the client's texts do, as
    // alice's SDK holds it.
    SdkMessage fromBob(const QString& text) {
        const auto created = run(bob_->messages().createTextMessage(text));
        const auto sent = run(bob_->messages().sendMessage(created.data.value_or(SdkMessage{}), QStringLiteral("alice"),
                                                           {}, SDK_PRIORITY_DEFAULT, false, std::nullopt, true));
        EXPECT_EQ(sent.code, 0);
        const auto found = run(alice_->messages().findMessages({sent.data.value_or(SdkMessage{}).msgID}));
        // EXPECT does not stop the helper, so the return below tests again and hands out an empty
        // message instead of reading from an empty list.
        EXPECT_TRUE(found.hasData() && !found.data->isEmpty());
        return found.hasData() && !found.data->isEmpty() ? found.data->first() : SdkMessage{};
    }
};

// ---------------------------------------------------------------- placeholder repair

struct RepairCase {
    const char* name;
    QString kind;         // "file", "video" or "richText"
    QJsonObject payload;  // besides "type"
    bool own;
    // Status before the repair. 1 is sending, 2 sent, 3 failed and 5 revoked; expected uses the
    // same numbers.
    int status;
    qint64 ageSecs;  // -1: no time
    bool withUrl;
    int localCustomInt;
    int expected;
};

// Builds the message a table row describes. The payload, with its type added, is stored as a JSON
// string under custom_elem_data, so the flags are read by parsing that string.
ChatMessage placeholder(const RepairCase& c, const QString& id, qint64 now) {
    QJsonObject payload = c.payload;
    payload.insert(QStringLiteral("type"), c.kind);
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = kBob;
    f.type = MessageType::custom;
    f.isSelf = c.own;
    f.status = c.status;
    // An age of 601 gives now - 601; -1 gives 0, which stands for no time and not for a moment in
    // 1970.
    f.timestamp = c.ageSecs < 0 ? 0 : now - c.ageSecs;
    f.localCustomInt = c.localCustomInt;
    f.customData = QJsonObject{{QStringLiteral("custom_elem_data"), json(payload)}};
    const QString url = QStringLiteral("http://127.0.0.1/f/1");
    if (c.kind == QLatin1String("file") && c.withUrl) f.fileUrl = url;
    if (c.kind == QLatin1String("video") && c.withUrl) f.videoUrl = url;
    // The image piece is there with or without a URL. An empty one makes it a rich text whose
    // image is not available yet.
    if (c.kind == QLatin1String("richText"))
        f.richTextPieces = QList<RichTextPiece>{RichTextPiece::textPiece(QStringLiteral("x")),
                                                RichTextPiece::imagePiece(c.withUrl ? url : QString())};
    return ChatMessage(std::move(f));
}

TEST_F(ChatUpdatesTest, PlaceholderRepairFollowsItsTable) {
    // Files and videos say uploading while unfinished, rich text says pending.
    const QJsonObject uploading{{"uploading", true}};
    const QJsonObject failed{{"failed", true}};
    const QJsonObject pendingRich{{"pending", true}};
    // Finished uploads become 2, except that a revoke stays and an own message the service refused
    // stays 3, while another's 3 is lifted to 2. A failed flag or the local failure mark wins over
    // a URL. For another's placeholder age decides: a file of 540 s is still sending and one of
    // 601 s has failed, rich text passes at 60 s and fails at 180 s, and a missing URL counts as
    // unfinished even without a flag. Without a time there is no age, so it stays at 1.
    const QList<RepairCase> cases{
        {"done, failed, another's", "file", failed, false, 1, 10, true, 0, 3},
        {"done, sending", "file", {}, true, 1, 10, true, 0, 2},
        {"done, own, refused: stays failed", "video", {}, true, 3, 10, true, 0, 3},
        {"done, another's, failed status", "video", {}, false, 3, 10, true, 0, 2},
        {"done, revoked stays", "file", {}, false, 5, 10, true, 0, 5},
        {"own pending, failed status stays", "file", uploading, true, 3, 10, false, 0, 3},
        {"own pending, upload-failure mark", "video", uploading, true, 1, 10, true, localUploadFailedMark, 3},
        {"own pending, failed flag", "file", QJsonObject{{"uploading", true}, {"failed", true}}, true, 2, 10, true, 0, 3},
        {"own pending, another device", "richText", pendingRich, true, 2, 1000, true, 0, 1},
        {"another's pending, failed flag", "richText", QJsonObject{{"pending", true}, {"failed", true}}, false, 1, 10, true, 0, 3},
        {"another's file 10 min 1 s", "file", uploading, false, 1, 601, true, 0, 3},
        {"another's file 9 min", "file", uploading, false, 1, 540, true, 0, 1},
        {"another's video without URL 11 min", "video", {}, false, 2, 660, false, 0, 3},
        {"another's rich text 3 min", "richText", pendingRich, false, 1, 180, true, 0, 3},
        {"another's rich text image without URL 1 min", "richText", {}, false, 2, 60, false, 0, 1},
        {"another's pending without time", "file", uploading, false, 1, -1, true, 0, 1},
    };
    ChatNotifier* c = chat();
    const qint64 now = clock_->nowSecs();
    int n = 0;
    for (const RepairCase& k : cases) {
        const ChatMessage m = placeholder(k, QStringLiteral("p") + QString::number(n++), now);
        EXPECT_EQ(c->fixPlaceholderMessageStatus(m).status(), k.expected) << k.name;
    }
    // Not a placeholder: unchanged, the very same message.
    const ChatMessage text(ChatMessageFields{.msgId = "t", .type = 1, .status = 1});
    // Compared as whole messages, so a text with status 1 must not be turned into a sent one.
    EXPECT_EQ(c->fixPlaceholderMessageStatus(text), text);
}

TEST_F(ChatUpdatesTest, OwnUploadsAreSendingWhileTheyRunAndFailOnceWhenInterrupted) {
    ChatNotifier* c = chat();
    const RepairCase own{"own", "video", QJsonObject{{"uploading", true}}, true, 1, 10, false, 0, 0};
    const qint64 now = clock_->nowSecs();
    run(c->reloadMessages());

    // The sets of running and locally started uploads are reached by static calls, so they are
    // shared by all chats and are filled here directly.
    ChatNotifier::activeCosUploads().insert(QStringLiteral("running"));
    EXPECT_EQ(c->fixPlaceholderMessageStatus(placeholder(own, QStringLiteral("running"), now)).status(), 1);
    PendingFileUpload stored{QStringLiteral("stored"), kBob, QStringLiteral("a.mp4"), QStringLiteral("/tmp/a.mp4"), 5, 1};
    // A stored upload record is enough to keep the placeholder at 1, though no upload of that id
    // is running.
    ASSERT_TRUE(UserStorage::instance().savePendingFileUpload(stored.toJson().toJsonObject()));
    EXPECT_EQ(c->fixPlaceholderMessageStatus(placeholder(own, QStringLiteral("stored"), now)).status(), 1);

    // Started here, yet neither running nor stored: the upload was cut off, and the answer is 3.
    ChatNotifier::locallyInitiatedMsgIds().insert(QStringLiteral("gone"));
    const ChatMessage gone = placeholder(own, QStringLiteral("gone"), now);
    // It has to be in the state as well, because the queued change looks there for the message to
    // mark.
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{gone}}));
    EXPECT_EQ(c->fixPlaceholderMessageStatus(gone).status(), 3);
    EXPECT_EQ(c->state().messages.first().status(), 1);  // marked failed after the current operation
    EXPECT_EQ(c->fixPlaceholderMessageStatus(gone).status(), 3);
    drainEvents();
    EXPECT_EQ(c->state().messages.first().status(), 3);
}

// ---------------------------------------------------------------- taking messages in

TEST_F(ChatUpdatesTest, AddMessageTakesEachShownMessageOnceAndMarksReadOnlyWhenAsked) {
    ChatNotifier* c = chat();
    const SdkMessage first = fromBob(QStringLiteral("one"));
    EXPECT_FALSE(c->addMessage(first));  // not loaded yet
    EXPECT_TRUE(c->state().messages.isEmpty());
    run(c->reloadMessages());
    // The refused message is not lost: the first load brings it in from the history.
    ASSERT_EQ(c->state().messages.size(), 1);

    // Recording starts after the load, so whatever the load itself reports is not counted.
    const auto log = recordOps({kCleanUnread, kSendReceipts});
    const SdkMessage quiet = fromBob(QStringLiteral("two"));
    EXPECT_TRUE(c->addMessage(quiet, false));
    EXPECT_FALSE(c->addMessage(quiet, false));
    drainEvents();
    EXPECT_TRUE(log->isEmpty());

    const SdkMessage loud = fromBob(QStringLiteral("three"));
    EXPECT_TRUE(c->addMessage(loud, true));
    drainEvents();
    // The receipt first: the conversation counts as read only up to what was reported.
    EXPECT_EQ(*log, (QStringList{kSendReceipts, kCleanUnread}));
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{first.msgID, quiet.msgID, loud.msgID}));

    // Call bookkeeping never shows.
    sendCustom(*bob_, QStringLiteral("alice"), QStringLiteral(R"({"type":"call_heartbeat"})"));
    const auto heartbeat =
        run(alice_->messages().getHistoryMessageList(1, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("bob"), {}));
    ASSERT_TRUE(heartbeat.hasData() && heartbeat.data->size() == 1);
    EXPECT_FALSE(c->addMessage(heartbeat.data->first()));

    ChatNotifier* self = chat(QStringLiteral("c2c_alice"));
    run(self->reloadMessages());
    // Nested text: the inner data is a JSON string inside the record, and the record becomes a
    // string again under custom_elem_data.
    const QJsonObject callRecord{{"data", R"({"call_type":1,"data":{"cmd":"hangup"}})"}, {"inviter", "alice"},
                                 {"actionType", 1}, {"groupID", ""}};
    ChatMessageFields record{.msgId = "call1", .conversationID = "c2c_alice", .type = MessageType::custom, .isSelf = true,
                             .status = 2, .timestamp = clock_->nowSecs()};
    record.customData = QJsonObject{{"custom_elem_data", json(callRecord)}};
    EXPECT_FALSE(self->addMessage(ChatMessage(record)));
}

TEST_F(ChatUpdatesTest, ABurstOfArrivalsIsReportedReadOnceAndAFailedReceiptGoesAgain) {
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    std::vector<SdkMessage> burst;
    // Sent before the taps are set, so the calls counted below come from addMessage alone.
    for (int i = 0; i < 30; ++i) burst.push_back(fromBob(QStringLiteral("burst %1").arg(i)));
    // A tap records the arguments of its operation and, while failWhen holds for them, makes the
    // call answer failCode.
    const auto marks = tapOp(*core_, kCleanUnread);
    const auto receipts = tapOp(*core_, kSendReceipts);
    auto idsOfCall = [&](qsizetype call) {
        QStringList ids;
        for (const QJsonValue& id : receipts->calls.at(call).value(QStringLiteral("msgIDList")).toArray())
            ids << id.toString();
        return ids;
    };

    // Taken in one slice of work: one read mark and one receipts call for all of them.
    QStringList expected;
    // No event runs between these calls. The reports wait in the queue and gather all 30 ids
    // before drainEvents lets them go.
    for (const SdkMessage& m : burst) {
        EXPECT_TRUE(c->addMessage(m, true));
        expected << m.msgID;
    }
    drainEvents();
    EXPECT_EQ(marks->calls.size(), 1);
    ASSERT_EQ(receipts->calls.size(), 1);
    EXPECT_EQ(idsOfCall(0), expected);

    // A receipts call the service fails goes again after a pause, with what came meanwhile.
    receipts->failCode = SDK_ERR_FAILED;
    receipts->failWhen = [](const QJsonObject&) { return true; };
    const SdkMessage refused = fromBob(QStringLiteral("refused once"));
    EXPECT_TRUE(c->addMessage(refused, true));
    drainEvents();
    ASSERT_EQ(receipts->calls.size(), 2);
    EXPECT_EQ(marks->calls.size(), 1) << "marked read past a receipt the service did not take";
    // The service would take a call again from here, but the pause is still running, so the next
    // id joins the waiting one.
    receipts->failWhen = {};
    const SdkMessage later = fromBob(QStringLiteral("later"));
    EXPECT_TRUE(c->addMessage(later, true));
    drainEvents();
    EXPECT_EQ(receipts->calls.size(), 2) << "a second call went out while the first one's retry waited";
    // The virtual clock moves exactly by the pause, which makes the retry due without real
    // waiting.
    clock_->advance(ChatNotifier::readReportRetryPause);
    drainEvents();
    ASSERT_EQ(receipts->calls.size(), 3);
    EXPECT_EQ(idsOfCall(2), (QStringList{refused.msgID, later.msgID}));
    EXPECT_EQ(marks->calls.size(), 2);

    // A refusal no retry changes (a message this user may no longer see) is
    // final at once: the others of its call go one by one, the refused one
    // is dropped, and the mark follows without a pause.
    const SdkMessage gone = fromBob(QStringLiteral("gone"));
    const SdkMessage kept = fromBob(QStringLiteral("kept"));
    receipts->failCode = SDK_ERR_MESSAGE_NOT_FOUND;
    // Refuses any list that holds gone. The trace is [gone, kept] refused, [gone] refused and
    // dropped, [kept] taken: three more calls, from 3 to 6, and one more mark, with the clock not
    // moved.
    receipts->failWhen = [id = gone.msgID](const QJsonObject& args) {
        return args.value(QStringLiteral("msgIDList")).toArray().contains(id);
    };
    EXPECT_TRUE(c->addMessage(gone, true));
    EXPECT_TRUE(c->addMessage(kept, true));
    drainEvents();
    ASSERT_EQ(receipts->calls.size(), 6);
    EXPECT_EQ(idsOfCall(3), (QStringList{gone.msgID, kept.msgID}));
    EXPECT_EQ(idsOfCall(4), QStringList{gone.msgID});
    EXPECT_EQ(idsOfCall(5), QStringList{kept.msgID});
    EXPECT_EQ(marks->calls.size(), 3);
}

// ---------------------------------------------------------------- changing messages

TEST_F(ChatUpdatesTest, UpdateMessageStatusSwapsTempsAndRevokes) {
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    const qint64 now = clock_->nowSecs();
    // The device flag and the local data are on the temporary message alone; the sent copy has
    // neither, so the merged one must take them over.
    ChatMessageFields tf{.msgId = "temp_1", .conversationID = kBob, .type = 1, .text = QStringLiteral("hi"),
                         .isSelf = true, .status = 1, .timestamp = now, .isFromThisDevice = true};
    tf.localCustomData = QStringLiteral(R"({"localFilePath":"/tmp/a"})");
    const ChatMessage temp(tf);
    const ChatMessage sent(ChatMessageFields{.msgId = "s1", .conversationID = kBob, .type = 1, .text = QStringLiteral("hi"),
                                             .isSelf = true, .status = 2, .timestamp = now + 1, .seq = QStringLiteral("7")});
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{temp, sent}}));

    // The sent copy came in by push before the send answered.
    c->updateMessageStatus(temp.msgId(), {.newMsg = sent});
    ASSERT_EQ(idsOf(c->state().messages), QStringList{QStringLiteral("s1")});
    EXPECT_TRUE(c->state().messages[0].isFromThisDevice());
    EXPECT_EQ(c->state().messages[0].localCustomData(), tf.localCustomData);

    // Without the temporary message the sent copy stays.
    c->updateMessageStatus(QStringLiteral("temp_gone"), {.newMsg = sent});
    EXPECT_EQ(idsOf(c->state().messages), QStringList{QStringLiteral("s1")});

    // A revoke marks the quotes of the message.
    ChatMessageFields reply{.msgId = "r1", .conversationID = kBob, .type = 1, .text = QStringLiteral("re"),
                            .status = 2, .timestamp = now + 2};
    // The quote points at s1 by id, which is how a revoke of s1 finds it.
    reply.quoteMessage = QuoteMessage{QStringLiteral("s1"), QStringLiteral("hi")};
    c->setState(c->state().copyWith({.messages = c->state().messages + QList<ChatMessage>{ChatMessage(reply)}}));
    // One call changes two entries: s1 itself and the quote inside r1.
    c->updateMessageStatus(QStringLiteral("s1"), {.status = 5, .revokerID = QStringLiteral("alice")});
    EXPECT_EQ(c->state().messages[0].status(), 5);
    EXPECT_EQ(c->state().messages[0].revokerID(), QStringLiteral("alice"));
    EXPECT_TRUE(c->state().messages[1].quoteMessage()->isRevoked);
}

// ---------------------------------------------------------------- through the IM core

class ChatThroughImCoreTest : public ChatUpdatesTest {
protected:
    void SetUp() override {
        ChatUpdatesTest::SetUp();
        // im_ stays null when the base has failed, and TearDown goes by that.
        if (HasFatalFailure()) return;
        im_ = container_->read(iMListenerManagerProvider);
        ASSERT_TRUE(run(im_->initSDK()));
        // Marks bob's chat as the open one, so that his messages are read on arrival.
        container_->read(currentChatConversationProvider)->setConversationId(kBob);
    }
    void TearDown() override {
        // Ended before the base takes down the container the manager was read from.
        if (im_) run(im_->dispose());
        ChatUpdatesTest::TearDown();
    }
    IMListenerManager* im_ = nullptr;
};

TEST_F(ChatThroughImCoreTest, PushedMessagesRevokesAndModificationsReachTheOpenChat) {
    ChatNotifier* c = chat();
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("earlier"));
    drainEvents();
    // The list is loaded too, since the unread count is read from there and not from the chat.
    run(list()->loadConversations(true));
    run(c->reloadMessages());
    ASSERT_EQ(c->state().messages.size(), 1);

    const auto created = run(bob_->messages().createTextMessage(QStringLiteral("hello")));
    const auto sent = run(bob_->messages().sendMessage(*created.data, QStringLiteral("alice"), {}));
    ASSERT_TRUE(waitUntil([&] { return c->state().messages.size() == 2; }));
    const auto unread = [&] { return list()->findById(kBob).value_or(Conversation{}).unreadCount; };
    EXPECT_TRUE(waitUntil([&] { return unread() == 0; }));
    // A late update could raise the count again after it had been 0, so it is checked once more
    // with the queue empty.
    drainEvents();
    EXPECT_EQ(unread(), 0);

    ASSERT_EQ(run(bob_->messages().revokeMessage(sent.data->msgID)).code, 0);
    ASSERT_TRUE(waitUntil([&] { return c->state().messages[1].status() == 5; }));

    // Bob's file placeholder, then the upload's result modifies it.
    const QJsonObject uploading{{"type", "file"}, {"fileName", "a.pdf"}, {"fileSize", 5}, {"uploading", true}};
    const auto made = run(bob_->messages().createCustomMessage(json(uploading)));
    const auto placed = run(bob_->messages().sendMessage(*made.data, QStringLiteral("alice"), {}));
    ASSERT_EQ(placed.code, 0);
    ASSERT_TRUE(waitUntil([&] { return c->state().messages.size() == 3; }));
    EXPECT_EQ(c->state().messages[2].status(), 1);
    // A copy with the same message id: modifyMessage finds the placeholder by it, and what changes
    // is the payload.
    SdkMessage modified = *placed.data;
    QJsonObject done = uploading;
    done.insert("uploading", false);
    // With uploading false and a URL the placeholder counts as done, which takes it from 1 to 2.
    done.insert("fileUrl", "http://127.0.0.1/f/a.pdf");
    modified.customElem->data = json(done);
    ASSERT_EQ(run(bob_->messages().modifyMessage(modified)).code, 0);
    ASSERT_TRUE(waitUntil([&] { return c->state().messages[2].status() == 2; }));
}

// The push missed a message while the link was down; the reconnect catches up.
TEST_F(ChatUpdatesTest, AReconnectSyncsTheOpenChat) {
    IMListenerManager* im = container_->read(iMListenerManagerProvider);  // not listening
    container_->read(currentChatConversationProvider)->setConversationId(kBob);
    ChatNotifier* c = chat();
    run(c->reloadMessages());
    sendText(*bob_, QStringLiteral("alice"), QStringLiteral("missed"));
    drainEvents();
    // The queue is empty and the chat still is too, so what arrives later can only come from the
    // reconnect.
    EXPECT_TRUE(c->state().messages.isEmpty());
    im->onConnectSuccess();
    ASSERT_TRUE(waitUntil([&] { return c->state().messages.size() == 1; }));
}

}  // namespace
}  // namespace velora::test
