// Friend requests from asking to deleting: request with greeting, accept,
// chat, one-sided delete and the send checks that follow; refusal; look-ups.
#include "friend_fixture.h"
#include "test_util.h"

namespace velora::test {

using FriendshipCycleTest = FriendFixture;

// One long scenario in which each stage starts from the state the last one left, so the blocks
// cannot be reordered or run alone. ASSERT guards the sizes that later lines index into; EXPECT
// lets the remaining checks go on after a failure.
TEST_F(FriendshipCycleTest, RequestAcceptChatDeleteAndTheSendChecksFollow) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    // Quotes and non-ASCII text must come back unchanged, both in Bob's event and in the list he
    // fetches.
    const QString greeting = QStringLiteral("我是\"Alice\"");

    // Not friends yet: a send is refused, the request waits and answers 0.
    EXPECT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("hi")), SDK_ERR_NOT_FRIENDS);
    ASSERT_EQ(requestFriend(*alice, QStringLiteral("bob"), greeting, QStringLiteral("小B")), 0);
    // The request is announced to both sides, and the events arrive after the call has returned.
    // Without this wait, index 0 below could read an empty list.
    ASSERT_TRUE(waitUntil([&] { return bob->rec->applicationsAdded.size() == 1 && alice->rec->applicationsAdded.size() == 1; }));
    const SdkFriendApplication incoming = bob->rec->applicationsAdded[0];
    EXPECT_EQ(incoming.userID, QStringLiteral("alice"));
    EXPECT_EQ(incoming.nickname, QStringLiteral("Alice"));
    EXPECT_EQ(incoming.addWording, greeting);
    // One request, two views: the receiver sees COME_IN and the sender SEND_OUT, and userID names
    // the other party in each.
    EXPECT_EQ(incoming.type, SDK_FRIEND_APPLICATION_COME_IN);
    // Exact equality, so the clock must read the same second here as when the request was stamped.
    EXPECT_EQ(incoming.addTime, clock_->nowSecs());
    EXPECT_EQ(alice->rec->applicationsAdded[0].userID, QStringLiteral("bob"));
    EXPECT_EQ(alice->rec->applicationsAdded[0].type, SDK_FRIEND_APPLICATION_SEND_OUT);
    // A pending request alone puts nobody in a friend list and leaves the relation at NONE.
    EXPECT_TRUE(friendIDs(*alice).isEmpty());
    EXPECT_EQ(relation(*alice, QStringLiteral("bob")), SDK_FRIEND_RELATION_TYPE_NONE);

    const auto bobsApplications = run(bob->friendship().getFriendApplicationList());
    ASSERT_TRUE(bobsApplications.hasData());
    ASSERT_EQ(bobsApplications.data->applicationList.size(), 1);
    // Unread counts incoming requests only: Bob has one entry and one unread, while Alice below
    // has one entry and none unread.
    EXPECT_EQ(bobsApplications.data->unreadCount, 1);
    EXPECT_EQ(bobsApplications.data->applicationList[0].addWording, greeting);
    const auto alicesApplications = run(alice->friendship().getFriendApplicationList());
    ASSERT_TRUE(alicesApplications.hasData());
    ASSERT_EQ(alicesApplications.data->applicationList.size(), 1);
    EXPECT_EQ(alicesApplications.data->applicationList[0].type, SDK_FRIEND_APPLICATION_SEND_OUT);
    EXPECT_EQ(alicesApplications.data->unreadCount, 0);

    // Accepting makes both friends; both hear of it.
    ASSERT_EQ(run(bob->friendship().acceptFriendApplication(QStringLiteral("alice"), SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->friendsAdded.size() == 1 && bob->rec->friendsAdded.size() == 1; }));
    EXPECT_EQ(alice->rec->friendsAdded[0].userID, QStringLiteral("bob"));
    EXPECT_EQ(alice->rec->friendsAdded[0].friendRemark, QStringLiteral("小B"));  // the remark given with the request
    EXPECT_EQ(alice->rec->friendsAdded[0].userProfile.nickName, QStringLiteral("Bob"));
    EXPECT_EQ(bob->rec->friendsAdded[0].userID, QStringLiteral("alice"));
    // Accepting also withdraws the pending application on both sides. These two reads have no wait
    // of their own, so they rely on the removals being recorded by the time the friendsAdded
    // events are.
    EXPECT_EQ(alice->rec->applicationsDeleted, QStringList{QStringLiteral("bob")});
    EXPECT_EQ(bob->rec->applicationsDeleted, QStringList{QStringLiteral("alice")});
    EXPECT_TRUE(run(bob->friendship().getFriendApplicationList()).data->applicationList.isEmpty());
    EXPECT_EQ(friendIDs(*alice), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(relation(*alice, QStringLiteral("bob")), SDK_FRIEND_RELATION_TYPE_BOTH_WAY);

    EXPECT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("我们是好友了")), 0);
    EXPECT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("是的")), 0);
    // Exactly one message each: the "hi" refused at the start must not have been delivered, or Bob
    // would have two.
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1 && alice->rec->received.size() == 1; }));
    EXPECT_EQ(bob->rec->received[0].friendRemark, QString());   // bob gave alice no remark
    EXPECT_EQ(alice->rec->received[0].friendRemark, QStringLiteral("小B"));

    // Alice deletes Bob on her side only.
    alice->rec->clear();
    // Both recorders start blank here, so the counts below belong to the deletion alone and Bob's
    // can be tested for being empty.
    bob->rec->clear();
    const auto deleted = run(alice->friendship().deleteFromFriendList({QStringLiteral("bob")}, SDK_FRIEND_TYPE_SINGLE));
    ASSERT_TRUE(deleted.hasData());
    // The answer holds one entry per requested id with its own resultCode, so the call as a whole
    // and the single deletion are checked separately.
    ASSERT_EQ(deleted.data->size(), 1);
    EXPECT_EQ(deleted.data->first().resultCode, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->friendsDeleted.size() == 1; }));
    EXPECT_EQ(alice->rec->friendsDeleted, QStringList{QStringLiteral("bob")});
    // Absence can only be checked once outstanding frames have been handled. Without the drain, an
    // event on its way to Bob would be missed and the next check would pass too early.
    drainFrames();
    EXPECT_TRUE(bob->rec->empty());
    EXPECT_TRUE(friendIDs(*alice).isEmpty());
    EXPECT_EQ(friendIDs(*bob), QStringList{QStringLiteral("alice")});
    // The four checks tell the two check types apart. The calls without a type look at both lists,
    // so Alice learns that Bob still lists her. SDK_FRIEND_TYPE_SINGLE looks only at the asker's
    // own list, so Alice gets NONE while Bob still gets IN_MY_FRIEND_LIST.
    EXPECT_EQ(relation(*alice, QStringLiteral("bob")), SDK_FRIEND_RELATION_TYPE_IN_OTHER_FRIEND_LIST);
    EXPECT_EQ(relation(*bob, QStringLiteral("alice")), SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST);
    EXPECT_EQ(relation(*bob, QStringLiteral("alice"), SDK_FRIEND_TYPE_SINGLE), SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST);
    EXPECT_EQ(relation(*alice, QStringLiteral("bob"), SDK_FRIEND_TYPE_SINGLE), SDK_FRIEND_RELATION_TYPE_NONE);

    // The code depends on which side lacks the entry, seen from the sender. Bob lists Alice but
    // she dropped him, hence NOT_IN_PEER; Alice dropped Bob herself, hence PEER_NOT_IN_MY.
    // NOT_FRIENDS, as in the first send, is for two users of whom neither lists the other.
    EXPECT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("还在吗")), SDK_ERR_NOT_IN_PEER_FRIEND_LIST);
    EXPECT_EQ(sendText(*alice, QStringLiteral("bob"), QStringLiteral("再见")), SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST);
    // Deleting again: not in the list any more.
    const auto again = run(alice->friendship().deleteFromFriendList({QStringLiteral("bob")}, SDK_FRIEND_TYPE_SINGLE));
    // The call still returns data; the failure shows only in the entry's resultCode.
    ASSERT_TRUE(again.hasData());
    EXPECT_NE(again.data->first().resultCode, 0);

    // Bob still lists Alice, so her new request needs no approval.
    ASSERT_EQ(requestFriend(*alice, QStringLiteral("bob")), 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->friendsAdded.size() == 1; }));
    drainFrames();
    // Bob's recorder was cleared before the deletion, so an empty list here means that no second
    // request was put to him.
    EXPECT_TRUE(bob->rec->applicationsAdded.isEmpty());
    EXPECT_EQ(relation(*alice, QStringLiteral("bob")), SDK_FRIEND_RELATION_TYPE_BOTH_WAY);
    // The same direction that was refused above works again, because Alice lists Bob once more.
    EXPECT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("欢迎回来")), 0);
}

