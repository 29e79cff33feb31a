// Device-local values: they stay on the device, survive a restart of the
// client and never travel.
#include "chat_fixture.h"
#include "devserver/core/friend_store.h"
#include "test_util.h"

#include <QFile>

namespace velora::test {

using LocalValuesTest = ChatFixture;

TEST_F(LocalValuesTest, SurviveARestartOfTheClientAndStayOnTheDevice) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const auto sent = sendText(*alice, QStringLiteral("bob"), QStringLiteral("voice transcript here"));
    ASSERT_EQ(sent.code, 0);
    const QString id = sent.data->msgID;
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));
    ASSERT_EQ(run(bob->sdk->messages().setLocalCustomInt(id, -999999)).code, 0);
    ASSERT_EQ(run(bob->sdk->messages().setLocalCustomData(id, QStringLiteral(R"({"isAudioPlayed":true})"))).code, 0);
    // A failed send of bob's, a second later, kept on his device.
    advanceSecs(1);
    devserver::FriendStore(*core_).remove(QStringLiteral("alice"), QStringLiteral("bob"));
    const auto failed = sendText(*bob, QStringLiteral("alice"), QStringLiteral("not delivered"));
    ASSERT_EQ(failed.code, SDK_ERR_NOT_IN_PEER_FRIEND_LIST);
    ASSERT_EQ(run(bob->sdk->messages().setLocalCustomInt(failed.data->msgID, failed.code)).code, 0);
    // Bob's conversation is told of it, as its last message.
    ASSERT_TRUE(waitUntil([&] {
        const auto seen = bob->rec->lastSeen(QStringLiteral("c2c_alice"));
        return seen && seen->lastMessage && seen->lastMessage->msgID == failed.data->msgID;
    }));
    EXPECT_EQ(bob->rec->lastSeen(QStringLiteral("c2c_alice"))->lastMessage->status, SDK_MSG_STATUS_SEND_FAIL);

    // The client side restarts: a new SDK for the same user.
    bob.reset();
    drain();
    auto bobAgain = signIn(QStringLiteral("bob"));
    const auto history = run(bobAgain->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                             QStringLiteral("alice"), {}));
    ASSERT_TRUE(history.hasData());
    ASSERT_EQ(history.data->size(), 2);
    const SdkMessage& unsent = history.data->at(0);
    EXPECT_EQ(unsent.msgID, failed.data->msgID);
    EXPECT_EQ(unsent.status, SDK_MSG_STATUS_SEND_FAIL);
    const SdkMessage& got = history.data->at(1);
    EXPECT_EQ(got.msgID, id);
    EXPECT_EQ(got.localCustomInt, -999999);
    EXPECT_EQ(got.localCustomData, QStringLiteral(R"({"isAudioPlayed":true})"));
    // The failed one is the conversation's last message on this device, with its local values.
    const auto conv = run(bobAgain->sdk->conversations().getConversation(QStringLiteral("c2c_alice")));
    ASSERT_TRUE(conv.hasData() && conv.data->lastMessage);
    EXPECT_EQ(conv.data->lastMessage->msgID, failed.data->msgID);
    EXPECT_EQ(conv.data->lastMessage->status, SDK_MSG_STATUS_SEND_FAIL);
    EXPECT_EQ(conv.data->lastMessage->localCustomInt, SDK_ERR_NOT_IN_PEER_FRIEND_LIST);
    const auto listed = run(bobAgain->sdk->conversations().getConversationList(QStringLiteral("0")));
    ASSERT_TRUE(listed.hasData() && !listed.data->conversationList.isEmpty());
    EXPECT_EQ(listed.data->conversationList.first().lastMessage->msgID, failed.data->msgID);

    // The other side never sees them.
    const auto hers = run(alice->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                       QStringLiteral("bob"), {}));
    ASSERT_EQ(hers.data->size(), 1);
    EXPECT_EQ(hers.data->at(0).localCustomInt, 0);
    EXPECT_TRUE(hers.data->at(0).localCustomData.isEmpty());

    // The failed message goes out again under its id once allowed.
    devserver::FriendStore(*core_).add(QStringLiteral("alice"), QStringLiteral("bob"));
    const auto resent = run(bobAgain->sdk->messages().reSendMessage(failed.data->msgID));
    ASSERT_EQ(resent.code, 0) << resent.desc.toStdString();
    EXPECT_EQ(resent.data->msgID, failed.data->msgID);
    EXPECT_EQ(resent.data->status, SDK_MSG_STATUS_SEND_SUCC);
    const auto after = run(bobAgain->sdk->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG,
                                                                           QStringLiteral("alice"), {}));
    ASSERT_EQ(after.data->size(), 2);  // once, now from the service
    EXPECT_EQ(after.data->at(0).status, SDK_MSG_STATUS_SEND_SUCC);
}

TEST_F(LocalValuesTest, TheStoreFileIsPrivateAndNamedWithoutTheUserId) {
    auto bob = signIn(QStringLiteral("bob"));
    const QString path = SdkLocalStore::pathFor(QStringLiteral("bob"));
    EXPECT_FALSE(path.contains(QStringLiteral("bob")));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                          QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_NE(SdkLocalStore::pathFor(QStringLiteral("../bob")), path);
}

// A message id is a key its sender chose: ids that differ only in an
// unpaired surrogate, or that hold U+FFFD in its place, keep values of their
// own on the device, whatever a service lets through.
TEST_F(LocalValuesTest, IdsThatDifferOnlyInAnUnpairedSurrogateKeepTheirOwnValues) {
    auto bob = signIn(QStringLiteral("bob"));
    SdkLocalStore* store = bob->sdk->client().localStore();
    ASSERT_TRUE(store && store->isOpen());
    const QString m = QStringLiteral("m");
    const QStringList ids{m + QChar(0xD800), m + QChar(0xDC00), m + QChar(0xFFFD)};
    for (int i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(store->setLocalInt(ids[i], i + 1));
        ASSERT_TRUE(store->setLocalData(ids[i], QStringLiteral("v%1").arg(i)));
    }
    for (int i = 0; i < ids.size(); ++i) {
        SdkMessage message;
        message.msgID = ids[i];
        store->apply(message);
        EXPECT_EQ(message.localCustomInt, i + 1) << i;
        EXPECT_EQ(message.localCustomData, QStringLiteral("v%1").arg(i)) << i;
    }
}

}  // namespace velora::test
