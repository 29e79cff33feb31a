/*
 * Checks group creation through its notifier: who is accepted as a member, what is reported on
 * failure and what happens to the selection. The notifier holds the selection and the error, while
 * createGroup() returns a result of its own that can carry a different message. Successful
 * creations are verified in the development server's stores, so the tests see what was really
 * made. A failure keeps the selection for another try, and a success resets the whole state.
 */
#include "group_state_fixture.h"

#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"
#include "features/contacts/presentation/providers/create_group_provider.h"

#include <algorithm>

namespace velora::test {
namespace {

class CreateGroupTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        // Dave exists as a user but is nobody's friend here, which the failure cases rely on.
        ASSERT_TRUE(devserver::UserStore(*core_).upsert({"dave", "Dave", {}, {}, 0, {}}));
        // Not kept alive: a watcher holds it for the test.
        watcher_ = std::make_unique<QObject>();
        creator_ = container_->watch(createGroupProvider, watcher_.get(), [](CreateGroupNotifier*) {});
    }
    void TearDown() override {
        // Destroying the watcher ends its watch, so it goes while the container is still there.
        watcher_.reset();
        GroupStateFixture::TearDown();
    }
    // Only the id is filled in. Two contacts made from the same id compare equal, which the
    // selection checks depend on.
    static Contact contact(const QString& userID) {
        Contact c;
        c.userID = userID;
        return c;
    }
    // Reads the server's store and not the client's group list, which is reloaded separately and
    // may lag behind.
    QStringList memberIDs(const QString& groupID) { return devserver::GroupStore(*core_).memberIDs(groupID); }
    std::optional<devserver::GroupRecord> groupRecord(const QString& groupID) {
        return devserver::GroupStore(*core_).find(groupID);
    }

    std::unique_ptr<QObject> watcher_;
    CreateGroupNotifier* creator_ = nullptr;
};

TEST_F(CreateGroupTest, Failures) {
    struct Case {
        const char* name;
        QStringList selected;
        std::function<void()> arrange;
        QString message;
        // The state's error is listed apart from the returned message because they can differ:
        // with no valid members the caller gets the detailed text and the state another one, and
        // with nothing selected the state is not touched.
        std::optional<QString> stateError;  // nullopt: unchanged (none)
    };
    // The order matters. The first case expects no error in the state, so it runs before any case
    // that sets one, and the failing friendship check comes last so that the earlier cases get
    // real answers.
    const QList<Case> cases{
        {"nothing selected", {}, [] {}, CreateGroupNotifier::kNothingSelected, std::nullopt},
        {"only myself", {"alice"}, [] {}, CreateGroupNotifier::kNoValidMembersDetail,
         CreateGroupNotifier::kNoValidMembers},
        {"nobody's friend", {"dave"}, [] {}, CreateGroupNotifier::kNoValidMembersDetail,
         CreateGroupNotifier::kNoValidMembers},
        {"friendship check failed", {"bob"}, [this] { failOp(*core_, "friend.check", 6012, "timeout"); },
         CreateGroupNotifier::kFriendCheckFailed, CreateGroupNotifier::kFriendCheckFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QList<Contact> selected;
        for (const QString& id : c.selected) selected.append(contact(id));
        // Replaces the selection left by the previous case, since a failed creation does not clear
        // it.
        creator_->setMembers(selected);
        const GroupCreateResult result = run(creator_->createGroup());
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(result.groupID, std::nullopt);
        EXPECT_EQ(creator_->state().error, c.stateError);
        EXPECT_FALSE(creator_->state().isCreating);
        EXPECT_EQ(creator_->state().selectedMembers, selected);
    }
}

TEST_F(CreateGroupTest, RefusedByTheService) {
    // The friendship check passes here and only the creation is refused. The service's own text
    // must reach both the result and the state unchanged.
    failOp(*core_, "group.create", 10036, "too many groups");
    creator_->setMembers({contact("bob")});
    const GroupCreateResult result = run(creator_->createGroup());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "too many groups");
    EXPECT_EQ(creator_->state().error, "too many groups");
    EXPECT_EQ(creator_->state().selectedMembers.size(), 1);
}

TEST_F(CreateGroupTest, AFriendWhoRemovedMeIsLeftOut) {
    // Only bob's side of the friendship is removed, so he can still be picked, but the check
    // before creation filters him out.
    ASSERT_TRUE(devserver::FriendStore(*core_).remove("bob", "alice"));
    // Alice selects herself too. She must be dropped from the invited members and still appear in
    // the group once, as its creator.
    creator_->setMembers({contact("alice"), contact("bob"), contact("carol")});
    const GroupCreateResult result = run(creator_->createGroup());
    ASSERT_TRUE(result.success) << result.error.value_or("").toStdString();
    ASSERT_TRUE(result.groupID);
    QStringList members = memberIDs(*result.groupID);
    members.sort();
    EXPECT_EQ(members, (QStringList{"alice", "carol"}));
    EXPECT_EQ(groupRecord(*result.groupID)->name, "Alice创建的群聊");
}

