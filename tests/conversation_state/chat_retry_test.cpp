/*
 * Retries messages whose send failed through a ChatNotifier, then checks the sender's own list
 * and, where a message should arrive, what the peer's SDK reads back. Failed messages are either
 * planted straight into the notifier's state or made to fail for real, by a refused send or an
 * upload that gives up. One shared flag switches the refusals, so a test can fail one attempt and
 * let the next through. The video fixture builds on the same base and swaps in its own uploader
 * and thumbnailer while a test runs.
 */
#include "chat_sending_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "domain/chat/temp_message_id.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "shared/media/file_uploader.h"
#include "shared/media/video_thumbnailer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

// A message without a custom element, or with data that is not JSON, yields an empty object, so a
// lookup on the result gives a default instead of crashing.
QJsonObject payloadOf(const SdkMessage& message) {
    return QJsonDocument::fromJson(message.customElem.value_or(SdkCustomElem{}).data.toUtf8()).object();
}

// Retries against the chat core, with sends refused while `refusing_` holds.
class ChatRetryTest : public ChatSendingTest {
protected:
    void SetUp() override {
        ChatSendingTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before core_ is dereferenced.
        if (HasFatalFailure()) return;
        // The predicate holds its own reference to the flag and reads it at each call, so flipping
        // *refusing_ takes effect on the next send without registering the failure again.
        failOp(*core_, QStringLiteral("message.send"), 20009, QStringLiteral("not friends"),
               [refusing = refusing_](const QJsonObject&) { return *refusing; });
    }

    // A message of this chat put in the list as the given record.
    ChatMessage listed(ChatNotifier* c, ChatMessageFields fields) {
        // These two fields are overwritten whatever the caller passed, so a planted record always
        // belongs to the notifier's chat and counts as the user's own.
        fields.conversationID = c->conversationID();
        fields.isSelf = true;
        const ChatMessage message(std::move(fields));
        // The record is appended, so straight after this call messages.last() is the planted one.
        c->setState(c->state().copyWith({.messages = c->state().messages + QList<ChatMessage>{message}}));
        return message;
    }

    // Reads up to 10 messages as the given account sees them: the one-to-one history with peer
    // when groupID is empty, otherwise the group's, with peer ignored. A failed query comes back
    // as an empty list, so callers need to check for presence and not just for absence.
    QList<SdkMessage> seenBy(ChatSdk& sdk, const QString& peer, const QString& groupID = {}) {
        const auto seen = groupID.isEmpty()
                              ? run(sdk.messages().getHistoryMessageList(10, SDK_GET_CLOUD_OLDER_MSG, peer, {}))
                              : run(sdk.messages().getHistoryMessageList(10, SDK_GET_CLOUD_OLDER_MSG, {}, groupID));
        return seen.hasData() ? *seen.data : QList<SdkMessage>{};
    }

    // Starts false so that groups and messages needed as groundwork go through until a test sets
    // it.
    std::shared_ptr<bool> refusing_ = std::make_shared<bool>(false);
};

TEST_F(ChatRetryTest, AFailedTemporaryMentionIsSentAgainAsPlainText) {
    const QString groupConversation = createGroup();
    ChatNotifier* c = chat(groupConversation);
    // A mention whose send never answered with a message of the SDK.
    const ChatMessage old = listed(c, {.msgId = nextTempMessageId(TempMessageKind::plain), .type = 1,
                                       .text = QStringLiteral("@Bob hi"), .senderID = QStringLiteral("alice"),
                                       .status = 3, .timestamp = clock_->nowSecs(),
                                       .atUserList = QStringList{QStringLiteral("bob")}});
    // Kept aside because the retry drops the record that carries this id.
    const QString tempID = old.msgId();
    *refusing_ = true;

    // Still refused: the new attempt's failed bubble takes the old one's place.
    EXPECT_FALSE(run(c->retryNativeMessage(tempID)));
    ASSERT_EQ(c->state().messages.size(), 1);
    const ChatMessage failed = c->state().messages.first();
    EXPECT_NE(failed.msgId(), tempID);
    EXPECT_EQ(failed.status(), 3);
    EXPECT_EQ(failed.text(), QStringLiteral("@Bob hi"));

    *refusing_ = false;
    // The second retry has to use the id of the new failed bubble, since the first temporary id is
    // no longer in the list.
    const std::optional<ChatMessage> sent = run(c->retryNativeMessage(failed.msgId()));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    const QList<SdkMessage> seen = seenBy(*bob_, {}, QStringLiteral("12345678"));
    const auto it = std::find_if(seen.cbegin(), seen.cend(), [&](const SdkMessage& m) { return m.msgID == sent->msgId(); });
    ASSERT_NE(it, seen.cend());
    EXPECT_EQ(it->textElem.value_or(SdkTextElem{}).text, QStringLiteral("@Bob hi"));
    // The mention survives as the characters "@Bob" in the text, but the resent message names
    // nobody to notify.
    EXPECT_TRUE(it->groupAtUserList.isEmpty());
}

