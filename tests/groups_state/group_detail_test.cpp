/*
 * Loads one group's details through its notifier against a dev server running in the same process,
 * then compares the whole state with what the server was told. Each test first writes the group
 * and any member changes into the stores behind core_, then loads, because the notifier's state is
 * a snapshot that later store writes do not reach. Edits then go through the notifier, and the
 * tests check its own state and also the chat, the conversation list or the group list where an
 * edit must reach them. Refusals are injected per operation name, to show that a refused edit
 * leaves the held state as it was.
 */
#include "group_state_fixture.h"

#include "devserver/core/user_store.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"

#include <algorithm>

namespace velora::test {
namespace {

class GroupDetailTest : public GroupStateFixture {
protected:
    // The container hands back the same notifier for the same ID while it lives, so a test can
    // fetch it again and find the state it left.
    GroupDetailNotifier& detail(const QString& groupID) { return *container_->read(groupDetailProvider, groupID); }
    // Drives the load to its end before returning, so the caller can read the state at once. A
    // failed load returns the notifier too, with the failure in state().error.
    GroupDetailNotifier& loaded(const QString& groupID) {
        GroupDetailNotifier& d = detail(groupID);
        run(d.loadGroupInfo(groupID));
        return d;
    }
    // Whether the conversation list shows the group's row.
    bool listed(const QString& groupID) {
        // Conversations are keyed by the group ID behind a prefix: g1 is looked up as group_g1.
        // The lookup asks the conversation notifier, so a test calls loadConversationList() before
        // it relies on a row being there.
        return container_->read(conversationProvider)->findById(QStringLiteral("group_") + groupID).has_value();
    }
    void loadConversationList() { run(container_->read(conversationProvider)->loadConversations(true)); }
};

// The comparator feeds std::stable_sort, so it must be a strict order: an element never comes
// before itself, and two members never each come before the other. Each pair is therefore tested
// in both directions.
TEST(GroupMemberRoleOrder, OwnerThenAdministratorsThenEverybodyElse) {
    const auto member = [](const char* id, GroupRoleType role) {
        GroupMember m;
        m.userID = id;
        m.role = role;
        return m;
    };
    const GroupMember owner = member("o", GroupRoleType::owner), admin = member("a", GroupRoleType::admin),
                      white = member("w", GroupRoleType::white), plain = member("m", GroupRoleType::member),
                      unknown = member("u", GroupRoleType::unknown);
    struct Case {
        GroupMember a, b;
        bool aFirst, bFirst;
    };
    // Two false values mean a tie. Whitelisted, plain and unknown members all tie, so among them
    // sorting keeps the order they arrived in.
    const QList<Case> cases{
        {owner, admin, true, false}, {owner, plain, true, false}, {admin, owner, false, true},
        {admin, white, true, false}, {white, admin, false, true}, {white, plain, false, false},
        {plain, white, false, false}, {admin, admin, false, false}, {unknown, plain, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.userID.toStdString() + " vs " + c.b.userID.toStdString());
        EXPECT_EQ(groupMemberRoleBefore(c.a, c.b), c.aFirst);
        EXPECT_EQ(groupMemberRoleBefore(c.b, c.a), c.bFirst);
    }
    // The input is exactly backwards by rank. Owner and admin move to the front, while plain stays
    // ahead of white because they tie and the sort is stable; an unstable sort could swap them.
    QList<GroupMember> list{plain, white, admin, owner};
    std::stable_sort(list.begin(), list.end(), groupMemberRoleBefore);
    EXPECT_EQ(list, (QList<GroupMember>{owner, admin, plain, white}));
}

// The member is removed straight from the store, so no notifier hears of it. The load must still
// deliver the group itself, but without a member preview or name card. The count is 2 because the
// three members lost alice.
TEST_F(GroupDetailTest, AGroupILeft) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}});
    ASSERT_TRUE(devserver::GroupStore(*core_).removeMember("g1", "alice"));
    const GroupDetailState& s = loaded("g1").state();
    ASSERT_TRUE(s.group);
    EXPECT_FALSE(s.isMember);
    EXPECT_TRUE(s.members.isEmpty());
    EXPECT_EQ(s.myNameCard, std::nullopt);
    EXPECT_EQ(s.group->memberCount, 2);
    EXPECT_EQ(s.error, std::nullopt);
}