// Refusing must leave no trace of friendship, and the answer must come from the receiver of a
// request that is still pending.
TEST_F(FriendshipCycleTest, RefusalRemovesTheRequestOnBothSides) {
    auto carol = signIn(QStringLiteral("carol"));
    auto dave = signIn(QStringLiteral("dave"));
    ASSERT_EQ(requestFriend(*carol, QStringLiteral("dave"), QStringLiteral("hello")), 0);
    ASSERT_TRUE(waitUntil([&] { return dave->rec->applicationsAdded.size() == 1; }));

    ASSERT_EQ(run(dave->friendship().refuseFriendApplication(QStringLiteral("carol"))).code, 0);
    // The refusal is announced to the sender as well as to the one who refused, so both recorders
    // are awaited.
    ASSERT_TRUE(waitUntil([&] {
        return carol->rec->applicationsDeleted.size() == 1 && dave->rec->applicationsDeleted.size() == 1;
    }));
    EXPECT_EQ(carol->rec->applicationsDeleted, QStringList{QStringLiteral("dave")});
    // The fetched lists must agree with the events: the application is gone on the server too, not
    // just reported as deleted.
    EXPECT_TRUE(run(carol->friendship().getFriendApplicationList()).data->applicationList.isEmpty());
    EXPECT_TRUE(run(dave->friendship().getFriendApplicationList()).data->applicationList.isEmpty());
    EXPECT_EQ(relation(*carol, QStringLiteral("dave")), SDK_FRIEND_RELATION_TYPE_NONE);
    // Lets a stray friendsAdded event arrive before its absence is checked.
    drainFrames();
    EXPECT_TRUE(carol->rec->friendsAdded.isEmpty());
    EXPECT_TRUE(dave->rec->friendsAdded.isEmpty());

    // Nothing left to answer: refusing or accepting again fails, and nobody
    // accepts a request on someone else's behalf.
    EXPECT_NE(run(dave->friendship().refuseFriendApplication(QStringLiteral("carol"))).code, 0);
    EXPECT_NE(run(dave->friendship().acceptFriendApplication(QStringLiteral("carol"), SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code, 0);
    // An earlier refusal does not bar a new request. This one is pending from Carol to Dave, which
    // sets up the next check.
    ASSERT_EQ(requestFriend(*carol, QStringLiteral("dave")), 0);
    // Carol sent the pending request, so she cannot accept it in Dave's place; the relation
    // staying at NONE shows that the attempt had no side effect.
    EXPECT_NE(run(carol->friendship().acceptFriendApplication(QStringLiteral("dave"), SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code, 0);
    EXPECT_EQ(relation(*carol, QStringLiteral("dave")), SDK_FRIEND_RELATION_TYPE_NONE);
}

// Three requests that fail at once: to oneself, to an unknown user and with the one-sided add
// type.
TEST_F(FriendshipCycleTest, RequestsTheServiceRefuses) {
    auto alice = signIn(QStringLiteral("alice"));
    EXPECT_EQ(requestFriend(*alice, QStringLiteral("alice")), SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(requestFriend(*alice, QStringLiteral("nobody")), SDK_ERR_INVALID_PARAMETERS);
    // Filled in by hand because addType has to be set, which the requestFriend() calls here do not
    // pass.
    SdkFriendAddApplication single;
    single.userID = QStringLiteral("bob");
    single.addType = SDK_FRIEND_TYPE_SINGLE;
    EXPECT_EQ(run(alice->friendship().addFriend(single)).code, SDK_ERR_INVALID_PARAMETERS);
    // A refused request must not leave an outgoing application behind.
    EXPECT_TRUE(run(alice->friendship().getFriendApplicationList()).data->applicationList.isEmpty());
}

// Contrasts two look-ups: getFriendsInfo() leaves unknown ids out, while checkFriend() answers for
// each id it is given.
TEST_F(FriendshipCycleTest, LookUpYieldsNonFriendsWithTheirProfileAndSkipsUnknownUsers) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    befriend(*alice, *bob);

    const auto info = run(alice->friendship().getFriendsInfo(
        {QStringLiteral("dave"), QStringLiteral("nobody"), QStringLiteral("bob")}));
    ASSERT_TRUE(info.hasData());
    // Three ids asked, two answered. "nobody" drops out, so "bob" moves from position 2 to 1;
    // match results by userID, not by the position of the request.
    ASSERT_EQ(info.data->size(), 2);
    const SdkFriendInfoResult& dave = info.data->at(0);
    // Not being a friend is no error: the code is 0 and only the relation says NONE.
    EXPECT_EQ(dave.resultCode, 0);
    EXPECT_EQ(dave.relation, SDK_FRIEND_RELATION_TYPE_NONE);
    EXPECT_EQ(dave.friendInfo.userID, QStringLiteral("dave"));
    EXPECT_EQ(dave.friendInfo.userProfile.nickName, QStringLiteral("Dave"));
    EXPECT_EQ(dave.friendInfo.userProfile.customInfo.value(QStringLiteral("UserName")), QStringLiteral("no_dave"));
    EXPECT_EQ(info.data->at(1).relation, SDK_FRIEND_RELATION_TYPE_BOTH_WAY);
    EXPECT_EQ(info.data->at(1).friendInfo.userProfile.faceUrl, QStringLiteral("http://127.0.0.1/face/bob"));

    // With unknown ids only, the call still succeeds and yields an empty list instead of an error
    // code.
    const auto none = run(alice->friendship().getFriendsInfo({QStringLiteral("nobody")}));
    ASSERT_TRUE(none.hasData());
    EXPECT_TRUE(none.data->isEmpty());  // "not found" to the app

    // One entry per requested id, unknown users included.
    const auto checks = run(alice->friendship().checkFriend(
        {QStringLiteral("bob"), QStringLiteral("dave"), QStringLiteral("nobody")}, SDK_FRIEND_TYPE_BOTH));
    ASSERT_TRUE(checks.hasData());
    ASSERT_EQ(checks.data->size(), 3);
    // Here positions do match the request. "nobody" keeps slot 2 and reads NONE, the same answer
    // as the known non-friend "dave" in slot 1.
    EXPECT_EQ(checks.data->at(0).resultType, SDK_FRIEND_RELATION_TYPE_BOTH_WAY);
    EXPECT_EQ(checks.data->at(1).resultType, SDK_FRIEND_RELATION_TYPE_NONE);
    EXPECT_EQ(checks.data->at(2).resultType, SDK_FRIEND_RELATION_TYPE_NONE);
}

}  // namespace velora::test
