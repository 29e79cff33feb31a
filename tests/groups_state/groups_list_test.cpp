/*
 * Checks how the list of joined groups is loaded, edited, searched and reset. The tests store
 * groups in the core, call the notifier through groups() and compare the state it ends up with;
 * some set that state by hand first, so that a skipped load or a single edit can be told from a
 * full reload. Core operations are recorded, failed or stripped of roles to reach a given branch,
 * which has to happen before the load concerned. The last tests go through ImStateHolders and the
 * container, where each group's detail is a holder of its own, keyed by group ID.
 */
#include "group_state_fixture.h"

#include "im/im_listener/im_state_holders.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_state_install.h"

namespace velora::test {
namespace {

using GroupsListTest = GroupStateFixture;

// Each case starts with the keyword "kw", which a load that runs empties and a skipped one leaves,
// so the keyword confirms what the recorded calls say. Without force, a load is skipped only when
// groups are held and all their roles are known.
TEST_F(GroupsListTest, WhetherALoadRuns) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    struct Case {
        const char* name;
        bool force;
        QList<Group> held;
        bool runs;
    };
    const QList<Case> cases{
        {"forced", true, {groupWith("g1", GroupRoleType::member)}, true},
        {"nothing held", false, {}, true},
        {"a role unknown", false, {groupWith("g1", GroupRoleType::member), groupWith("g2", GroupRoleType::unknown)},
         true},
        {"all roles known", false, {groupWith("g1", GroupRoleType::admin)}, false},
    };
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "group.getJoinedList", calls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->clear();
        groups().setState(GroupsState{c.held, false, std::nullopt, "kw"});
        run(groups().loadGroups(c.force));
        EXPECT_EQ(calls->size(), c.runs ? 1 : 0);
        EXPECT_EQ(groups().state().searchKeyword, c.runs ? "" : "kw");
        // Only g1 is in the store, so a load that ran replaces the held list; in the third case
        // this also drops g2.
        if (c.runs) {
            ASSERT_EQ(groups().state().groups.size(), 1);
            EXPECT_EQ(groups().state().groups[0].role, GroupRoleType::member);
        }
    }
}

TEST_F(GroupsListTest, OwnRoles) {
    // alice is the owner by the owner field although her member record says admin.
    addGroup("owned", "alice", {{"alice", kAdmin}, {"bob", kMember}});
    addGroup("admin", "bob", {{"bob", kOwner}, {"alice", kAdmin}});
    addGroup("white", "bob", {{"bob", kOwner}, {"alice", kWhite}});

    run(groups().loadGroups());
    QList<GroupRoleType> roles;
    for (const Group& g : groups().state().groups) roles.append(g.role);
    EXPECT_EQ(roles, (QList<GroupRoleType>{GroupRoleType::owner, GroupRoleType::admin, GroupRoleType::admin}));

    // Roles the joined list leaves out are asked for one group at a time.
    hideJoinedRoles();
    // Forced, because the first load left all roles known and an unforced one would return without
    // asking the core.
    run(groups().loadGroups(true));
    roles.clear();
    for (const Group& g : groups().state().groups) roles.append(g.role);
    EXPECT_EQ(roles, (QList<GroupRoleType>{GroupRoleType::owner, GroupRoleType::admin, GroupRoleType::admin}));

    // Without a signed-in user nothing is resolved.
    signOutOfAuthState();
    // The SDK is still signed in, so the three groups are listed, but with the roles hidden and no
    // user ID to ask about, they stay unknown.
    run(groups().loadGroups(true));
    roles.clear();
    for (const Group& g : groups().state().groups) roles.append(g.role);
    EXPECT_EQ(roles, (QList<GroupRoleType>{GroupRoleType::unknown, GroupRoleType::unknown, GroupRoleType::unknown}));
}