TEST_F(GroupDetailTest, ALargeGroupCountsEveryMemberAndPreviewsFiveInRoleOrder) {
    devserver::UserStore users(*core_);
    // These five come first, in an order that differs from their rank. The preview puts bob
    // (owner) and u3 (admin) in front and leaves u1, u2 and alice as they stand, with the
    // whitelisted u2 tying with the plain members.
    Roles roles{{"u1", kMember}, {"u2", kWhite}, {"u3", kAdmin}, {"alice", kMember}, {"bob", kOwner}};
    // Adds 145 members (6 to 150) to the five above, 150 in all. The expected count is thus far
    // larger than the preview and cannot have been taken from its length.
    for (int i = 6; i <= 150; ++i) {
        const QString id = QStringLiteral("x%1").arg(i);
        ASSERT_TRUE(users.upsert({id, id, {}, {}, 0, {}}));
        roles.append({id, kMember});
    }
    for (const char* id : {"u1", "u2", "u3"}) ASSERT_TRUE(users.upsert({id, id, {}, {}, 0, {}}));
    addGroup("big", "bob", roles);
    // Reads the whole record, changes the card and saves it back, so the role and the other fields
    // survive. This has to happen after addGroup, which creates the record, and before the load
    // that reads it.
    devserver::MemberRecord me = *devserver::GroupStore(*core_).member("big", "alice");
    me.nameCard = "Al";
    ASSERT_TRUE(devserver::GroupStore(*core_).saveMember(me));

    const GroupDetailState& s = loaded("big").state();
    ASSERT_TRUE(s.group);
    EXPECT_TRUE(s.isMember);
    EXPECT_EQ(s.group->memberCount, 150);
    QStringList preview;
    for (const GroupMember& m : s.members) preview.append(m.userID);
    EXPECT_EQ(preview, (QStringList{"bob", "u3", "u1", "u2", "alice"}));
    EXPECT_EQ(s.myNameCard, "Al");
    EXPECT_EQ(s.group->role, GroupRoleType::member);
}

// A group that does not exist ends with an error text, no group and the loading flag down. The
// second half checks that the whitelisted role is kept as such and not folded into plain member.
TEST_F(GroupDetailTest, UnknownGroupAndWhitelistedRole) {
    const GroupDetailState& missing = loaded("nope").state();
    EXPECT_EQ(missing.error, "群组不存在");
    EXPECT_FALSE(missing.group);
    EXPECT_FALSE(missing.isLoading);

    // The load derives isBanAddStrangers from the custom entry stranger_info, where "1" means
    // banned.
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kWhite}}, "team",
             QJsonObject{{"stranger_info", "1"}});
    const GroupDetailState& s = loaded("g1").state();
    EXPECT_EQ(s.group->role, GroupRoleType::white);
    EXPECT_TRUE(s.isBanAddStrangers);
}

TEST_F(GroupDetailTest, ASecondLoadWhileOneRunsDoesNothing) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "group.getInfo", calls);
    GroupDetailNotifier& d = detail("g1");
    // The task is kept without being waited for, so its load is still under way when the second
    // call comes. Waiting for it here would make two loads in a row, which is a different case.
    auto first = d.loadGroupInfo("g1");
    run(d.loadGroupInfo("g1"));
    // Tasks can only be moved. Finishing the first load before counting makes sure that its
    // request, and any the second call might have caused, has been recorded.
    run(std::move(first));
    EXPECT_EQ(calls->size(), 1);
    // A reload brings back a closed notice card.
    d.dismissNotification("notice");
    // No load is running any more, so this one is not skipped as the second was.
    run(d.loadGroupInfo("g1"));
    EXPECT_EQ(d.state().dismissedNotification, std::nullopt);
}

