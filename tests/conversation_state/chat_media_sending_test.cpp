#include "chat_sending_fixture.h"

#include "chat_core_harness.h"
#include "op_faults.h"
#include "test_util.h"

#include "core/im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "features/chat/data/domain/pending_file_upload.h"
#include "features/chat/data/domain/temp_message_id.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

const QString kBob = QStringLiteral("c2c_bob");

QJsonObject payloadOf(const SdkMessage& message) {
    return QJsonDocument::fromJson(message.customElem.value_or(SdkCustomElem{}).data.toUtf8()).object();
}

TEST_F(ChatSendingTest, AnImageShowsNoQuoteUntilTheSentMessageCarriesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    ChatNotifier* c = chat();
    const QuoteMessage quote{QStringLiteral("q1"), QStringLiteral("look"), QStringLiteral("Bob"), 1, false};
    auto sending = c->sendImageMessage(path, quote);
    const ChatMessage shown = c->state().messages.last();
    EXPECT_TRUE(shown.msgId().startsWith(QStringLiteral("temp_img_")));
    EXPECT_EQ(shown.type(), 3);
    EXPECT_EQ(shown.status(), 1);
    EXPECT_EQ(shown.imageUrl(), path);
    EXPECT_FALSE(shown.quoteMessage());

    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    ASSERT_TRUE(sent->quoteMessage());
    EXPECT_EQ(sent->quoteMessage()->messageID, QStringLiteral("q1"));
    EXPECT_EQ(sent->quoteMessage()->text, QStringLiteral("look"));

    // A missing file fails under its temporary id.
    EXPECT_FALSE(run(c->sendImageMessage(dir.filePath(QStringLiteral("gone.png")))));
    EXPECT_TRUE(c->state().messages.last().msgId().startsWith(QStringLiteral("temp_img_")));
    EXPECT_EQ(c->state().messages.last().status(), 3);
}

TEST_F(ChatSendingTest, MarkingATemporaryPlaceholderFailedStaysOnThisDevice) {
    auto modifies = recordOps({QStringLiteral("message.modify")});
    ChatNotifier* c = chat();
    const QString tempID = nextTempMessageId(TempMessageKind::file);
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{ChatMessage(ChatMessageFields{
                                         .msgId = tempID, .conversationID = kBob, .type = 2, .isSelf = true, .status = 1})}}));
    ChatNotifier::activeCosUploads().insert(tempID);

    run(c->markMessageCosUploadFailed(tempID));
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(tempID));
    EXPECT_TRUE(ChatNotifier::interruptedHandled().contains(tempID));
    drainEvents();
    EXPECT_TRUE(modifies->isEmpty());
}

TEST_F(ChatSendingTest, MarkingASentPlaceholderFailedReachesThePeer) {
    const QJsonObject payload{{"type", "file"}, {"fileName", "r.txt"}, {"fileSize", 3},
                              {"fileUrl", "/home/alice/r.txt"}, {"uploading", true}};
    const CustomMessageSendResult placed =
        run(MessageManager::sendCustomMessage(payload, QStringLiteral("r.txt"), {}, QStringLiteral("bob"),
                                              QStringLiteral("Alice"), QStringLiteral("Alice")));
    ASSERT_EQ(placed.code, 0);
    ASSERT_TRUE(placed.message);
    const QString id = placed.message->msgId();
    const QString localData = QStringLiteral(R"({"localFilePath":"/home/alice/r.txt"})");
    ChatNotifier* c = chat();
    c->setState(c->state().copyWith(
        {.messages = QList<ChatMessage>{placed.message->copyWith({.localCustomData = localData, .status = 1})}}));
    ChatNotifier::activeCosUploads().insert(id);
    const PendingFileUpload pending{id, kBob, QStringLiteral("r.txt"), QStringLiteral("/home/alice/r.txt"), 3, 1};
    ASSERT_TRUE(UserStorage::instance().savePendingFileUpload(pending.toJson().toJsonObject()));

    run(c->markMessageCosUploadFailed(id));
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(id));
    EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());
    const auto own = run(alice_->messages().findMessages({id}));
    ASSERT_TRUE(own.hasData() && !own.data->isEmpty());
    EXPECT_EQ(own.data->first().localCustomInt, -999999);
    EXPECT_EQ(own.data->first().localCustomData, localData);

    const auto seen = run(bob_->messages().getHistoryMessageList(5, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    ASSERT_TRUE(seen.hasData() && !seen.data->isEmpty());
    EXPECT_EQ(seen.data->first().msgID, id);
    EXPECT_TRUE(payloadOf(seen.data->first()).value("failed").toBool());
}

}  // namespace
}  // namespace velora::test
