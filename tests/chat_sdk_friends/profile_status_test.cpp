// Profiles (users info, own profile, changes reaching friends) and the
// session status of subscribed users.
#include "friend_fixture.h"
#include "devserver/core/profile_update.h"
#include "test_util.h"

namespace velora::test {

using ProfileStatusTest = FriendFixture;

// Four ids go in and two profiles come out: "nobody" is dropped and the second "dave" is folded
// into the first, which leaves dave, alice.
TEST_F(ProfileStatusTest, UsersInfoAnswersKnownUsersInTheOrderAsked) {
    auto alice = signIn(QStringLiteral("alice"));
    const auto r = run(alice->sdk->base().getUsersInfo(
        {QStringLiteral("dave"), QStringLiteral("nobody"), QStringLiteral("alice"), QStringLiteral("dave")}));
    ASSERT_TRUE(r.hasData());
    ASSERT_EQ(r.data->size(), 2);
    EXPECT_EQ(r.data->at(0).userID, QStringLiteral("dave"));
    EXPECT_EQ(r.data->at(0).nickName, QStringLiteral("Dave"));
    EXPECT_EQ(r.data->at(0).customInfo.value(QStringLiteral("UserName")), QStringLiteral("no_dave"));
    EXPECT_EQ(r.data->at(1).userID, QStringLiteral("alice"));
    // An empty id fails the whole call, whereas an unknown one is merely skipped.
    EXPECT_EQ(run(alice->sdk->base().getUsersInfo({QString()})).code, SDK_ERR_INVALID_PARAMETERS);
}

// Alice lists Bob and Carol does not, so one change by Bob must reach Alice and Bob himself but
// not Carol.
TEST_F(ProfileStatusTest, AProfileChangeReachesTheOwnSessionAndEveryoneWhoListsTheUser) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    befriend(*alice, *bob);
    ASSERT_EQ(run(alice->friendship().setFriendInfo({QStringLiteral("bob"), QStringLiteral("老鲍"), {}})).code, 0);
    // Setting the remark raises a friendsChanged event of its own. It has to be drained before the
    // clear, or it could arrive later and be counted as Bob's profile change.
    drainFrames();
    alice->rec->clear();

    // The face URL and the "UserName" field are left out on purpose; the partial-update checks
    // below need something that was not given.
    SdkUserFullInfoPatch patch;
    patch.nickName = QStringLiteral("Bobby");
    patch.gender = 1;
    patch.customInfo.insert(QStringLiteral("Hobby"), QStringLiteral("chess"));
    ASSERT_EQ(run(bob->sdk->base().setSelfInfo(patch)).code, 0);

    ASSERT_TRUE(waitUntil([&] { return alice->rec->friendsChanged.size() == 1 && bob->rec->selfUpdates.size() == 1; }));
    const SdkFriendInfo seen = alice->rec->friendsChanged[0];
    EXPECT_EQ(seen.userID, QStringLiteral("bob"));
    EXPECT_EQ(seen.userProfile.nickName, QStringLiteral("Bobby"));
    EXPECT_EQ(seen.friendRemark, QStringLiteral("老鲍"));  // Alice's own remark comes along
    EXPECT_EQ(bob->rec->selfUpdates[0].nickName, QStringLiteral("Bobby"));
    // Gives an event wrongly sent to Carol time to arrive before its absence is checked.
    drainFrames();
    EXPECT_TRUE(carol->rec->friendsChanged.isEmpty());  // not Bob's friend

    // Partial: what was not given stays, custom fields merge.
    const auto profile = run(carol->sdk->base().getUsersInfo({QStringLiteral("bob")}));
    ASSERT_TRUE(profile.hasData());
    // A reference into profile, so it is valid only as long as that result lives.
    const SdkUserFullInfo& p = profile.data->first();
    EXPECT_EQ(p.nickName, QStringLiteral("Bobby"));
    EXPECT_EQ(p.gender, 1);
    EXPECT_EQ(p.faceUrl, QStringLiteral("http://127.0.0.1/face/bob"));
    // "UserName" was there before and "Hobby" came with the patch; finding both shows that the map
    // was merged, not replaced.
    EXPECT_EQ(p.customInfo.value(QStringLiteral("UserName")), QStringLiteral("no_bob"));
    EXPECT_EQ(p.customInfo.value(QStringLiteral("Hobby")), QStringLiteral("chess"));
    // Bob became a friend under his old name, so the list must show the current profile and not
    // the one from that moment.
    EXPECT_EQ(run(alice->friendship().getFriendList()).data->first().userProfile.nickName, QStringLiteral("Bobby"));
}