TEST_F(ChatRetryTest, TemporaryCustomMessagesAreNotResent) {
    auto sends = recordOps({QStringLiteral("message.send")});
    ChatNotifier* c = chat();
    const QJsonObject rich{{"type", "richText"}, {"pieces", QJsonArray{QJsonObject{{"type", "text"}, {"text", "hi"}}}}};
    const QJsonObject callNotice{{"custom_elem_data", QStringLiteral(R"({"businessID":1,"actionType":1})")}};
    // Each pass leaves its record in the list, so last() is the record of the current payload and
    // the list ends with two entries, both still failed.
    for (const QJsonObject& payload : {rich, callNotice}) {
        const ChatMessage old = listed(c, {.msgId = nextTempMessageId(TempMessageKind::richText), .type = 2,
                                           .status = 3, .customData = payload});
        EXPECT_FALSE(run(c->retryNativeMessage(old.msgId())));
        EXPECT_EQ(c->state().messages.last().msgId(), old.msgId());
        EXPECT_EQ(c->state().messages.last().status(), 3);
    }
    EXPECT_EQ(c->state().messages.size(), 2);
    // Lets queued work run first; a send started in the background would otherwise be recorded
    // after the check and go unnoticed.
    drainEvents();
    EXPECT_TRUE(sends->isEmpty());
}

TEST_F(ChatRetryTest, AnSdkTextIsResentInItsPlace) {
    ChatNotifier* c = chat();
    // This delivered message takes index 0, so the retried one at index 1 can be seen to keep its
    // position.
    ASSERT_TRUE(run(c->sendTextMessage(QStringLiteral("before"))));
    *refusing_ = true;
    EXPECT_FALSE(run(c->sendTextMessage(QStringLiteral("again"))));
    // The SDK keeps a failed message on this device; it is what the list shows after a reload.
    const auto created = run(alice_->messages().createTextMessage(QStringLiteral("again")));
    // A refused send still hands back the message, now with an id and failed status, which is why
    // the data is asserted and not the success of the call.
    const auto failedSend = run(alice_->messages().sendMessage(created.data.value_or(SdkMessage{}), "bob", {}));
    ASSERT_TRUE(failedSend.data);
    QList<ChatMessage> messages = c->state().messages;
    // Swaps the failed bubble left by the notifier's own attempt for the SDK's record, so the list
    // goes from "before" plus bubble to "before" plus SDK message.
    messages.last() = ChatMessage::fromSdkMessage(*failedSend.data);
    c->setState(c->state().copyWith({.messages = messages}));
    *refusing_ = false;
    const QString id = failedSend.data->msgID;
    ASSERT_EQ(c->state().messages[1].status(), 3);

    QList<int> statuses;
    // Context object for the connection. Being declared after statuses it is destroyed first,
    // which disconnects the lambda before the list it writes to goes away.
    QObject watcher;
    QObject::connect(c, &ChatNotifier::changed, &watcher, [&] {
        for (const ChatMessage& m : c->state().messages)
            if (m.msgId() == id && (statuses.isEmpty() || statuses.last() != m.status())) statuses.append(m.status());
    });
    const std::optional<ChatMessage> resent = run(c->retryNativeMessage(id));
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->msgId(), id);
    EXPECT_EQ(idsOf(c->state().messages), (QStringList{messages.first().msgId(), id}));
    // Repeats of the same status are collapsed, so changes showing 1, 1, 2 are stored as 1, 2. The
    // expected pair means the message went to sending and then to sent without falling back to 3.
    EXPECT_EQ(statuses, (QList<int>{1, 2}));
    const QList<SdkMessage> seen = seenBy(*bob_, QStringLiteral("alice"));
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [&](const SdkMessage& m) { return m.msgID == id; }));
}

