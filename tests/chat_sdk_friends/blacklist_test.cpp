// The blacklist: a blocked user's messages and friend requests are refused,
// the friendship itself stays.
#include "friend_fixture.h"
#include "test_util.h"

namespace velora::test {

using BlacklistTest = FriendFixture;

TEST_F(BlacklistTest, BlocksMessagesAndRequestsButKeepsTheFriendship) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    befriend(*alice, *bob);

    const auto blocked = run(bob->friendship().addToBlackList({QStringLiteral("alice"), QStringLiteral("carol")}));
    ASSERT_TRUE(blocked.hasData());
    ASSERT_EQ(blocked.data->size(), 2);
    EXPECT_EQ(blocked.data->at(0).resultCode, 0);
    EXPECT_EQ(blocked.data->at(1).resultCode, 0);

    const auto list = run(bob->friendship().getBlackList());
    ASSERT_TRUE(list.hasData());
    ASSERT_EQ(list.data->size(), 2);
    EXPECT_EQ(list.data->at(0).userID, QStringLiteral("alice"));
    EXPECT_EQ(list.data->at(0).userProfile.nickName, QStringLiteral("Alice"));
    EXPECT_TRUE(run(alice->friendship().getBlackList()).data->isEmpty());  // each user sees only their own

    // Alice's messages to Bob are refused; Bob may still write to her.
    EXPECT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("hello?")), SDK_ERR_IN_PEER_BLACKLIST);
    EXPECT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi")), 0);
    EXPECT_EQ(relation(*alice, QStringLiteral("bob")), SDK_FRIEND_RELATION_TYPE_BOTH_WAY);
    EXPECT_EQ(relation(*bob, QStringLiteral("alice")), SDK_FRIEND_RELATION_TYPE_BOTH_WAY);

    // Carol's request never reaches Bob.
    EXPECT_EQ(requestFriend(*carol, QStringLiteral("bob"), QStringLiteral("加我")), SDK_ERR_IN_PEER_BLACKLIST);
    drainFrames();
    EXPECT_TRUE(bob->rec->applicationsAdded.isEmpty());
    EXPECT_TRUE(run(bob->friendship().getFriendApplicationList()).data->applicationList.isEmpty());
    // Blocking is one way: Bob can still ask Carol.
    EXPECT_EQ(requestFriend(*bob, QStringLiteral("carol")), 0);

    // Released: messages go through again.
    const auto released = run(bob->friendship().deleteFromBlackList({QStringLiteral("alice"), QStringLiteral("dave")}));
    ASSERT_TRUE(released.hasData());
    EXPECT_EQ(released.data->at(0).resultCode, 0);
    EXPECT_NE(released.data->at(1).resultCode, 0);  // dave was never blocked
    EXPECT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("hello again")), 0);
    ASSERT_EQ(run(bob->friendship().getBlackList()).data->size(), 1);
}

TEST_F(BlacklistTest, RefusesOneselfAndUnknownUsers) {
    auto alice = signIn(QStringLiteral("alice"));
    const auto r = run(alice->friendship().addToBlackList({QStringLiteral("alice"), QStringLiteral("nobody")}));
    ASSERT_TRUE(r.hasData());
    ASSERT_EQ(r.data->size(), 2);
    EXPECT_NE(r.data->at(0).resultCode, 0);
    EXPECT_NE(r.data->at(1).resultCode, 0);
    EXPECT_TRUE(run(alice->friendship().getBlackList()).data->isEmpty());
    EXPECT_EQ(run(alice->friendship().addToBlackList({})).code, SDK_ERR_INVALID_PARAMETERS);
}

}  // namespace velora::test
