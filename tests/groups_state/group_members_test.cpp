/*
 * Exercises the notifier that holds a group's complete member list: paging, ordering, search,
 * failures, and changes pushed in from outside. A load checks the membership, fetches the pages,
 * sorts them by role and adds numbers from the user records and remarks from the friend list.
 * Later role, owner and remark changes are applied to the held list in place. Outside code reaches
 * the lists through the process-wide ImStateHolders, which installGroupsState connects to the
 * container, and through a registry of the groups whose lists are alive. Such calls must never
 * create a list that nobody holds.
 */
#include "group_state_fixture.h"
#include "op_faults.h"

#include "devserver/core/group_store.h"
#include "im/im_listener/im_listener_manager.h"
#include "im/im_listener/im_state_holders.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/providers/group_state_install.h"

#include <QSignalSpy>

namespace velora::test {
namespace {

class GroupMembersTest : public GroupStateFixture {
protected:
    // The holders are shared by the whole process and would outlive this test's container. They
    // are emptied first, so that nothing reaches the container through them once the base class
    // takes it down.
    void TearDown() override {
        ImStateHolders::registered() = ImStateHolders{};
        GroupStateFixture::TearDown();
    }
    GroupMembersNotifier& list(const QString& groupID) { return *container_->read(groupMembersProvider, groupID); }
    // Without refresh a list that is already held is left alone, so a test that wants new requests
    // has to pass true.
    const GroupMembersState& load(const QString& groupID, bool refresh = false) {
        run(list(groupID).loadMembers(groupID, refresh));
        return list(groupID).state();
    }
    void addUser(const QString& id, const QString& number = {}) {
        QJsonObject custom;
        // The number lives in the custom entry UserName. Without a number the entry is left out
        // altogether, which is what makes veloraId come back without a value.
        if (!number.isEmpty()) custom.insert(QStringLiteral("UserName"), number);
        ASSERT_TRUE(devserver::UserStore(*core_).upsert({id, id.toUpper(), {}, {}, 0, custom}));
    }
    // The friend list as the contacts page holds it: carol with a remark, bob without.
    void holdFriends() {
        Contact bob, carol;
        bob.userID = "bob";
        carol.userID = "carol";
        carol.remark = "Caz";
        container_->read(contactsProvider)->setState(ContactsState({bob, carol}, false, QString()));
    }
    static QStringList ids(const QList<GroupMember>& members) {
        QStringList out;
        for (const GroupMember& m : members) out.append(m.userID);
        return out;
    }
    // A missing member gives a shared default one, so a failed lookup shows up as a failed
    // comparison instead of a crash. The result points into the list, so read it before the next
    // change to the state.
    static const GroupMember& find(const GroupMembersState& s, const QString& userID) {
        for (const GroupMember& m : s.members)
            if (m.userID == userID) return m;
        static const GroupMember none;
        return none;
    }
};

// Four members, 125 more from the loop (5 to 129) and two at the end make 131, which takes two
// requests at 100 a page.
TEST_F(GroupMembersTest, AllPagesInRoleOrderWithNumbersAndRemarks) {
    holdFriends();
    Roles roles{{"alice", kMember}, {"carol", kMember}, {"w1", kWhite}, {"a1", kAdmin}};
    for (const char* id : {"w1", "a1", "a2"}) addUser(id, QStringLiteral("vr_") + id);
    for (int i = 5; i <= 129; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        // Odd numbers get a UserName and even ones none: m5 becomes vr_m5, m6 has nothing.
        addUser(id, i % 2 ? QStringLiteral("vr_") + id : QString());
        roles.append({id, kMember});
    }
    // The second administrator and the owner come last, so they arrive on the second page. Finding
    // them at the front shows that the list is sorted as a whole and not page by page.
    roles.append({"a2", kAdmin});
    roles.append({"bob", kOwner});
    addGroup("big", "bob", roles);
    auto pages = std::make_shared<QStringList>();
    recordOp(*core_, "group.getMemberList", pages);

    // Sets a keyword before the load, so that the check for an empty one below has something to
    // detect.
    list("big").search("x");
    const GroupMembersState& s = load("big");
    ASSERT_EQ(s.members.size(), 131);
    EXPECT_EQ(pages->size(), 2) << "the list comes in pages of 100";
    EXPECT_EQ(ids(s.members.mid(0, 3)), (QStringList{"bob", "a1", "a2"}));
    EXPECT_EQ(find(s, "w1").role, GroupRoleType::white);
    EXPECT_GT(ids(s.members).indexOf("w1"), 2) << "a whitelisted administrator ranks with the members";
    EXPECT_EQ(find(s, "a1").veloraId, "vr_a1");
    EXPECT_EQ(find(s, "m5").veloraId, "vr_m5");
    EXPECT_EQ(find(s, "m6").veloraId, std::nullopt) << "no UserName, no number";
    EXPECT_EQ(find(s, "carol").remark, "Caz");
    EXPECT_EQ(find(s, "bob").remark, std::nullopt) << "an empty friend remark gives none";
    ASSERT_TRUE(s.myMemberInfo);
    EXPECT_EQ(s.myMemberInfo->userID, "alice");
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_EQ(s.searchKeyword, "") << "a completed load clears the keyword";

    // Search ignores case and looks at numbers as well as remarks: VR_M129 finds the member
    // numbered vr_m129, and caz finds carol by her remark Caz.
    list("big").search("VR_M129");
    EXPECT_EQ(ids(list("big").state().filteredMembers()), (QStringList{"m129"}));
    list("big").search("caz");
    EXPECT_EQ(ids(list("big").state().filteredMembers()), (QStringList{"carol"}));
    list("big").clearSearch();
    EXPECT_EQ(list("big").state().filteredMembers().size(), 131);

    load("big");
    EXPECT_EQ(pages->size(), 2) << "a held list is not loaded again without refresh";
    // A refresh fetches both pages again, so the count goes from 2 to 4.
    load("big", true);
    EXPECT_EQ(pages->size(), 4);
}

// Every way the load can go wrong ends with the flag down; only an exception
// in the membership check leaves an error text.
TEST_F(GroupMembersTest, LoadFailuresEndWithTheFlagDown) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}});
    addGroup("left", "bob", {{"bob", kOwner}, {"carol", kMember}});

    // The group exists but alice is not in it. That counts as a normal outcome: no members, no
    // entry for herself and no error.
    const GroupMembersState& notMember = load("left");
    EXPECT_TRUE(notMember.members.isEmpty());
    EXPECT_EQ(notMember.myMemberInfo, std::nullopt);
    EXPECT_EQ(notMember.error, std::nullopt);
    EXPECT_FALSE(notMember.isLoading);

    // Here the membership check passes and the paging is refused. The refusal leaves no trace in
    // the error field.
    failOp(*core_, "group.getMemberList", 10004, "paging refused");
    const GroupMembersState& noPages = load("g1");
    EXPECT_FALSE(noPages.isLoading);
    EXPECT_TRUE(noPages.members.isEmpty());
    EXPECT_EQ(noPages.error, std::nullopt);

    // The membership check relies on the list of joined groups. When that is refused with a code,
    // the result looks the same as not being a member.
    failOp(*core_, "group.getJoinedList", 10004, "refused");
    const GroupMembersState& refused = load("g1", true);
    EXPECT_FALSE(refused.isLoading);
    EXPECT_EQ(refused.error, std::nullopt);
    EXPECT_EQ(refused.myMemberInfo, std::nullopt);
}