// Feeds change notices straight into the notifier, without a server round trip, and checks which
// fields each one touches. As the rows show, the type is 1 for the name, 3 for the notice, 5 for
// the owner, 6 for a custom entry and 8 for muting everybody, while 2 and 4 are ignored.
TEST_F(GroupDetailTest, ChangeFlags) {
    addGroup("g1", "alice", {{"alice", kOwner}, {"bob", kAdmin}}, "old",
             QJsonObject{{"stranger_info", "1"}, {"pinned_message", "[]"}});
    GroupDetailNotifier& d = loaded("g1");
    ASSERT_TRUE(d.state().isBanAddStrangers);
    // A copy and not a reference: every row starts from it, so no row sees what an earlier one
    // changed.
    const GroupDetailState held = d.state();
    // The open chat of the group shows the name it is given.
    ChatNotifier& chat = *container_->read(chatProvider, QStringLiteral("group_g1"));

    // expect turns the starting state into the wanted one, so a row lists only the fields that
    // change and every other field must stay equal. An empty shown means that the chat's name must
    // not be touched.
    struct Case {
        const char* name;
        GroupRoleType oldRole;
        QList<SdkGroupChangeInfo> changes;
        std::function<void(GroupDetailState&)> expect;
        QStringList shown;
    };
    // The role after an owner change depends on the old role. With alice signed in, handing the
    // group to bob turns her from owner into member, but an administrator stays administrator and
    // only the owner field moves. Naming alice herself makes her owner whatever she was.
    const QList<Case> cases{
        {"name without text keeps the name and shows it", GroupRoleType::owner, {change(1)}, [](auto&) {},
         {"old"}},
        {"name", GroupRoleType::owner, {change(1, "new")}, [](auto& s) { s.group->groupName = "new"; },
         {"new"}},
        {"notice", GroupRoleType::owner, {change(3, "hi")}, [](auto& s) { s.group->notification = "hi"; }, {}},
        {"owner naming me", GroupRoleType::admin, {change(5, "alice")},
         [](auto& s) { s.group->owner = "alice", s.group->role = GroupRoleType::owner; }, {}},
        {"my ownership handed on", GroupRoleType::owner, {change(5, "bob")},
         [](auto& s) { s.group->owner = "bob", s.group->role = GroupRoleType::member; }, {}},
        {"an administrator stays one", GroupRoleType::admin, {change(5, "bob")},
         [](auto& s) { s.group->owner = "bob"; }, {}},
        {"strangers allowed", GroupRoleType::owner, {change(6, "0", "stranger_info")},
         [](auto& s) { s.group->banAddStrangers = false, s.isBanAddStrangers = false; }, {}},
        {"pinned messages", GroupRoleType::owner, {change(6, "[1]", "pinned_message")},
         [](auto& s) { s.group->customInfo["pinned_message"] = "[1]"; }, {}},
        {"other custom key", GroupRoleType::owner, {change(6, "x", "other")}, [](auto&) {}, {}},
        {"mute all without a value", GroupRoleType::owner, {change(8)},
         [](auto& s) { s.group->allMuted = false; }, {}},
        {"introduction and avatar ignored", GroupRoleType::owner, {change(2, "intro"), change(4, "http://f")},
         [](auto&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupDetailState start = held;
        start.group->role = c.oldRole;
        // Set to true so that the row for type 8 without a value has something to clear. With
        // false it would pass even if the notice were ignored.
        start.group->allMuted = true;
        d.setState(start);
        // A marker no row uses as a name. It is reset on every turn, so a name left by an earlier
        // row cannot pass for one set by this row.
        chat.updateShowName(QStringLiteral("-"));
        d.updateGroupFromGroupInfo(c.changes);
        GroupDetailState expected = start;
        c.expect(expected);
        EXPECT_EQ(d.state(), expected);
        EXPECT_EQ(chat.state().showName, c.shown.isEmpty() ? QStringLiteral("-") : c.shown.first());
    }
}

TEST_F(GroupDetailTest, MuteAndPinChangeOnlyWhenTheServiceTookThem) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    // Gives the group a conversation, which is where the reload at the end finds both flags.
    sendToGroup("g1", "hello");
    GroupDetailNotifier& d = loaded("g1");
    ASSERT_FALSE(d.state().isMuted);
    ASSERT_FALSE(d.state().isPinned);

    run(d.toggleMute("g1"));
    run(d.togglePin("g1"));
    EXPECT_TRUE(d.state().isMuted);
    EXPECT_TRUE(d.state().isPinned);

    // Both flags are true by now, so a toggle would ask for false. As the service refuses, they
    // must still read true: the state may follow the answer, not the request.
    failOp(*core_, "message.setGroupReceiveOpt", 6012, "timeout");
    failOp(*core_, "conversation.pin", 6012, "timeout");
    run(d.toggleMute("g1"));
    run(d.togglePin("g1"));
    EXPECT_TRUE(d.state().isMuted);
    EXPECT_TRUE(d.state().isPinned);

    // A reload reads both flags back from the conversation.
    d.setState(GroupDetailState{});
    // The state was just emptied, so true values after this load can only have come from the
    // service.
    run(d.loadGroupInfo("g1"));
    EXPECT_TRUE(d.state().isMuted);
    EXPECT_TRUE(d.state().isPinned);
}

// Uses a group of its own for each choice, since alice is no longer in the first one after
// quitting.
TEST_F(GroupDetailTest, QuitWithAndWithoutTheConversation) {
    for (const bool deleteConversation : {true, false}) {
        SCOPED_TRACE(deleteConversation ? "deleting" : "keeping");
        const QString id = deleteConversation ? "g1" : "g2";
        addGroup(id, "bob", {{"bob", kOwner}, {"alice", kMember}});
        sendToGroup(id, "hello");
        // Fills the group list and, further down, the conversation list before the quit. If they
        // were empty, the checks that the group is gone from them would prove nothing.
        run(groups().loadGroups(true));
        GroupDetailNotifier& d = loaded(id);
        ASSERT_TRUE(d.state().isMember);
        loadConversationList();
        ASSERT_TRUE(listed(id));

        const GroupActionResult result = run(d.quitGroupWithOptions(deleteConversation, id));
        EXPECT_TRUE(result.first);
        EXPECT_FALSE(d.state().isMember);
        // Only the membership ends: the group's details stay in the state after the quit.
        EXPECT_TRUE(d.state().group);
        EXPECT_EQ(hasConversation(id), !deleteConversation);
        EXPECT_EQ(listed(id), !deleteConversation);
        for (const Group& g : groups().state().groups) EXPECT_NE(g.groupID, id);
    }
}

// A refused quit hands the service's message on as the second half of the result. The loading flag
// must come down on this path too.
TEST_F(GroupDetailTest, RefusedQuitKeepsTheMembership) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    GroupDetailNotifier& d = loaded("g1");
    failOp(*core_, "group.quit", 10007, "no");
    const GroupActionResult result = run(d.quitGroupWithOptions(true, "g1"));
    EXPECT_FALSE(result.first);
    EXPECT_EQ(result.second, "no");
    EXPECT_TRUE(d.state().isMember);
    EXPECT_FALSE(d.state().isLoading);
}

