// What the REST server asks of the friend area: pending requests, the remark
// someone gave the caller, and the online-only shadow of a friend-request push.
#include "friend_fixture.h"
#include "devserver/core/friend_service.h"
#include "test_util.h"

namespace velora::test {

using FriendServiceTest = FriendFixture;

TEST_F(FriendServiceTest, PendingRequestsAndRemarks) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    devserver::ChatCore& core = *core_;
    // The remark "B" travels with the request: it is Alice's name for Bob, not a greeting to him.
    ASSERT_EQ(requestFriend(*alice, QStringLiteral("bob"), {}, QStringLiteral("B")), 0);
    EXPECT_TRUE(devserver::hasPendingApplication(core, QStringLiteral("alice"), QStringLiteral("bob")));
    // A pending request has a direction: Alice asked Bob, so the reverse lookup finds nothing.
    EXPECT_FALSE(devserver::hasPendingApplication(core, QStringLiteral("bob"), QStringLiteral("alice")));
    EXPECT_FALSE(devserver::remarkGivenTo(core, QStringLiteral("alice"), QStringLiteral("bob")).has_value());

    ASSERT_EQ(run(bob->friendship().acceptFriendApplication(QStringLiteral("alice"), SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code, 0);
    EXPECT_FALSE(devserver::hasPendingApplication(core, QStringLiteral("alice"), QStringLiteral("bob")));
    // The giver of the remark comes first, then the user it names; the request's remark took
    // effect on acceptance.
    EXPECT_EQ(devserver::remarkGivenTo(core, QStringLiteral("alice"), QStringLiteral("bob")), QStringLiteral("B"));
    // Bob accepted without a remark, so the result holds an empty string; an optional without a
    // value, as before the friendship, would not compare equal to it.
    EXPECT_EQ(devserver::remarkGivenTo(core, QStringLiteral("bob"), QStringLiteral("alice")), QString());
}

TEST_F(FriendServiceTest, ShadowMessagesReachOnlineTargetsOnlyAndAreNeverStored) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    devserver::ChatCore& core = *core_;
    const devserver::ShadowPush push{QStringLiteral("好友申请"), QStringLiteral("Alice请求添加你为好友"),
                                     QStringLiteral(R"({"type":"FRIEND_REQUEST"})")};
    // The push description doubles as the message text, which is why the received text is compared
    // with push.desc below.
    ASSERT_TRUE(devserver::deliverOnlineShadowMessage(core, QStringLiteral("alice"), QStringLiteral("bob"),
                                                      push.desc, push));
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));
    const SdkMessage m = bob->rec->received[0];
    EXPECT_TRUE(m.onlineUserOnly);
    EXPECT_EQ(m.sender, QStringLiteral("alice"));
    EXPECT_EQ(m.textElem->text, push.desc);
    // Stops the test here if the push info is missing, since the next checks dereference it.
    ASSERT_TRUE(m.offlinePushInfo.has_value());
    EXPECT_EQ(m.offlinePushInfo->title, push.title);
    EXPECT_EQ(m.offlinePushInfo->ext, push.ext);
    // Bob has received the message, yet it left no conversation with Alice behind, as a stored one
    // would.
    EXPECT_EQ(run(bob->sdk->conversations().getConversation(QStringLiteral("c2c_alice"))).code,
              SDK_ERR_CONVERSATION_NOT_FOUND);

    EXPECT_FALSE(devserver::deliverOnlineShadowMessage(core, QStringLiteral("alice"), QStringLiteral("carol"),
                                                       push.desc, push));  // offline
    // Bob is still signed in, so the refusal that follows comes from his blacklist and not from
    // being offline; the caller sees the same false in both cases.
    ASSERT_EQ(run(bob->friendship().addToBlackList({QStringLiteral("alice")})).code, 0);
    EXPECT_FALSE(devserver::deliverOnlineShadowMessage(core, QStringLiteral("alice"), QStringLiteral("bob"),
                                                       push.desc, push));
}

}  // namespace velora::test