// Covers calls that throw instead of answering with a code. In the paging the exception is
// absorbed and the list stays empty; in the membership check its text ends up in the error behind
// a fixed prefix.
TEST_F(GroupMembersTest, ABrokenLinkAnswersTheErrorText) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    auto ops = holdAlice();
    ops->raise.insert("group.getMemberList");
    const GroupMembersState& pagingBroke = load("g1");
    EXPECT_FALSE(pagingBroke.isLoading);
    EXPECT_TRUE(pagingBroke.members.isEmpty());

    // Set after the first load, so the empty keyword at the end shows that a failed load clears it
    // too.
    list("g1").search("kept");
    ops->raise.insert("group.getJoinedList");
    const GroupMembersState& s = load("g1", true);
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.error, "加载失败: link broken");
    EXPECT_TRUE(s.members.isEmpty());
    EXPECT_EQ(s.myMemberInfo, std::nullopt);
    EXPECT_EQ(s.searchKeyword, "");
}

TEST_F(GroupMembersTest, SignedInUserMissingFromTheListGetsTheEmptyMember) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    // Only the app's own record of the signed-in user is gone; the IM session still answers, so
    // both members load. With no ID to match, the own entry becomes the empty member, whereas a
    // user outside the group gets no value at all.
    signOutOfAuthState();
    const GroupMembersState& s = load("g1");
    EXPECT_EQ(s.members.size(), 2);
    ASSERT_TRUE(s.myMemberInfo);
    EXPECT_EQ(*s.myMemberInfo, GroupMember::empty());
}