// Dismissing takes no option about the conversation: it goes from the service and from the list in
// every case, unlike with quitting.
TEST_F(GroupDetailTest, DismissalEndsMembershipListEntryAndConversation) {
    addGroup("g1", "alice", {{"alice", kOwner}, {"bob", kMember}});
    sendToGroup("g1", "hello");
    run(groups().loadGroups(true));
    GroupDetailNotifier& d = loaded("g1");
    loadConversationList();
    ASSERT_TRUE(listed("g1"));
    const GroupActionResult result = run(d.dismissGroup());
    EXPECT_TRUE(result.first);
    EXPECT_FALSE(d.state().isMember);
    EXPECT_TRUE(groups().state().groups.isEmpty());
    EXPECT_FALSE(hasConversation("g1"));
    EXPECT_FALSE(listed("g1"));
}

// After the transfer the state must show both sides: bob as owner, and the signed-in alice, who
// gave the group away, as plain member.
TEST_F(GroupDetailTest, TransferRereadsMyRole) {
    addGroup("g1", "alice", {{"alice", kOwner}, {"bob", kMember}});
    GroupDetailNotifier& d = loaded("g1");
    ASSERT_EQ(d.state().group->role, GroupRoleType::owner);
    EXPECT_TRUE(run(d.transferGroupOwner("bob")).first);
    EXPECT_EQ(d.state().group->role, GroupRoleType::member);
    EXPECT_EQ(d.state().group->owner, "bob");
}

TEST_F(GroupDetailTest, NameCardAndOtherEdits) {
    addGroup("g1", "alice", {{"alice", kOwner}, {"bob", kMember}});
    GroupDetailNotifier& d = loaded("g1");
    EXPECT_TRUE(run(d.updateMyNameCard("Boss")).first);
    EXPECT_EQ(d.state().myNameCard, "Boss");
    // An empty card removes the card: the state then holds no value, not an empty string.
    EXPECT_TRUE(run(d.updateMyNameCard("")).first);
    EXPECT_EQ(d.state().myNameCard, std::nullopt);

    EXPECT_TRUE(run(d.updateGroupName("g1", "renamed")).first);
    EXPECT_TRUE(run(d.updateGroupNotification("g1", "read me")).first);
    // The group was made without a stranger_info entry, so the toggle goes from off to on. The
    // flag is kept in two places, in the state and in the group, and both must follow.
    run(d.toggleBanAddStrangers("g1"));
    EXPECT_EQ(d.state().group->groupName, "renamed");
    EXPECT_EQ(d.state().group->notification, "read me");
    EXPECT_TRUE(d.state().isBanAddStrangers);
    EXPECT_EQ(d.state().group->banAddStrangers, true);

    // Changing one's own card needs to know who is signed in, so without that the call answers a
    // fixed text and not a success.
    signOutOfAuthState();
    EXPECT_EQ(run(d.updateMyNameCard("x")).second, "用户信息获取失败");
}

TEST_F(GroupDetailTest, CopyWithKeepsErrorAndMembers) {
    GroupDetailState state = GroupDetailState::errorState("failed");
    EXPECT_FALSE(state.group);
    state.members = {GroupMember{}};
    // Names just the two fields to change. The error is carried over here, unlike in
    // GroupManageState, whose copyWith drops an error that is not given again.
    const GroupDetailState copy = state.copyWith({.isLoading = true, .myNameCard = QString("c")});
    EXPECT_EQ(copy.error, "failed");
    EXPECT_EQ(copy.members.size(), 1);
    EXPECT_TRUE(copy.isLoading);
    EXPECT_EQ(copy.myNameCard, "c");
    // An absent value keeps the old one.
    EXPECT_EQ(copy.copyWith({}).myNameCard, "c");
}

}  // namespace
}  // namespace velora::test