TEST_F(ChatRetryTest, AFileOrVideoWithoutALocalFileOfItsOwnIsNotResent) {
    auto sends = recordOps({QStringLiteral("message.send")});
    QTemporaryDir dir;
    // The file really exists, so the case of the peer's path can be turned down only because the
    // record is not from this device, not because the path is missing.
    const QString local = writeTestFile(dir.path(), QStringLiteral("r.txt"), "abc");
    struct Case {
        const char* name;
        std::optional<QString> fileUrl;
        bool fromThisDevice;
    };
    const QList<Case> cases{
        {"uploaded already", QStringLiteral("https://cdn.test/r.txt"), true},
        {"uploaded over plain http", QStringLiteral("http://cdn.test/r.txt"), true},
        {"no location", std::nullopt, true},
        {"a peer's path", local, false},
    };
    ChatNotifier* c = chat();
    int n = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The ids run from sdk-1 to sdk-4 and are not temporary ones. The location goes into both
        // URL fields so that one record can be offered to the file retry and to the video retry.
        const ChatMessage old = listed(c, {.msgId = QStringLiteral("sdk-%1").arg(++n), .type = 2, .status = 3,
                                           .videoUrl = t.fileUrl, .fileUrl = t.fileUrl,
                                           .fileName = QStringLiteral("r.txt"), .fileSize = 3,
                                           .isFromThisDevice = t.fromThisDevice});
        EXPECT_FALSE(run(c->retryFileMessage(old.msgId())));
        EXPECT_FALSE(run(c->retryVideoMessage(old.msgId())));
    }
    EXPECT_EQ(c->state().messages.size(), cases.size());
    drainEvents();
    EXPECT_TRUE(sends->isEmpty());
}

// Video sends over an upload that fails first and then works.
class VideoRetryTest : public ChatRetryTest {
protected:
    struct Uploader : FileUploader {
        bool fails = true;
        QCoro::Task<FileUploadResult> upload(QString fileName, QString, FileUploadUtil::ProgressCallback,
                                             QString) override {
            FileUploadResult result;
            if (fails)
                result.error = QStringLiteral("gave up");
            else
                result.url = QStringLiteral("https://cdn.test/") + fileName;
            co_return result;
        }
    };
    // Offers no cover image, so the video sends here have to manage without one.
    struct NoCover : VideoThumbnailer {
        QCoro::Task<std::optional<QString>> thumbnail(QString) override { co_return std::nullopt; }
    };

    void SetUp() override {
        ChatRetryTest::SetUp();
        if (HasFatalFailure()) return;
        // The installed pointers refer to members of this fixture, so TearDown must take them out
        // again before the fixture is destroyed.
        FileUploader::install(&uploader_);
        VideoThumbnailer::install(&thumbnailer_);
        video_ = writeTestFile(dir_.path(), QStringLiteral("clip.mp4"), QByteArray(100, 'v'));
    }
    void TearDown() override {
        // Pending work is drained while the fakes are still installed, so a late upload cannot run
        // against a missing uploader.
        drainEvents();
        FileUploader::install(nullptr);
        VideoThumbnailer::install(nullptr);
        ChatRetryTest::TearDown();
    }

    Uploader uploader_;
    NoCover thumbnailer_;
    QTemporaryDir dir_;
    QString video_;
};

TEST_F(VideoRetryTest, AFailedVideoIsSentAnewFromItsFileOrStaysFailedWithoutIt) {
    ChatNotifier* c = chat();
    EXPECT_FALSE(run(c->sendVideoMessage(video_)));
    const QString failedID = c->state().messages.last().msgId();
    // The upload failed, yet the bubble already has an SDK id, so this retry starts from a
    // different kind of record than the temporary ones above.
    ASSERT_FALSE(isTempMessageId(failedID));
    ASSERT_EQ(c->state().messages.last().status(), 3);

    // With its file: a new video replaces the failed bubble.
    uploader_.fails = false;
    const std::optional<ChatMessage> sent = run(c->retryVideoMessage(failedID));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});

    // Without it: nothing is sent, and the failure stays marked for the peer.
    uploader_.fails = true;
    EXPECT_FALSE(run(c->sendVideoMessage(video_)));
    const QString againID = c->state().messages.last().msgId();
    ASSERT_TRUE(QFile::remove(video_));
    // The set is shared by all notifiers and may already hold this id from the failed send.
    // Removing it makes the later contains() check prove that the retry itself put it there.
    ChatNotifier::interruptedHandled().remove(againID);
    EXPECT_FALSE(run(c->retryVideoMessage(againID)));
    EXPECT_EQ(c->state().messages.last().msgId(), againID);
    EXPECT_EQ(c->state().messages.last().status(), 3);
    EXPECT_TRUE(ChatNotifier::interruptedHandled().contains(againID));
    const QList<SdkMessage> seen = seenBy(*bob_, QStringLiteral("alice"));
    ASSERT_FALSE(seen.isEmpty());
    // History is read newest first, so the latest failed video is expected at the front.
    EXPECT_EQ(seen.first().msgID, againID);
    EXPECT_TRUE(payloadOf(seen.first()).value("failed").toBool());
    const auto own = run(alice_->messages().findMessages({againID}));
    ASSERT_TRUE(own.hasData() && !own.data->isEmpty());
    // Reads the sender's stored copy through the SDK, because the state of the list alone would
    // not show that the mark was saved with the message.
    EXPECT_EQ(own.data->first().localCustomInt, -999999);
}

}  // namespace
}  // namespace velora::test
