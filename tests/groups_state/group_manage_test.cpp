/*
 * Checks the state behind the group management page: administrators, whitelisted members, muted
 * members and the mute-all flag. Loading combines three sources: the member list held by the
 * members notifier, a separate request for muted members, and the flag held by the detail
 * notifier. Edits go to the server first, and a success then updates just the part of the state
 * they concern. Tests change records directly in the store to tell a recomputed part from one that
 * was merely kept.
 */
#include "group_state_fixture.h"

#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_manage_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"

namespace velora::test {
namespace {

class GroupManageTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        for (const char* id : {"dave", "erin", "frank", "gina"})
            ASSERT_TRUE(devserver::UserStore(*core_).upsert({id, id, {}, {}, 0, {}}));
    }
    GroupManageNotifier& manage(const QString& groupID = "g1") { return *container_->read(groupManageProvider, groupID); }
    // Waits for the load to end, then returns the state of the same notifier, so later calls to
    // manage() continue from it.
    const GroupManageState& loaded(const QString& groupID = "g1") {
        run(manage(groupID).loadData());
        return manage(groupID).state();
    }
    // Alice owns g1: carol and dave administer it, erin is whitelisted, and
    // frank's mute runs an hour longer while gina's ran out a minute ago.
    void addManagedGroup(const QString& owner = "alice") {
        // The order matters, because members of equal rank keep it. frank stands between carol and
        // dave, so once promoted he is expected between them and not at the end.
        Roles roles{{"carol", kAdmin}, {"frank", kMember}, {"erin", kWhite}, {"dave", kAdmin}, {"gina", kMember},
                    {"bob", kMember}};
        roles.prepend({"alice", owner == "alice" ? kOwner : kMember});
        // Pass an owner who is not in the table above, or that ID would be in the roles twice.
        if (owner != "alice") roles.append({owner, kOwner});
        addGroup("g1", owner, roles);
        devserver::GroupStore store(*core_);
        const qint64 now = clock_->nowSecs();
        // Both times are relative to the fixture's clock, so one mute is running and the other is
        // over whatever the clock says.
        for (const auto& [id, until] : {std::pair{"frank", now + 3600}, {"gina", now - 60}}) {
            devserver::MemberRecord m = *store.member("g1", id);
            m.muteUntil = until;
            ASSERT_TRUE(store.saveMember(m));
        }
    }
    static QStringList ids(const QList<GroupMember>& members) {
        QStringList out;
        for (const GroupMember& m : members) out.append(m.userID);
        return out;
    }
};

TEST_F(GroupManageTest, LoadsAdministratorsMutedAndWhitelistedMembers) {
    addManagedGroup();
    auto pages = std::make_shared<QStringList>();
    // Must be in place before the first load, as it only counts requests made from here on.
    recordOp(*core_, "group.getMemberList", pages);

    const GroupManageState& s = loaded();
    EXPECT_EQ(ids(s.admins), (QStringList{"carol", "dave"}));
    EXPECT_EQ(ids(s.whitelistMembers), QStringList{"erin"});
    EXPECT_EQ(ids(s.mutedMembers), QStringList{"frank"}) << "an expired mute is left out";
    EXPECT_FALSE(s.isAllMuted) << "no detail loaded yet";
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_EQ(pages->size(), 2) << "the member list and the muted members";

    GroupDetailNotifier& detail = *container_->read(groupDetailProvider, "g1");
    devserver::GroupRecord group = *devserver::GroupStore(*core_).find("g1");
    group.allMuted = true;
    ASSERT_TRUE(devserver::GroupStore(*core_).saveGroup(group));
    // The management state takes the mute-all flag from the detail notifier, so writing the store
    // is not enough: the detail has to be loaded again before the next loadData() can see it.
    run(detail.loadGroupInfo("g1"));
    const qsizetype before = pages->size();
    EXPECT_TRUE(loaded().isAllMuted);
    EXPECT_EQ(pages->size(), before + 1) << "a held member list is reused: only the muted members are asked";
}