// The same field is refused when it comes from the user's own client and accepted when it is set
// on the server side.
TEST_F(ProfileStatusTest, ThePublicAccountNumberIsTheAccountServicesToSet) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    befriend(*alice, *bob);

    // The nickname in this patch would be fine by itself. It must still read "Bob" afterwards,
    // which shows that a refused patch is not applied in part.
    SdkUserFullInfoPatch claim;
    claim.nickName = QStringLiteral("Not Alice");
    claim.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("no_alice"));
    EXPECT_EQ(run(bob->sdk->base().setSelfInfo(claim)).code, SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(run(bob->sdk->base().getUsersInfo({QStringLiteral("bob")})).data->first().nickName, QStringLiteral("Bob"));
    SdkUserFullInfoPatch badGender;
    // Gender 1 was accepted in the test above; 7 is out of range.
    badGender.gender = 7;
    EXPECT_EQ(run(bob->sdk->base().setSelfInfo(badGender)).code, SDK_ERR_INVALID_PARAMETERS);

    // Goes straight to the server core without a client session, yet raises the same events as a
    // change made by the user.
    devserver::ProfilePatch renumber;
    renumber.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("bob2024"));
    ASSERT_TRUE(devserver::updateProfile(*core_, QStringLiteral("bob"), renumber));
    // Exactly one event each, which also shows that neither refused patch was announced.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->friendsChanged.size() == 1 && bob->rec->selfUpdates.size() == 1; }));
    EXPECT_EQ(alice->rec->friendsChanged[0].userProfile.customInfo.value(QStringLiteral("UserName")),
              QStringLiteral("bob2024"));
    EXPECT_EQ(bob->rec->selfUpdates[0].customInfo.value(QStringLiteral("UserName")), QStringLiteral("bob2024"));
    EXPECT_FALSE(devserver::updateProfile(*core_, QStringLiteral("nobody"), renumber));
}

// The recorder is never cleared here, so an index into statuses is the position in the whole
// history: 0 present status, 1 sign-in, 2 sign-out, 3 sign-in, 4 lost link.
TEST_F(ProfileStatusTest, SubscribersHearOfSignInSignOutAndLostLinks) {
    auto alice = signIn(QStringLiteral("alice"));
    // Call it only after a wait has confirmed that enough events are there.
    auto statusOf = [&](int index) { return alice->rec->statuses.at(index); };

    // The present status follows the subscription (Bob never signed in).
    ASSERT_EQ(run(alice->sdk->base().subscribeUserStatus({QStringLiteral("bob"), QStringLiteral("nobody")})).code, 0);
    // Two ids subscribed, one event: the unknown user neither fails the call nor gets a status.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->statuses.size() == 1; }));
    EXPECT_EQ(statusOf(0).userID, QStringLiteral("bob"));
    EXPECT_EQ(statusOf(0).statusType, SDK_USER_STATUS_UNKNOWN);

    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return alice->rec->statuses.size() == 2; }));
    EXPECT_EQ(statusOf(1).statusType, SDK_USER_STATUS_ONLINE);

    ASSERT_EQ(run(bob->sdk->base().logout()).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->statuses.size() == 3; }));
    EXPECT_EQ(statusOf(2).userID, QStringLiteral("bob"));
    EXPECT_EQ(statusOf(2).statusType, SDK_USER_STATUS_UNLOGINED);

    // A link that goes away without signing out reads as offline.
    bob = signIn(QStringLiteral("bob"));
    // Drops the client without a logout() call, which is what separates OFFLINE here from
    // UNLOGINED above.
    bob.reset();
    // Rises by two, from 3 to 5: one event for the sign-in and one for the lost link.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->statuses.size() == 5; }));
    EXPECT_EQ(statusOf(3).statusType, SDK_USER_STATUS_ONLINE);
    EXPECT_EQ(statusOf(4).statusType, SDK_USER_STATUS_OFFLINE);

    // Unsubscribed: no more events.
    ASSERT_EQ(run(alice->sdk->base().unsubscribeUserStatus({QStringLiteral("bob")})).code, 0);
    // While subscribed this sign-in would have been the sixth event; the drain gives it time to
    // show up before the count is checked.
    bob = signIn(QStringLiteral("bob"));
    drainFrames();
    EXPECT_EQ(alice->rec->statuses.size(), 5);
}

// Bob signs in first, so Alice's subscription is answered with ONLINE and is known to work before
// her session ends.
TEST_F(ProfileStatusTest, SubscriptionsEndWithTheSubscribersSession) {
    auto bob = signIn(QStringLiteral("bob"));
    auto alice = signIn(QStringLiteral("alice"));
    ASSERT_EQ(run(alice->sdk->base().subscribeUserStatus({QStringLiteral("bob")})).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->statuses.size() == 1; }));
    EXPECT_EQ(alice->rec->statuses[0].statusType, SDK_USER_STATUS_ONLINE);

    ASSERT_EQ(run(alice->sdk->base().logout()).code, 0);
    // The same client object and recorder sign in again, so a subscription that outlived the first
    // session would still report into alice->rec.
    ASSERT_EQ(run(alice->sdk->base().login(QStringLiteral("alice"), core_->issueUserSig(QStringLiteral("alice"), 600))).code, 0);
    alice->rec->clear();
    // The event that a surviving subscription would deliver.
    ASSERT_EQ(run(bob->sdk->base().logout()).code, 0);
    drainFrames();
    EXPECT_TRUE(alice->rec->statuses.isEmpty());
}

}  // namespace velora::test