TEST_F(GroupsListTest, FailedLoadKeepsTheListAndFailedRoleQueryKeepsTheRole) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    run(groups().loadGroups());
    ASSERT_EQ(groups().state().groups.size(), 1);

    failOp(*core_, "group.getJoinedList", 6012, "timeout");
    // Forced, since the held role is known and an unforced load would never reach the failing
    // operation.
    run(groups().loadGroups(true));
    EXPECT_EQ(groups().state().groups.size(), 1);
    EXPECT_FALSE(groups().state().isLoading);
    // The message is a fixed prefix followed by the description the core gave, here "timeout"; the
    // code 6012 does not appear in it.
    EXPECT_EQ(groups().state().error, "加载失败: timeout");

    // The next change clears the error.
    groups().removeGroup("unlisted");
    // Removing an ID that is not listed takes nothing out, yet it still clears the error.
    EXPECT_EQ(groups().state().error, std::nullopt);
    EXPECT_EQ(groups().state().groups.size(), 1);
}

// Two faults are needed: the joined list must omit the role, and the member query that would fill
// it must be refused. The group is listed all the same, and its unknown role makes the next
// unforced load run, which gives the query another try.
TEST_F(GroupsListTest, UnknownRoleStaysWhenItsQueryFails) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    hideJoinedRoles();
    failOp(*core_, "group.getMembersInfo", 10007, "refused");
    run(groups().loadGroups());
    ASSERT_EQ(groups().state().groups.size(), 1);
    EXPECT_EQ(groups().state().groups[0].role, GroupRoleType::unknown);
    EXPECT_TRUE(GroupsNotifier::shouldLoad(groups().state(), false));
}

// The held group has a value in each field a change could touch, so an unwanted overwrite shows in
// the comparison with the expected group.
TEST_F(GroupsListTest, ChangeFlags) {
    Group held = groupWith("g1", GroupRoleType::member, "old");
    held.notification = "notice";
    held.faceUrl = "http://face/old";
    held.allMuted = true;
    struct Case {
        const char* name;
        QList<SdkGroupChangeInfo> changes;
        Group expected;
    };
    // Edits a copy of the held group, so each expectation states only what differs from it.
    const auto with = [&](auto edit) {
        Group g = held;
        edit(g);
        return g;
    };
    // Types 1, 3 and 4 set the name, the notice and the avatar from the value, and type 8 sets the
    // mute mark from the flag, so change(8) turns true into false. An empty name is not taken
    // over: "old" stays.
    const QList<Case> cases{
        {"name without text", {change(1)}, held},
        {"name and avatar together",
         {change(1, "new"), change(4, "http://face/new")},
         with([](Group& g) { g.groupName = "new", g.faceUrl = "http://face/new"; })},
        {"notice", {change(3, "hello")}, with([](Group& g) { g.notification = "hello"; })},
        {"mute all without a value", {change(8)}, with([](Group& g) { g.allMuted = false; })},
        {"introduction, owner and custom data ignored",
         {change(2, "intro"), change(5, "bob"), change(6, "1", "stranger_info")},
         held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with an error, so the changes that leave the group as it was must
        // clear it too.
        groups().setState(GroupsState{{held}, false, "old error", ""});
        groups().updateGroupFromGroupInfo("g1", c.changes);
        ASSERT_EQ(groups().state().groups.size(), 1);
        EXPECT_EQ(groups().state().groups[0], c.expected);
        EXPECT_EQ(groups().state().error, std::nullopt);
    }
    // An unlisted group changes nothing.
    const GroupsState before = groups().state();
    groups().updateGroupFromGroupInfo("other", {change(1, "x")});
    EXPECT_EQ(groups().state(), before);
}

// Removal edits the state and not the store, so the unforced second load, which runs because an
// empty list counts as not loaded, finds g1 again.
TEST_F(GroupsListTest, RemovingTheLastGroupLetsTheNextLoadRun) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    run(groups().loadGroups());
    ASSERT_EQ(groups().state().groups.size(), 1);
    groups().removeGroup("g1");
    EXPECT_TRUE(groups().state().groups.isEmpty());
    run(groups().loadGroups());
    EXPECT_EQ(groups().state().groups.size(), 1);
}

