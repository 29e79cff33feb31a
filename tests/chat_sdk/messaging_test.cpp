// Text, @ and custom messages between users; image uploads; the send checks.
#include "chat_fixture.h"
#include "devserver/core/friend_store.h"
#include "test_util.h"

#include <QImage>
#include <QTemporaryDir>

namespace velora::test {

using MessagingTest = ChatFixture;

// Alice sends three kinds of message in a row and bob's recorder is compared field by field, so
// the test relies on arrival in sending order.
TEST_F(MessagingTest, TextAtAndCustomReachThePeerButNotTheSender) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));

    const auto text = sendText(*alice, QStringLiteral("bob"), QStringLiteral("你好"));
    ASSERT_EQ(text.code, 0);
    EXPECT_EQ(text.data->status, SDK_MSG_STATUS_SEND_SUCC);
    // The sequence is text, not a number. This first message gets 1 and the third, checked at the
    // end, gets 3.
    EXPECT_EQ(text.data->seq, QStringLiteral("1"));
    // Exact equality works because the service takes its time from the fixture's clock, which
    // moves only when a test advances it.
    EXPECT_EQ(text.data->timestamp, clock_->nowSecs());
    EXPECT_TRUE(text.data->isSelf);
    // userID names the other side of the chat: bob in the sender's copy, alice in the copy bob
    // receives.
    EXPECT_EQ(text.data->userID, QStringLiteral("bob"));

    const QStringList at{QStringLiteral("bob"), QString::fromLatin1(SDK_AT_ALL_MARKER)};
    const auto atMsg = run(alice->sdk->messages().createTextAtMessage(QStringLiteral("@Bob 看这里"), at));
    ASSERT_TRUE(atMsg.hasData());
    ASSERT_EQ(send(*alice, QStringLiteral("bob"), *atMsg.data).code, 0);

    const auto custom = run(alice->sdk->messages().createCustomMessage(
        QStringLiteral(R"({"type":"file","fileName":"a.pdf"})"), QStringLiteral("a.pdf"), {}));
    SdkOfflinePushInfo push;
    push.title = QStringLiteral("Alice");
    push.desc = QStringLiteral("[文件]");
    push.ext = QStringLiteral(R"({"conversationID":"c2c_alice","type":"c2c"})");
    // The true after the push info arrives as needReadReceipt, and the last string as
    // cloudCustomData.
    const auto sentCustom = run(alice->sdk->messages().sendMessage(*custom.data, QStringLiteral("bob"), {},
                                                                   SDK_PRIORITY_DEFAULT, false, push, true,
                                                                   QStringLiteral(R"({"quote":{}})")));
    ASSERT_EQ(sentCustom.code, 0);

    // Waits for all three, and stops the test otherwise, because the entries are indexed below.
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 3; }));
    const SdkMessage& first = bob->rec->received[0];
    EXPECT_EQ(first.msgID, text.data->msgID);
    EXPECT_EQ(first.textElem->text, QStringLiteral("你好"));
    EXPECT_EQ(first.sender, QStringLiteral("alice"));
    EXPECT_EQ(first.nickName, QStringLiteral("Alice"));
    EXPECT_EQ(first.userID, QStringLiteral("alice"));  // the peer as the receiver sees it
    EXPECT_EQ(first.conversationID(), QStringLiteral("c2c_alice"));
    EXPECT_FALSE(first.isSelf);
    // The list arrives whole and in order, with the marker for everyone still in it rather than
    // expanded to names.
    EXPECT_EQ(bob->rec->received[1].groupAtUserList, at);
    const SdkMessage& c = bob->rec->received[2];
    EXPECT_EQ(c.elemType, SDK_ELEM_TYPE_CUSTOM);
    EXPECT_EQ(c.customElem->data, QStringLiteral(R"({"type":"file","fileName":"a.pdf"})"));
    EXPECT_EQ(c.customElem->desc, QStringLiteral("a.pdf"));
    EXPECT_EQ(c.cloudCustomData, QStringLiteral(R"({"quote":{}})"));
    EXPECT_TRUE(c.needReadReceipt);
    ASSERT_TRUE(c.offlinePushInfo.has_value());
    EXPECT_EQ(c.offlinePushInfo->ext, push.ext);
    EXPECT_EQ(c.seq, QStringLiteral("3"));

    // Lets pending events run first; otherwise an echo still on its way would go unnoticed.
    drain();
    EXPECT_TRUE(alice->rec->received.isEmpty());  // never echoed to the sending session
}

// Callers can attach their handling after the call returns, since even an immediate refusal is
// delivered later.
TEST_F(MessagingTest, AnswersNeverArriveInsideTheCall) {
    auto sdk = newSdk();
    auto created = sdk->messages().createTextMessage(QStringLiteral("x"));  // not initialised
    auto list = sdk->conversations().getConversationList(QStringLiteral("0"));
    // No events are processed between the calls and these checks, so a ready future would have to
    // have been completed inside the call itself.
    EXPECT_FALSE(created.isReady());
    EXPECT_FALSE(list.isReady());
    EXPECT_EQ(run(std::move(created)).code, SDK_ERR_SDK_NOT_INIT);
    EXPECT_EQ(run(std::move(list)).code, SDK_ERR_SDK_NOT_INIT);
}

