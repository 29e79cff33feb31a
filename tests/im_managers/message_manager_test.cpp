/*
 * Sends messages through MessageManager and looks at what was really sent: the push text and its
 * routing data, the receipt request, the custom payload and the order of merged messages. A send
 * answers with a code and, on success, the message; tests that need the SDK's own fields look that
 * message up again by its ID. Bad input, such as a missing file, an unsuitable picture or an
 * unknown ID, has to come back as a failed result or an empty value. Where a request must not be
 * made at all, a recorder on the service operation proves it.
 */
#include "im_fixture.h"
#include "op_faults.h"
#include "picture_kinds.h"

#include "im/im_managers/message_manager.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "domain/chat/payload_json.h"
#include "test_util.h"

#include <QFile>
#include <QTemporaryDir>

namespace velora::test {
namespace {

using MessageManagerTest = ImFixture;

TEST_F(MessageManagerTest, PushTextAndExtension) {
    struct Case {
        const char* name;
        QString text, groupID, nickname, expected;
    };
    // The prefix needs both a group and a nickname. In a one-to-one chat the push title already
    // names the sender.
    const QList<Case> cases{
        {"group without nickname", "hi", "g1", "", "hi"},
        {"group with nickname", "hi", "g1", "N", "N: hi"},
        {"one-to-one never prefixed", "hi", "", "N", "hi"},
        {"image in a group", "[图片]", "g1", "N", "N: [图片]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageManager::groupPushText(c.text, c.groupID, c.nickname), c.expected) << c.name;

    EXPECT_EQ(MessageManager::buildOfflinePushExt("g1"),
              QStringLiteral(R"({"conversationID":"group_g1","type":"group"})"));
    // For a one-to-one chat the conversation is named after the signed-in user and not the peer:
    // on the receiver's device, the chat with alice is c2c_alice.
    EXPECT_EQ(MessageManager::buildOfflinePushExt(""), QStringLiteral(R"({"conversationID":"c2c_alice","type":"c2c"})"));
    // With no name given, the title falls back to a general "new message" text.
    const SdkOfflinePushInfo info = MessageManager::buildOfflinePushInfo("hi", "", "");
    EXPECT_EQ(info.title, QStringLiteral("新消息"));
    EXPECT_EQ(info.desc, QStringLiteral("hi"));
    EXPECT_EQ(info.oppoCategory, QStringLiteral("IM"));
    EXPECT_EQ(info.vivoCategory, QStringLiteral("IM"));
    EXPECT_EQ(info.vivoClassification, 1);
    EXPECT_EQ(info.huaweiCategory, QStringLiteral("IM"));
    EXPECT_FALSE(info.disablePush);

    // Replaces the stored login with one whose second field is empty, so it stands at the end of
    // the test. Without a user ID no one-to-one conversation can be named: the extension has no
    // value, and the push info carries an empty one instead of failing.
    ASSERT_TRUE(UserStorage::instance().saveLoginInfo(LoginResponse{"t", "", "s"}));
    EXPECT_FALSE(MessageManager::buildOfflinePushExt("").has_value());
    EXPECT_TRUE(MessageManager::buildOfflinePushInfo("hi", "", "Bob").ext.isEmpty());
}

TEST_F(MessageManagerTest, TextSendGivesTheSentMessage) {
    const MessageSendResult sent = run(MessageManager::sendTextMessage("hello", {}, "bob"));
    EXPECT_EQ(sent.code, 0);
    ASSERT_TRUE(sent.message.has_value());
    EXPECT_EQ(sent.message->text(), QStringLiteral("hello"));
}

TEST_F(MessageManagerTest, SendsCarryPushAndReceiptRequest) {
    const MessageSendResult reply =
        run(MessageManager::sendReplyMessage(R"({"quote":1})", {}, "bob", "Alice", "Ally", "re: hi"));
    ASSERT_EQ(reply.code, 0);
    ASSERT_TRUE(reply.message.has_value());
    // The checks below need fields of the SDK's message, so it is fetched by the ID of the message
    // that was returned.
    const auto sent = run(MessageManager::findSdkMessageById(reply.message->msgId()));
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->needReadReceipt);
    EXPECT_EQ(sent->cloudCustomData, QStringLiteral(R"({"quote":1})"));
    ASSERT_TRUE(sent->offlinePushInfo.has_value());
    EXPECT_EQ(sent->offlinePushInfo->title, QStringLiteral("Alice"));
    EXPECT_EQ(sent->offlinePushInfo->desc, QStringLiteral("re: hi"));  // one-to-one: no nickname prefix
    EXPECT_EQ(sent->offlinePushInfo->ext, QStringLiteral(R"({"conversationID":"c2c_alice","type":"c2c"})"));

    // The notice about a blocked call is meant to be quiet: it asks for no receipt and must carry
    // no push text. Missing push info and push info with an empty description are both accepted.
    const MessageSendResult blocked = run(MessageManager::sendCallBlockedMessage(true, "bob"));
    ASSERT_EQ(blocked.code, 0);
    ASSERT_TRUE(blocked.message.has_value());
    const auto notice = run(MessageManager::findSdkMessageById(blocked.message->msgId()));
    ASSERT_TRUE(notice && notice->customElem);
    EXPECT_FALSE(notice->needReadReceipt);
    EXPECT_FALSE(notice->offlinePushInfo.has_value() && !notice->offlinePushInfo->desc.isEmpty());
    EXPECT_EQ(notice->customElem->desc, QStringLiteral("call"));
}

TEST_F(MessageManagerTest, FailedCreationAndEmptyPages) {
    const MessageSendResult image =
        run(MessageManager::sendImageMessage({}, {}, "/nonexistent/velora.png", "bob", "Alice", {}));
    EXPECT_NE(image.code, 0);
    EXPECT_FALSE(image.message.has_value());
    // A failed page without data counts as finished, with 0 as the next position and no members,
    // so a loop that reads page after page ends on an error instead of asking forever.
    const SdkResult<SdkGroupMessageReadMemberList> empty{1, "failed", std::nullopt};
    EXPECT_TRUE(MessageManager::isFinished(empty));
    EXPECT_EQ(MessageManager::getNextSeq(empty), 0);
    EXPECT_TRUE(MessageManager::parseReadMemberList(empty).isEmpty());
}

// Only a picture a chat shows goes as one: another kind under a PNG's name
// is refused before anything reads it, and so is a picture no peer affords
// to decode.
TEST_F(MessageManagerTest, OnlyRasterPicturesAreSentAsPictures) {
    QTemporaryDir dir;
    int i = 0;
    // Every file gets a .png name whatever its bytes are, so the name can't decide the outcome. It
    // is closed before sending so that the bytes are flushed to disk, and the counter keeps each
    // picture in a file of its own.
    const auto sent = [&](const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("picture-%1.png").arg(++i));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return run(MessageManager::sendImageMessage({}, {}, path, "bob", "Alice", {}));
    };
    for (const char* kind : {"svg", "svgz", "bmp", "xpm"}) {
        const MessageSendResult refused = sent(test::pictureOf(kind, QSize(8, 8), Qt::red));
        EXPECT_EQ(refused.code, SDK_ERR_INVALID_PARAMETERS) << kind;
        EXPECT_FALSE(refused.message) << kind;
    }
    // A progressive CMYK JPEG header of 6300 × 6300: 320 MB to decode at any size.
    QByteArray cmyk("\xFF\xD8\xFF\xC2\x00\x14\x08\x18\x9C\x18\x9C\x04\x01\x11\x00\x02\x11\x00\x03\x11\x00\x04"
                    "\x11\x00\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00",
                    34);
    // The array above is given its length of 34 because it holds zero bytes, where a plain C
    // string would end. It is only a header, so the refusal has to rest on the size declared there
    // and not on a finished decode.
    EXPECT_EQ(sent(cmyk).code, SDK_ERR_INVALID_PARAMETERS);
    // These kinds only have to get past the picture check; whether the send then succeeds is not
    // asked.
    for (const char* kind : {"png", "jpeg", "gif"})
        EXPECT_NE(sent(test::pictureOf(kind, QSize(8, 8), Qt::red)).code, SDK_ERR_INVALID_PARAMETERS) << kind;
}

TEST_F(MessageManagerTest, MarkFailedIsIdempotent) {
    const CustomMessageSendResult sent =
        run(MessageManager::sendCustomMessage(QJsonObject{{"type", "file"}}, "[文件]", {}, "bob", "Alice", {}));
    ASSERT_EQ(sent.code, 0);
    ASSERT_TRUE(sent.sdkMessage.has_value());
    const QString id = sent.sdkMessage->msgID;
    // The pair holds whether the message now counts as failed, and a code.
    EXPECT_EQ(run(MessageManager::markCustomMessageFailedById(id)), (std::pair{true, 0}));
    const auto marked = run(MessageManager::findSdkMessageById(id));
    ASSERT_TRUE(marked && marked->customElem);
    const auto payload = decodeJsonObject(marked->customElem->data);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->value("failed"), QJsonValue(true));
    // Marking adds "failed" to the payload and keeps what was there; losing "type" would leave a
    // message nobody could tell was a file.
    EXPECT_EQ(payload->value("type"), QJsonValue("file"));
    // Marking again gives the same answer as the first time, so a caller may repeat it without
    // checking.
    EXPECT_EQ(run(MessageManager::markCustomMessageFailedById(id)), (std::pair{true, 0}));
    EXPECT_EQ(run(MessageManager::markCustomMessageFailedById("no-such-id")), (std::pair{false, -1}));
    EXPECT_EQ(run(MessageManager::markCustomMessageFailedById("")), (std::pair{false, -1}));
    const MessageSendResult text = run(MessageManager::sendTextMessage("plain", {}, "bob"));
    ASSERT_TRUE(text.message.has_value());
    // A text message has no custom element to mark, so it gets the same answer as an unknown or
    // empty ID.
    EXPECT_EQ(run(MessageManager::markCustomMessageFailedById(text.message->msgId())), (std::pair{false, -1}));
}

TEST_F(MessageManagerTest, MarkFailedLeavesDataThatIsNotAnObjectAlone) {
    auto modifies = std::make_shared<QStringList>();
    recordOp(*core_, "message.modify", modifies);
    // An array, text that is no JSON, and a bare JSON string: none of them has a place for a
    // "failed" key.
    for (const QString& data : {QStringLiteral("[1,2]"), QStringLiteral("not json"), QStringLiteral("\"x\"")}) {
        // Goes to the SDK directly, since the manager's own send was given a JSON object and could
        // not carry such data.
        const SdkResult<SdkMessage> created = run(alice_->messages().createCustomMessage(data));
        ASSERT_TRUE(created.ok() && created.data) << data.toStdString();
        const SdkResult<SdkMessage> sent = run(alice_->messages().sendMessage(*created.data, "bob", {}));
        ASSERT_TRUE(sent.ok() && sent.data) << data.toStdString();
        const QString id = sent.data->msgID;
        EXPECT_EQ(run(MessageManager::markCustomMessageFailedById(id)), (std::pair{false, -1})) << data.toStdString();
        const auto after = run(MessageManager::findSdkMessageById(id));
        ASSERT_TRUE(after && after->customElem);
        EXPECT_EQ(after->customElem->data, data);
    }
    // Counted over all three messages: the data is judged before a modification is requested, not
    // put back after one.
    EXPECT_TRUE(modifies->isEmpty());
}

TEST_F(MessageManagerTest, MergedMessagesComeOldestFirst) {
    QStringList ids;
    for (const char* text : {"one", "two", "three"}) {
        const MessageSendResult sent = run(MessageManager::sendTextMessage(text, {}, "bob"));
        ASSERT_TRUE(sent.message.has_value());
        // The IDs are handed over in the opposite order to the one expected, so a result that
        // merely kept the input order would fail.
        ids.prepend(sent.message->msgId());  // newest first
        // Sets the messages five seconds apart; with equal times there would be nothing to sort
        // them by.
        clock_->advance(std::chrono::seconds(5));
    }
    const auto merger = run(alice_->messages().createMergerMessage(ids, "chat", {"a", "b"}));
    ASSERT_TRUE(merger.hasData()) << merger.desc.toStdString();
    const auto sent = run(alice_->messages().sendMessage(*merger.data, "bob", {}));
    ASSERT_TRUE(sent.hasData()) << sent.desc.toStdString();
    // Takes the ID of the sent message, not that of the merger message as it was created.
    const auto merged = run(MessageManager::downloadMergerMessage(sent.data->msgID));
    ASSERT_TRUE(merged.has_value());
    QStringList texts;
    for (const auto& m : *merged) texts.append(m.text().value_or(QString()));
    EXPECT_EQ(texts, (QStringList{"one", "two", "three"}));
    EXPECT_FALSE(run(MessageManager::downloadMergerMessage("no-such-id")).has_value());
}

}  // namespace
}  // namespace velora::test