TEST_F(GroupsListTest, SearchAndQuit) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}}, "Design Team");
    addGroup("g2", "bob", {{"bob", kOwner}, {"alice", kMember}}, "");
    run(groups().loadGroups());
    // Matching ignores case: "TEAM" finds "Design Team" and passes over g2, whose name is empty.
    groups().search("TEAM");
    ASSERT_EQ(groups().state().filteredGroups().size(), 1);
    EXPECT_EQ(groups().state().filteredGroups()[0].groupID, "g1");
    groups().search("G2");  // a nameless group is found by its id
    ASSERT_EQ(groups().state().filteredGroups().size(), 1);
    EXPECT_EQ(groups().state().filteredGroups()[0].groupID, "g2");
    groups().clearSearch();
    EXPECT_EQ(groups().state().filteredGroups().size(), 2);

    // The condition refuses only requests for g2. A refused quit returns false and keeps both
    // groups, while the accepted one for g1 takes it out of the list without a reload.
    failOp(*core_, "group.quit", 10007, "refused", [](const QJsonObject& a) { return a.value("groupID").toString() == "g2"; });
    EXPECT_FALSE(run(groups().quitGroup("g2")));
    EXPECT_EQ(groups().state().groups.size(), 2);
    EXPECT_TRUE(run(groups().quitGroup("g1")));
    ASSERT_EQ(groups().state().groups.size(), 1);
    EXPECT_EQ(groups().state().groups[0].groupID, "g2");
}

// Only the keyword is given, so the groups and the loading flag carry over, while the error falls
// back to none instead of being copied.
TEST_F(GroupsListTest, CopyWithDropsTheError) {
    const GroupsState state{{groupWith("g1", GroupRoleType::member)}, true, "failed", "kw"};
    const GroupsState copy = state.copyWith(std::nullopt, QString("x"));
    EXPECT_EQ(copy.groups, state.groups);
    EXPECT_TRUE(copy.isLoading);
    EXPECT_EQ(copy.error, std::nullopt);
    EXPECT_EQ(copy.searchKeyword, "x");
}

// The IM core reaches the list and only the details that exist.
TEST_F(GroupsListTest, ImCoreReachesOnlyHeldHolders) {
    installGroupsState(container_.get());
    EXPECT_TRUE(ImStateHolders::groups().joinedGroupIDs().isEmpty());
    ImStateHolders::details().onGroupDismissed("g1");
    ImStateHolders::details().updateGroupFromGroupInfo("g1", {change(1, "x")});
    run(ImStateHolders::details().loadGroupInfo("g1"));
    // The three calls above found no detail for g1 and must not have created one; exists() asks
    // without creating, unlike read().
    EXPECT_FALSE(container_->exists(groupDetailProvider, "g1"));

    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    run(ImStateHolders::groups().loadGroups(true));
    EXPECT_EQ(ImStateHolders::groups().joinedGroupIDs(), QStringList{"g1"});
    // Reading the provider creates the detail, and from here on calls made through ImStateHolders
    // reach it.
    GroupDetailNotifier* detail = container_->read(groupDetailProvider, "g1");
    run(detail->loadGroupInfo("g1"));
    ASSERT_TRUE(detail->state().isMember);
    ImStateHolders::details().onGroupDismissed("g1");
    EXPECT_FALSE(detail->state().isMember);
    ImStateHolders::groups().removeGroup("g1");
    EXPECT_TRUE(ImStateHolders::groups().joinedGroupIDs().isEmpty());

    // The registration is static and would outlive this test's container, so it is undone before
    // TearDown destroys the notifiers behind it.
    ImStateHolders::registered().groupList.reset();
    ImStateHolders::registered().groupDetails.reset();
}

TEST_F(GroupsListTest, SignOutResetsTheGroups) {
    groups().setState(GroupsState{{groupWith("g1", GroupRoleType::member)}, false, std::nullopt, ""});
    container_->read(groupDetailProvider, "g1")->onGroupDismissed();
    container_->resetForSignOut();
    // The queued events run before the check, so that holders discarded by the reset are really
    // gone.
    drainEvents();
    EXPECT_FALSE(container_->exists(groupsProvider));
    EXPECT_FALSE(container_->exists(groupDetailProvider, "g1"));
}

}  // namespace
}  // namespace velora::test
