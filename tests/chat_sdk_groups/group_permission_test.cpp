// Every change is checked against the caller's role; reads against membership;
// sends against mute-all and member mutes.
#include "group_fixture.h"

#include "devserver/core/group_mute.h"
#include "test_util.h"

#include <functional>

namespace velora::test {

namespace {
// alice owns the group, bob administers it, carol is a member, dave is a stranger.
class GroupPermissionTest : public GroupFixture {
protected:
    // The base goes first because signIn needs the core and the users it creates.
    void SetUp() override {
        GroupFixture::SetUp();
        alice = signIn(QStringLiteral("alice"));
        bob = signIn(QStringLiteral("bob"));
        carol = signIn(QStringLiteral("carol"));
        dave = signIn(QStringLiteral("dave"));
        ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("g"), {QStringLiteral("bob"), QStringLiteral("carol")}).code,
                  0);
        ASSERT_EQ(
            run(alice->groups().setGroupMemberRole(kGroup, QStringLiteral("bob"), SDK_GROUP_MEMBER_ROLE_ADMIN)).code, 0);
        // Drained and then cleared, so events from the setup can't be mistaken for effects of the
        // calls under test.
        drainEvents();
        for (auto* c : {alice.get(), bob.get(), carol.get(), dave.get()}) c->rec->clear();
    }
    // The clients are members here and would outlive the test body, so they are released before
    // the base resets the core that their transports use.
    void TearDown() override {
        alice.reset();
        bob.reset();
        carol.reset();
        dave.reset();
        GroupFixture::TearDown();
    }

    // Sets nothing but the group ID. Each test fills in just the field it wants to change, so a
    // refusal or an event can be tied to that field.
    SdkGroupInfoPatch patch() const {
        SdkGroupInfoPatch p;
        p.groupID = kGroup;
        return p;
    }