TEST_F(GroupMembersTest, RoleAndOwnerChanges) {
    for (const char* id : {"dave", "erin"}) addUser(id);
    // Sorted by role this becomes bob, carol, alice, dave, erin: dave is whitelisted and so ranks
    // with the plain members.
    addGroup("g1", "bob", {{"alice", kMember}, {"dave", kWhite}, {"carol", kAdmin}, {"erin", kMember}, {"bob", kOwner}});
    GroupMembersNotifier& members = list("g1");
    members.updateMemberRole("carol", false);
    EXPECT_TRUE(members.state().members.isEmpty()) << "nothing held, nothing changes";
    load("g1");
    // Attached after the load, so that it counts only the signals caused by the role changes.
    QSignalSpy changes(&members, &NotifierBase::changed);

    members.updateMemberRole("carol", true);
    // An unknown ID is ignored as well: no entry is added and no signal is sent.
    members.updateMemberRole("nobody", true);
    EXPECT_EQ(changes.count(), 0) << "an administrator made administrator changes nothing";

    // dave moves up behind carol, the administrator already there, and ahead of alice, who stood
    // before him.
    members.updateMemberRole("dave", true);
    EXPECT_EQ(ids(members.state().members).mid(0, 3), (QStringList{"bob", "carol", "dave"}));
    EXPECT_EQ(find(members.state(), "dave").role, GroupRoleType::admin);

    // alice is the signed-in user, so her entry exists twice, in the list and as myMemberInfo.
    // Both have to change together.
    members.updateMemberRole("alice", true);
    EXPECT_EQ(members.state().myMemberInfo->role, GroupRoleType::admin);
    members.updateMemberRole("alice", false);
    EXPECT_EQ(members.state().myMemberInfo->role, GroupRoleType::member);

    // A transfer touches two members at once: the new owner goes to the front and the old one
    // becomes a plain member, so that the list never shows two owners.
    members.updateOwnerTransfer("alice");
    EXPECT_EQ(members.state().members.first().userID, "alice");
    EXPECT_EQ(find(members.state(), "bob").role, GroupRoleType::member);
    EXPECT_EQ(members.state().myMemberInfo->role, GroupRoleType::owner);

    // Now alice is the one who loses the group, so this time myMemberInfo has to step down from
    // owner.
    members.updateOwnerTransfer("erin");
    EXPECT_EQ(members.state().members.first().userID, "erin");
    EXPECT_EQ(find(members.state(), "alice").role, GroupRoleType::member);
    EXPECT_EQ(members.state().myMemberInfo->role, GroupRoleType::member);
}

// A storm of role changes asks for a reload with each: those asked for
// while a load runs are one more load after it, which sees the last change.
TEST_F(GroupMembersTest, RefreshesAskedForDuringALoadAreOneMoreLoad) {
    addUser("dave");
    addGroup("g1", "bob", {{"alice", kMember}, {"dave", kMember}, {"bob", kOwner}});
    load("g1");
    auto pages = std::make_shared<QStringList>();
    recordOp(*core_, "group.getMemberList", pages);
    GroupMembersNotifier& members = list("g1");
    QCoro::Task<> first = members.loadMembers("g1", true);
    // Confirms that the load is really suspended halfway. Had it finished already, each call in
    // the loop would start a load of its own.
    ASSERT_TRUE(members.state().isLoading);
    devserver::GroupStore store(*core_);
    std::optional<devserver::MemberRecord> dave = store.member("g1", "dave");
    ASSERT_TRUE(dave);
    // Even turns make dave administrator and odd turns make him member. The last turn is 19, so a
    // load that sees the final change finds a plain member.
    for (int i = 0; i < 20; ++i) {
        dave->role = i % 2 == 0 ? kAdmin : kMember;
        ASSERT_TRUE(store.saveMember(*dave));
        run(members.loadMembers("g1", true));  // returns at once: one more load follows the running one
    }
    run(std::move(first));
    // The follow-up load is not awaited by anyone here, so the event loop has to run until it is
    // done.
    drainEvents();
    EXPECT_FALSE(members.state().isLoading);
    // Three members fit on one page, so each load is one request: the running one and one for all
    // twenty calls. Without the merging there could be 21.
    EXPECT_EQ(pages->size(), 2);
    EXPECT_EQ(find(members.state(), "dave").role, GroupRoleType::member);
}