TEST_F(CreateGroupTest, WithoutANicknameTheGroupIsNamedForAUser) {
    UserInfoState me;
    me.userId = "alice";
    // The user state is replaced by one with an id and no nickname. The group name is then built
    // with the general word for a user in place of a name.
    container_->read(userInfoProvider)->setState(me);
    creator_->setMembers({contact("bob")});
    const GroupCreateResult result = run(creator_->createGroup());
    ASSERT_TRUE(result.groupID);
    EXPECT_EQ(groupRecord(*result.groupID)->name, "用户创建的群聊");
}

TEST_F(CreateGroupTest, SuccessEmptiesTheSelectionAndReloadsAFilledList) {
    addGroup("g1", "bob", {{"bob", kOwner}, {"alice", kMember}});
    // The list must be filled before the creation, because this test is about reloading a list
    // that already has content.
    run(groups().loadGroups());
    ASSERT_EQ(groups().state().groups.size(), 1);

    creator_->setMembers({contact("bob"), contact("carol")});
    const GroupCreateResult result = run(creator_->createGroup());
    ASSERT_TRUE(result.success);
    // Equality with a default state covers all at once: no selection, no error and no creation
    // running.
    EXPECT_EQ(creator_->state(), CreateGroupState{});
    // createGroup() may return before the reload has finished, so the test waits for both the
    // second group and the end of loading.
    ASSERT_TRUE(waitUntil([&] { return groups().state().groups.size() == 2 && !groups().state().isLoading; }));
    const QList<Group> listed = groups().state().groups;
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const Group& g) { return g.groupID == *result.groupID; }));
}

TEST_F(CreateGroupTest, TwoQuickConfirmationsCreateOneGroup) {
    auto creates = std::make_shared<QStringList>();
    recordOp(*core_, "group.create", creates);
    creator_->setMembers({contact("bob")});
    // The first creation is started but not awaited. It must block further submissions before it
    // returns to the caller, which the next line checks without draining events.
    auto first = creator_->createGroup();
    EXPECT_FALSE(creator_->state().canSubmit());
    const GroupCreateResult second = run(creator_->createGroup());
    EXPECT_FALSE(second.success);
    // The second call is turned away with the same message as an empty selection, although bob is
    // still selected at that point.
    EXPECT_EQ(second.error, CreateGroupNotifier::kNothingSelected);
    EXPECT_TRUE(run(std::move(first)).success);
    EXPECT_EQ(creates->size(), 1);
}

TEST_F(CreateGroupTest, SelectionAndCopyWith) {
    creator_->addMember(contact("bob"));
    creator_->addMember(contact("carol"));
    // Adding bob again changes nothing: he is neither listed twice nor moved behind carol.
    creator_->addMember(contact("bob"));
    EXPECT_EQ(creator_->state().selectedMembers, (QList<Contact>{contact("bob"), contact("carol")}));
    creator_->removeMember("bob");
    EXPECT_EQ(creator_->state().selectedMembers, QList<Contact>{contact("carol")});
    creator_->clearMembers();
    EXPECT_TRUE(creator_->state().selectedMembers.isEmpty());
    EXPECT_FALSE(creator_->state().canSubmit());

    const CreateGroupState failed{false, QString("failed"), {contact("bob")}};
    // An error that is not passed to copyWith() is dropped, not carried over, so starting a new
    // attempt clears the old message. The selection is kept.
    EXPECT_EQ(failed.copyWith(true).error, std::nullopt);
    EXPECT_EQ(failed.copyWith(true).selectedMembers.size(), 1);
    EXPECT_TRUE(failed.copyWith(true).isCreating);
}

TEST_F(CreateGroupTest, ANewSelectionPageStartsEmpty) {
    creator_->addMember(contact("bob"));
    watcher_.reset();
    // The notifier is not destroyed in the same moment its last watcher goes; the pending events
    // have to run first.
    drainEvents();
    EXPECT_FALSE(container_->exists(createGroupProvider));
    watcher_ = std::make_unique<QObject>();
    // The old pointer refers to a destroyed notifier, so it has to be replaced before creator_ is
    // used again.
    creator_ = container_->watch(createGroupProvider, watcher_.get(), [](CreateGroupNotifier*) {});
    EXPECT_TRUE(creator_->state().selectedMembers.isEmpty());
}

}  // namespace
}  // namespace velora::test