TEST_F(GroupManageTest, AdministratorChangesRecomputeOnlyTheAdministrators) {
    addManagedGroup();
    loaded();
    devserver::GroupStore store(*core_);
    devserver::MemberRecord bob = *store.member("g1", "bob");
    // Mutes bob behind the notifier's back. If an administrator change reloaded everything, he
    // would turn up among the muted members; the checks below expect frank alone.
    bob.muteUntil = clock_->nowSecs() + 60;
    ASSERT_TRUE(store.saveMember(bob));

    EXPECT_EQ(run(manage().addAdmin("frank")), (GroupActionResult{true, std::nullopt}));
    EXPECT_EQ(ids(manage().state().admins), (QStringList{"carol", "frank", "dave"}));
    // The shared member list has to follow as well: the owner first, then the three administrators
    // in their order in the group.
    EXPECT_EQ(ids(container_->read(groupMembersProvider, "g1")->state().members).mid(0, 4),
              (QStringList{"alice", "carol", "frank", "dave"}))
        << "the member list was reloaded";
    EXPECT_EQ(run(manage().removeAdmin("carol")), (GroupActionResult{true, std::nullopt}));
    EXPECT_EQ(ids(manage().state().admins), (QStringList{"frank", "dave"}));
    EXPECT_EQ(ids(manage().state().mutedMembers), QStringList{"frank"}) << "not reloaded";
    EXPECT_EQ(ids(manage().state().whitelistMembers), QStringList{"erin"});

    // The refusal stays in force for both calls below. Each returns the service's text and leaves
    // the administrators as they were.
    failOp(*core_, "group.setMemberRole", 10007, "no permission");
    EXPECT_EQ(run(manage().addAdmin("bob")), (GroupActionResult{false, QStringLiteral("no permission")}));
    EXPECT_EQ(run(manage().removeAdmin("dave")), (GroupActionResult{false, QStringLiteral("no permission")}));
    EXPECT_EQ(ids(manage().state().admins), (QStringList{"frank", "dave"}));
}

TEST_F(GroupManageTest, WhitelistChanges) {
    addManagedGroup();
    loaded();
    EXPECT_EQ(run(manage().addWhitelistMember("bob")), (GroupActionResult{true, std::nullopt}));
    // bob was added to the group last, so he comes after erin.
    EXPECT_EQ(ids(manage().state().whitelistMembers), (QStringList{"erin", "bob"}));
    EXPECT_EQ(ids(manage().state().admins), (QStringList{"carol", "dave"})) << "a whitelisted member is no administrator";
    EXPECT_EQ(run(manage().removeWhitelistMember("erin")), (GroupActionResult{true, std::nullopt}));
    EXPECT_EQ(ids(manage().state().whitelistMembers), QStringList{"bob"});

    // Refused at the role, refused at the member field, or a broken link: one answer.
    const GroupActionResult refused{false, QStringLiteral("添加失败，暂无权限")};
    failOp(*core_, "group.setMemberInfo", 10007, "field refused");
    EXPECT_EQ(run(manage().addWhitelistMember("gina")), refused);
    // Removing hands on the service's own text, whereas adding replaces every failure by one fixed
    // answer.
    EXPECT_EQ(run(manage().removeWhitelistMember("bob")), (GroupActionResult{false, QStringLiteral("field refused")}));
    failOp(*core_, "group.setMemberRole", 10007, "role refused");
    EXPECT_EQ(run(manage().addWhitelistMember("gina")), refused);
    auto ops = holdAlice();
    // Makes the call throw instead of answering with a code. The exception must not escape from
    // addWhitelistMember.
    ops->raise.insert("group.setMemberRole");
    EXPECT_EQ(run(manage().addWhitelistMember("gina")), refused);
    EXPECT_EQ(ids(manage().state().whitelistMembers), QStringList{"bob"});
}

TEST_F(GroupManageTest, AllMutedSwitchReloadsTheDetail) {
    addManagedGroup();
    loaded();
    EXPECT_EQ(run(manage().setAllMuted(true)), (GroupActionResult{true, std::nullopt}));
    EXPECT_TRUE(manage().state().isAllMuted);
    GroupDetailNotifier* detail = container_->read(groupDetailProvider, "g1");
    // The management flag is set when setAllMuted returns, but the detail's reload is not part of
    // that wait, so its group may arrive later.
    ASSERT_TRUE(waitUntil([&] { return detail->state().group.has_value(); }));
    EXPECT_EQ(detail->state().group->allMuted, true);

    failOp(*core_, "group.setInfo", 10007, "not allowed");
    EXPECT_EQ(run(manage().setAllMuted(false)), (GroupActionResult{false, QStringLiteral("not allowed")}));
    // A refused switch leaves the flag at its last accepted value, true.
    EXPECT_TRUE(manage().state().isAllMuted);
}

TEST_F(GroupManageTest, ALaterLoadClearsAnEarlierError) {
    addManagedGroup();
    GroupManageState failed = manage().state();
    failed.error = "加载数据失败: x";
    manage().setState(failed);
    // An error lasts for one state only: a copy that does not name it has none. "e" is set by the
    // first copy and gone after the second, which is how a later load gets rid of an old error.
    EXPECT_EQ(GroupManageState{}.copyWith({.error = QStringLiteral("e")}).copyWith({}).error, std::nullopt);
    EXPECT_EQ(loaded().error, std::nullopt);
}

}  // namespace
}  // namespace velora::test