TEST_F(GroupMembersTest, RemarkChangesReachEveryLiveList) {
    // Connects ImStateHolders to this container. The calls through members() below depend on it.
    installGroupsState(container_.get());
    holdFriends();
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}});
    addGroup("g2", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}});
    load("g1");
    load("g2");
    ASSERT_EQ(find(list("g2").state(), "carol").remark, "Caz");
    EXPECT_EQ(ActiveGroupMembersProviders::groupIDs(), (QStringList{"g1", "g2"}));

    // Covers both directions: bob had no remark and gets one, while carol's empty text takes hers
    // away, leaving no value instead of an empty string.
    ImStateHolders::members().updateUserRemarkInAllGroups("bob", "Bobby");
    ImStateHolders::members().updateUserRemarkInAllGroups("carol", "");
    for (const char* g : {"g1", "g2"}) {
        SCOPED_TRACE(g);
        EXPECT_EQ(find(list(g).state(), "carol").remark, std::nullopt);
        EXPECT_EQ(find(list(g).state(), "bob").remark, "Bobby");
    }

    // A list that ends leaves the registry; a newer one for the group keeps its entry.
    container_->invalidate(groupMembersProvider, "g2");
    // Creates the new g2 list while the old one still awaits deletion. When the old one then goes,
    // it must take out only its own entry, or the new list would drop out of the registry and miss
    // later remarks.
    list("g2");
    drainAndDelete();
    EXPECT_EQ(ActiveGroupMembersProviders::groupIDs(), (QStringList{"g1", "g2"}));
    container_->resetForSignOut();
    drainAndDelete();
    EXPECT_TRUE(ActiveGroupMembersProviders::groupIDs().isEmpty());
    EXPECT_FALSE(container_->exists(groupMembersProvider, "g1"));
}

TEST_F(GroupMembersTest, ImCoreCallsReachOnlyHeldLists) {
    installGroupsState(container_.get());
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}});
    addGroup("g2", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}});
    // Nobody has read the g1 list yet. Both calls must pass without effect, even the load, since
    // creating a list here would fetch members that no page shows.
    ImStateHolders::members().updateOwnerTransfer("g1", "alice");
    run(ImStateHolders::members().loadMembers("g1", true));
    EXPECT_FALSE(container_->exists(groupMembersProvider, "g1"));

    load("g1");
    IMListenerManager* im = container_->read(iMListenerManagerProvider);
    ASSERT_TRUE(run(im->initSDK()));
    // bob acts from a session of his own, so alice's side learns of the role changes only through
    // the IM listener started above.
    auto bob = signIn("bob");
    ASSERT_EQ(run(bob->groups().setGroupMemberRole("g1", "carol", kAdmin)).code, 0);
    ASSERT_EQ(run(bob->groups().setGroupMemberRole("g2", "carol", kAdmin)).code, 0);
    // The notice arrives some time after bob's call has been answered, so the test waits for its
    // effect.
    ASSERT_TRUE(waitUntil([&] { return find(list("g1").state(), "carol").role == GroupRoleType::admin; }));
    EXPECT_EQ(ids(list("g1").state().members).mid(0, 2), (QStringList{"bob", "carol"}));
    // The change in g2 was made after the one in g1, so its notice may still be on the way.
    // Processing it first makes the check meaningful that it created no list.
    drainEvents();
    EXPECT_FALSE(container_->exists(groupMembersProvider, "g2"));

    // The same call that had no effect at the start now reaches the held list. It changes just
    // that list: on the server bob still owns the group.
    ImStateHolders::members().updateOwnerTransfer("g1", "alice");
    EXPECT_EQ(list("g1").state().myMemberInfo->role, GroupRoleType::owner);
    // The listener is shut down while the container and the server are still there, before
    // TearDown begins.
    run(im->dispose());
}

}  // namespace
}  // namespace velora::test