    std::unique_ptr<GroupClient> alice, bob, carol, dave;
};
TEST_F(GroupPermissionTest, RefusalsLeaveTheGroupUnchanged) {
    // The call is stored and not yet run, so the table can be built first and the cases then
    // executed in the order listed.
    struct Case {
        const char* what;
        std::function<int()> call;
        int code;
    };
    // Reduces a plain SdkCode to its number. Calls that return data expose code directly and don't
    // need it.
    auto code = [](SdkCode c) { return c.code; };
    const QString g = kGroup;
    const std::vector<Case> cases{
        {"a member renames", [&] { auto p = patch(); p.groupName = QStringLiteral("x");
                                   return code(run(carol->groups().setGroupInfo(p))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"a member mutes all", [&] { auto p = patch(); p.isAllMuted = true;
                                     return code(run(carol->groups().setGroupInfo(p))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"a member pins a message", [&] { auto p = patch(); p.customInfo.insert(QStringLiteral("pinned_message"), QStringLiteral("[]"));
                                          // Pins are kept in the group's custom information, so
                                          // they fall under the same permission as a rename.
                                          return code(run(carol->groups().setGroupInfo(p))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"a member kicks", [&] { return run(carol->groups().kickGroupMember(g, {QStringLiteral("bob")})).code; },
         SDK_ERR_GROUP_NO_PERMISSION},
        {"a member sets another's name card", [&] {
             // The patch names bob while carol makes the call. With her own ID it would be
             // allowed, so the refusal depends on whose card is changed.
             SdkGroupMemberInfoPatch m; m.userID = QStringLiteral("bob"); m.nameCard = QStringLiteral("x");
             return code(run(carol->groups().setGroupMemberInfo(g, m))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"an administrator transfers", [&] { return code(run(bob->groups().transferGroupOwner(g, QStringLiteral("bob")))); },
         SDK_ERR_GROUP_NO_PERMISSION},
        {"an administrator dismisses", [&] { return code(run(bob->groups().dismissGroup(g))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"an administrator changes a role", [&] {
             return code(run(bob->groups().setGroupMemberRole(g, QStringLiteral("carol"), SDK_GROUP_MEMBER_ROLE_ADMIN))); },
         SDK_ERR_GROUP_NO_PERMISSION},
        {"an administrator whitelists", [&] {
             // Goes through the same call as a name card, but this custom field is refused even to
             // an administrator.
             SdkGroupMemberInfoPatch m; m.userID = QStringLiteral("carol"); m.customInfo.insert(QStringLiteral("whitelist"), QStringLiteral("1"));
             return code(run(bob->groups().setGroupMemberInfo(g, m))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"an administrator kicks the owner", [&] { return run(bob->groups().kickGroupMember(g, {QStringLiteral("alice")})).code; },
         SDK_ERR_GROUP_NO_PERMISSION},
        {"the owner quits", [&] { return code(run(alice->sdk->base().quitGroup(g))); }, SDK_ERR_GROUP_NO_PERMISSION},
        {"a stranger reads members", [&] { return run(dave->groups().getGroupMemberList(g, SDK_GROUP_MEMBER_FILTER_ALL, QStringLiteral("0"))).code; },
         SDK_ERR_NOT_GROUP_MEMBER},
        {"a stranger reads member infos", [&] { return run(dave->groups().getGroupMembersInfo(g, {QStringLiteral("alice")})).code; },
         SDK_ERR_NOT_GROUP_MEMBER},
        {"a stranger reads the group", [&] { return run(dave->groups().getGroupsInfo({g})).code; }, SDK_ERR_NOT_GROUP_MEMBER},
        {"a stranger invites", [&] { return run(dave->groups().inviteUserToGroup(g, {QStringLiteral("dave")})).code; },
         SDK_ERR_NOT_GROUP_MEMBER},
        // Before the send below, which stays on the stranger's device, where
        // the history lists it (ARefusedHistoryListsWhatNeverLeftTheDevice).
        {"a stranger reads history", [&] { return history(*dave, g).code; }, SDK_ERR_NOT_GROUP_MEMBER},
        {"a stranger sends", [&] { return sendToGroup(*dave, g, QStringLiteral("hi")).code; }, SDK_ERR_NOT_GROUP_MEMBER},
        {"a stranger sets a receive option", [&] {
             return code(run(dave->sdk->messages().setGroupReceiveMessageOpt(g, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT))); },
         SDK_ERR_NOT_GROUP_MEMBER},
        {"anyone reads an unknown group", [&] { return run(alice->groups().getGroupsInfo({QStringLiteral("99999999")})).code; },
         SDK_ERR_GROUP_NOT_FOUND},
    };
    // Non-fatal, so one wrong code doesn't hide the remaining cases; the case text tells which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;

    drainEvents();
    // Besides returning an error, a refused call must not tell anybody of a change.
    for (auto* c : {alice.get(), bob.get(), carol.get(), dave.get()}) EXPECT_TRUE(c->rec->events.isEmpty());
    // Compares each value that a wrongly accepted case would have altered: the name, the owner,
    // the mute and the pinned message. The count of 3 (alice, bob, carol) covers the kicks, the
    // owner's quit and the stranger's invitation.
    const auto info = run(alice->groups().getGroupsInfo({kGroup}));
    ASSERT_TRUE(info.hasData());
    EXPECT_EQ(info.data->at(0).info.groupName, QStringLiteral("g"));
    EXPECT_EQ(info.data->at(0).info.owner, QStringLiteral("alice"));
    EXPECT_EQ(info.data->at(0).info.memberCount, 3);
    EXPECT_FALSE(info.data->at(0).info.isAllMuted);
    EXPECT_TRUE(info.data->at(0).info.customInfo.isEmpty());
}

// The service refuses a stranger the group's history, but a send of his it
// refused stays on his device as failed: the history lists that, and nothing
// of the members'.
TEST_F(GroupPermissionTest, ARefusedHistoryListsWhatNeverLeftTheDevice) {
    // Puts a message into the group that dave must not see, so the single entry he gets below can
    // be told from a leak.
    EXPECT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("members only")).code, 0);
    EXPECT_EQ(sendToGroup(*dave, kGroup, QStringLiteral("hi")).code, SDK_ERR_NOT_GROUP_MEMBER);
    const auto listed = history(*dave, kGroup);
    // With something stored locally the call yields data although the service refuses him; with
    // nothing stored it fails with the membership error, as in the case table.
    ASSERT_TRUE(listed.hasData()) << listed.code;
    ASSERT_EQ(listed.data->size(), 1);
    ASSERT_TRUE(listed.data->at(0).textElem);
    EXPECT_EQ(listed.data->at(0).textElem->text, QStringLiteral("hi"));
    // The failed status marks the entry as dave's own undelivered text.
    EXPECT_EQ(listed.data->at(0).status, SDK_MSG_STATUS_SEND_FAIL);
}

TEST_F(GroupPermissionTest, MuteAllSilencesOrdinaryMembersOnly) {
    auto p = patch();
    p.isAllMuted = true;
    // Sent by bob to show that an administrator may mute everyone; the owner lifts it further
    // down.
    ASSERT_EQ(run(bob->groups().setGroupInfo(p)).code, 0);
    drainEvents();
    // Setup events were cleared, so this single event is the mute, and it reaches carol, one of
    // those it silences.
    ASSERT_EQ(carol->rec->events.size(), 1);
    ASSERT_EQ(carol->rec->events[0].changes.size(), 1);
    EXPECT_EQ(carol->rec->events[0].changes[0].type, SDK_GROUP_INFO_CHANGE_TYPE_SHUT_UP_ALL);
    EXPECT_TRUE(carol->rec->events[0].changes[0].boolValue);

    EXPECT_EQ(sendToGroup(*carol, kGroup, QStringLiteral("hi")).code, SDK_ERR_GROUP_MUTED);
    EXPECT_EQ(sendToGroup(*bob, kGroup, QStringLiteral("admin")).code, 0);
    EXPECT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("owner")).code, 0);

    // The same patch is used again with only the flag turned, so lifting the mute changes nothing
    // else.
    p.isAllMuted = false;
    ASSERT_EQ(run(alice->groups().setGroupInfo(p)).code, 0);
    EXPECT_EQ(sendToGroup(*carol, kGroup, QStringLiteral("hi")).code, 0);
}

TEST_F(GroupPermissionTest, MemberMuteUntilRefusesSendsUntilItEnds) {
    // Time is virtual and stands still until advanced, so now + 60 is exactly 60 seconds away in
    // every check below.
    const qint64 now = Clock::instance().nowSecs();
    // Set directly on the core and not through a client's SDK. carol comes first, which is why
    // tips[0] below is about her and tips[1] about bob.
    ASSERT_EQ(devserver::setGroupMemberMuteUntil(*core_, kGroup, QStringLiteral("carol"), now + 60).code, 0);
    ASSERT_EQ(devserver::setGroupMemberMuteUntil(*core_, kGroup, QStringLiteral("bob"), now + 60).code, 0);
    drainEvents();
    // Every member sees tips 8 naming the muted member and the mute's length.
    for (auto* c : {alice.get(), bob.get(), carol.get()}) {
        const auto tips = c->rec->tips();
        ASSERT_EQ(tips.size(), 2);
        EXPECT_EQ(tips[0].type, SDK_GROUP_TIPS_TYPE_MEMBER_INFO_CHANGE);
        // The call passes no operator, yet the tips name the group's owner as the one who acted.
        EXPECT_EQ(tips[0].opMember.userID, QStringLiteral("alice"));
        ASSERT_EQ(tips[0].memberChangeInfoList.size(), 1);
        EXPECT_EQ(tips[0].memberChangeInfoList[0].userID, QStringLiteral("carol"));
        // Tips carry a duration while the member record keeps the end time: (now + 60) - now = 60
        // here, and now + 60 in muteUntil below.
        EXPECT_EQ(tips[0].memberChangeInfoList[0].muteTime, 60);
    }
    const auto info = run(alice->groups().getGroupMembersInfo(kGroup, {QStringLiteral("carol")}));
    ASSERT_TRUE(info.hasData());
    EXPECT_EQ(info.data->value(0).muteUntil.value_or(0), now + 60);

    EXPECT_EQ(sendToGroup(*carol, kGroup, QStringLiteral("hi")).code, SDK_ERR_GROUP_MUTED);
    // bob is under the same mute as carol, so his success shows that the role outweighs it.
    EXPECT_EQ(sendToGroup(*bob, kGroup, QStringLiteral("an administrator may speak")).code, 0);
    // Moves one second past the end at now + 60, so the mute is over without anyone lifting it.
    clock_->advance(std::chrono::seconds(61));
    EXPECT_EQ(sendToGroup(*carol, kGroup, QStringLiteral("hi again")).code, 0);

    // Lifting the mute tells everyone too (mute time 0).
    carol->rec->clear();
    // The mute had already run out, yet setting it to 0 still sends tips.
    ASSERT_EQ(devserver::setGroupMemberMuteUntil(*core_, kGroup, QStringLiteral("carol"), 0).code, 0);
    drainEvents();
    ASSERT_EQ(carol->rec->tips().size(), 1);
    EXPECT_EQ(carol->rec->tips()[0].memberChangeInfoList.value(0).muteTime, 0);
    EXPECT_EQ(devserver::setGroupMemberMuteUntil(*core_, kGroup, QStringLiteral("dave"), now + 60).code,
              SDK_ERR_NOT_GROUP_MEMBER);
}

TEST_F(GroupPermissionTest, KickedMemberNoLongerReadsOrSends) {
    ASSERT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("before")).code, 0);
    // Shows that carol could read before the removal, so the refusals below come from it and not
    // from the setup.
    ASSERT_EQ(history(*carol, kGroup).code, 0);
    ASSERT_EQ(run(bob->groups().kickGroupMember(kGroup, {QStringLiteral("carol")})).code, 0);
    drainEvents();

    // Comes before her refused send below: such a text stays on the device, and the history would
    // then list it instead of returning this error.
    EXPECT_EQ(history(*carol, kGroup).code, SDK_ERR_NOT_GROUP_MEMBER);
    EXPECT_EQ(run(carol->groups().getGroupMemberList(kGroup, SDK_GROUP_MEMBER_FILTER_ALL, QStringLiteral("0"))).code,
              SDK_ERR_NOT_GROUP_MEMBER);
    EXPECT_EQ(run(carol->groups().getGroupMembersInfo(kGroup, {QStringLiteral("carol")})).code,
              SDK_ERR_NOT_GROUP_MEMBER);
    EXPECT_EQ(sendToGroup(*carol, kGroup, QStringLiteral("hello?")).code, SDK_ERR_NOT_GROUP_MEMBER);
    // She can't bring herself back: inviting takes a current member.
    EXPECT_EQ(run(carol->groups().inviteUserToGroup(kGroup, {QStringLiteral("carol")})).code, SDK_ERR_NOT_GROUP_MEMBER);
    // Only the group record stays readable for a former member.
    EXPECT_EQ(run(carol->groups().getGroupsInfo({kGroup})).code, 0);
}

TEST_F(GroupPermissionTest, AtMostTenAdministrators) {
    QStringList extra;
    for (int i = 1; i <= 10; ++i) {
        // Pads the number to two digits, giving user01 to user10. The users must exist in the
        // service before they are invited.
        const QString id = QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0'));
        addUser(id, id);
        extra.append(id);
    }
    ASSERT_EQ(run(alice->groups().inviteUserToGroup(kGroup, extra)).code, 0);
    // bob is the first administrator; nine more fill the group's ten.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(run(alice->groups().setGroupMemberRole(kGroup, extra[i], SDK_GROUP_MEMBER_ROLE_ADMIN)).code, 0) << i;
    // extra[0] to extra[8] were promoted, so with bob there are 1 + 9 = 10 administrators and
    // extra[9] would be the eleventh.
    EXPECT_EQ(run(alice->groups().setGroupMemberRole(kGroup, extra[9], SDK_GROUP_MEMBER_ROLE_ADMIN)).code,
              SDK_ERR_GROUP_ADMIN_LIMIT);
    // Demoting one frees a place: 10 - 1 = 9, so the same promotion that just failed now succeeds.
    // The limit counts current administrators, not promotions ever made.
    ASSERT_EQ(run(alice->groups().setGroupMemberRole(kGroup, extra[0], SDK_GROUP_MEMBER_ROLE_MEMBER)).code, 0);
    EXPECT_EQ(run(alice->groups().setGroupMemberRole(kGroup, extra[9], SDK_GROUP_MEMBER_ROLE_ADMIN)).code, 0);
    // An administrator may not remove another administrator; the owner may.
    EXPECT_EQ(run(bob->groups().kickGroupMember(kGroup, {extra[9]})).code, SDK_ERR_GROUP_NO_PERMISSION);
    // Works only after bob's attempt was refused, since extra[9] has to be still in the group as
    // an administrator for that check to mean anything.
    EXPECT_EQ(run(alice->groups().kickGroupMember(kGroup, {extra[9]})).code, 0);
}

}  // namespace
}  // namespace velora::test