// Dave is the sender in every case, so senderLists is about dave's list and receiverLists about
// alice's. The three refusals have different codes, and both directions are needed for success.
TEST_F(MessagingTest, SendChecksAndFirstCodes) {
    auto alice = signIn(QStringLiteral("alice"));
    auto dave = signIn(QStringLiteral("dave"));
    devserver::ChatCore& core = *core_;
    struct Case {
        const char* name;
        bool senderLists;
        bool receiverLists;
        int code;
    } cases[] = {{"neither lists the other", false, false, SDK_ERR_NOT_FRIENDS},
                 {"the receiver does not list the sender", true, false, SDK_ERR_NOT_IN_PEER_FRIEND_LIST},
                 {"the sender does not list the receiver", false, true, SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST},
                 {"both list each other", true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devserver::FriendStore friends(core);
        // Each case clears both directions first, so neither the fixture's friendships nor the
        // case before can affect it. The first argument is the owner of the list, the second the
        // entry in it.
        friends.remove(QStringLiteral("dave"), QStringLiteral("alice"));
        friends.remove(QStringLiteral("alice"), QStringLiteral("dave"));
        if (c.senderLists) friends.add(QStringLiteral("dave"), QStringLiteral("alice"));
        if (c.receiverLists) friends.add(QStringLiteral("alice"), QStringLiteral("dave"));
        const auto r = sendText(*dave, QStringLiteral("alice"), QStringLiteral("hi"));
        EXPECT_EQ(r.code, c.code);
        ASSERT_TRUE(r.data.has_value());  // the failed message comes back too
        // Any nonzero code must go with the failed status: the second case, for example, returns
        // its own code and a message marked as failed.
        EXPECT_EQ(r.data->status, c.code ? SDK_MSG_STATUS_SEND_FAIL : SDK_MSG_STATUS_SEND_SUCC);
    }
    // Only the allowed send arrived.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() == 1; }));
    // One message is already there; draining gives a wrongly delivered refused one the chance to
    // raise the count above 1.
    drain();
    EXPECT_EQ(alice->rec->received.size(), 1);

    // The conversation with oneself needs no friendship.
    EXPECT_EQ(sendText(*dave, QStringLiteral("dave"), QStringLiteral("note to self")).code, 0);
    // Unknown receivers and groups.
    EXPECT_EQ(sendText(*dave, QStringLiteral("nobody"), QStringLiteral("?")).code, SDK_ERR_INVALID_PARAMETERS);
    // The receiver is left empty and the group id filled in, since a send names exactly one of
    // them.
    const auto created = run(dave->sdk->messages().createTextMessage(QStringLiteral("g")));
    EXPECT_EQ(run(dave->sdk->messages().sendMessage(*created.data, {}, QStringLiteral("12345678"))).code,
              SDK_ERR_GROUP_NOT_FOUND);
}

// Walks through two states in order: before initSdk, calls that need the SDK report it as not
// initialised; after it, those that need a user report a missing login.
TEST_F(MessagingTest, NotInitialisedAndSignedOutAreRefused) {
    auto sdk = newSdk();
    EXPECT_EQ(run(sdk->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("alice")))).code,
              SDK_ERR_SDK_NOT_INIT);
    EXPECT_EQ(run(sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("bob"), {})).code,
              SDK_ERR_SDK_NOT_INIT);
    EXPECT_EQ(run(sdk->base().logout()).code, 0);  // harmless when nobody is signed in

    // From here on the SDK is initialised but nobody is signed in. Creating a message already
    // works in this state; sending it does not.
    ASSERT_EQ(run(sdk->base().initSdk(kAppID, SDK_LOG_NONE, nullptr)).code, 0);
    const auto created = run(sdk->messages().createTextMessage(QStringLiteral("x")));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(sdk->messages().sendMessage(*created.data, QStringLiteral("bob"), {}));
    EXPECT_EQ(sent.code, SDK_ERR_NOT_LOGGED_IN);
    // Unlike a send refused over friendship, which hands the failed message back, this one returns
    // no message at all.
    EXPECT_FALSE(sent.data.has_value());
    EXPECT_EQ(run(sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_NOT_LOGGED_IN);
    // Local values need a user as well, because the store that keeps them has a separate file for
    // each user id.
    EXPECT_EQ(run(sdk->messages().setLocalCustomInt(created.data->msgID, 1)).code, SDK_ERR_NOT_LOGGED_IN);
}

TEST_F(MessagingTest, ImagesAreUploadedAndSentWithTheirSize) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    // The folder is deleted when this object goes out of scope, so it is declared for the whole
    // test and the picture exists whenever it is read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    // The sides differ so that a swapped width and height would be noticed below.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    const auto created = run(alice->sdk->messages().createImageMessage(path));
    ASSERT_TRUE(created.hasData());
    const auto sent = send(*alice, QStringLiteral("bob"), *created.data);
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));
    const SdkMessage& got = bob->rec->received[0];
    ASSERT_EQ(got.elemType, SDK_ELEM_TYPE_IMAGE);
    // Stops the test on an empty list, before the first entry is taken.
    ASSERT_EQ(got.imageElem->imageList.size(), 1);
    const SdkImage& img = got.imageElem->imageList[0];
    EXPECT_TRUE(img.url.startsWith(QStringLiteral("http://127.0.0.1:18481/chat-media/")));
    // Section -1 is the part after the last slash, here the 64-character key.
    EXPECT_EQ(img.url.section(QLatin1Char('/'), -1).size(), 64);  // an unguessable key
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 48);
    EXPECT_TRUE(got.imageElem->path.isEmpty());  // the sender's path stays on the sender's device

    // A missing file is reported when the message is created, before there is anything to send.
    EXPECT_EQ(run(alice->sdk->messages().createImageMessage(dir.filePath(QStringLiteral("missing.png")))).code,
              SDK_ERR_FILE_NOT_FOUND);
}

}  // namespace velora::test
