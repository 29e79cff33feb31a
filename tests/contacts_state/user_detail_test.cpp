/*
 * Exercises the user detail state for alice against the dev server: loading a profile, setting a
 * remark, adding a friend and muting. There is one notifier per user id, and it shares the
 * container with the chat and conversation states that a remark also renames. Tests prepare or
 * inspect the server's stores directly, make a single operation fail with failOp(), or delay its
 * answers through aliceLink_. After a refused operation they check that the state is as it was
 * before.
 */
#include "contacts_fixture.h"
#include "op_faults.h"

#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_store.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/state/provider_container.h"
#include "test_util.h"

namespace velora::test {
namespace {

class UserDetailTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        if (HasFatalFailure()) return;
        signInAlice();
    }
    // Returns the same notifier for the same id until the container is reset; the first call
    // creates it.
    UserDetailNotifier* detail(const QString& id) { return container_->read(userDetailProvider, id); }
    // The reference is to the notifier's live state, not to a snapshot, so it should be read
    // before anything else changes that notifier.
    const UserDetailState& load(const QString& id) {
        run(detail(id)->loadUserInfo(id));
        return detail(id)->state();
    }
    // `from` writes to alice, so that the one-to-one conversation exists.
    void textFrom(const QString& from) {
        auto sdk = signIn(from);
        const auto created = run(sdk->messages().createTextMessage(QStringLiteral("hello")));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(sdk->messages().sendMessage(*created.data, QStringLiteral("alice"), {})).code, 0);
        // Lets the pending traffic reach alice's side before the test goes on.
        drain();
    }
    // Gives nullopt while the conversation is not in the list, so tests assert it before using the
    // name.
    std::optional<Conversation> listed(const QString& conversationID) {
        return container_->read(conversationProvider)->findById(conversationID);
    }
};

TEST_F(UserDetailTest, LoadsProfileOneWayFriendshipAndMuteFlag) {
    devserver::FriendStore friends(*core_);
    // add() writes one direction, unlike makeFriends(). isFriend follows alice's own list: erin
    // counts as a friend although she does not list alice, and dave does not although he lists
    // her.
    ASSERT_TRUE(friends.add(QStringLiteral("dave"), QStringLiteral("alice")));  // only dave lists alice
    ASSERT_TRUE(friends.add(QStringLiteral("alice"), QStringLiteral("erin")));  // only alice lists erin

    struct Case {
        const char* id;
        bool isFriend;
    };
    for (const Case& c : {Case{"bob", true}, Case{"dave", false}, Case{"erin", true}}) {
        SCOPED_TRACE(c.id);
        const UserDetailState& s = load(QString::fromLatin1(c.id));
        ASSERT_TRUE(s.user);
        EXPECT_EQ(s.user->userID, QString::fromLatin1(c.id));
        EXPECT_EQ(s.isFriend, c.isFriend);
        EXPECT_FALSE(s.isLoading);
        EXPECT_FALSE(s.error);
        EXPECT_FALSE(s.isMuted);  // no conversation with any of them yet
    }
}

TEST_F(UserDetailTest, MissingUserKeepsEarlierProfileAndNextLoadClearsTheError) {
    UserDetailNotifier* n = detail(QStringLiteral("bob"));
    load(QStringLiteral("bob"));
    // The user to load is an argument, so bob's notifier can be asked for a user who does not
    // exist. The failure sets the error and leaves bob's profile in place.
    run(n->loadUserInfo(QStringLiteral("nobody")));
    EXPECT_EQ(n->state().error, QStringLiteral("用户不存在"));
    EXPECT_FALSE(n->state().isLoading);
    ASSERT_TRUE(n->state().user);
    EXPECT_EQ(n->state().user->userID, QStringLiteral("bob"));

    // Not awaited yet: the task has run up to its first suspension, so the two checks below see
    // the state before the server has answered.
    QCoro::Task<> reload = n->loadUserInfo(QStringLiteral("bob"));
    EXPECT_TRUE(n->state().isLoading);
    EXPECT_FALSE(n->state().error);
    run(std::move(reload));
    EXPECT_FALSE(n->state().error);
}

TEST_F(UserDetailTest, NewestLoadWins) {
    // The first load's answers are held back and arrive after the second's.
    UserDetailNotifier* n = detail(QStringLiteral("bob"));
    aliceLink_->hold(QStringLiteral("friend.getInfo"));
    QCoro::Task<> stale = n->loadUserInfo(QStringLiteral("nobody"));
    // Gets the first request out while its answer is being held.
    drain();
    // Ends the holding for new answers, so bob's load can finish; the one already held waits for
    // release().
    aliceLink_->hold(QString());
    run(n->loadUserInfo(QStringLiteral("bob")));
    aliceLink_->release();
    run(std::move(stale));
    // An outdated answer that was still applied would leave the "nobody" error here.
    EXPECT_FALSE(n->state().error);
    ASSERT_TRUE(n->state().user);
    EXPECT_EQ(n->state().user->userID, QStringLiteral("bob"));
}

TEST_F(UserDetailTest, RemarkRenamesChatAndConversationOnlyForALoadedUser) {
    textFrom(QStringLiteral("bob"));
    textFrom(QStringLiteral("carol"));
    run(container_->read(conversationProvider)->loadConversations());
    const QString bobChat = QStringLiteral("c2c_bob");
    const QString carolChat = QStringLiteral("c2c_carol");
    // Reading creates the two chat states, so that there is something for a remark to rename.
    container_->read(chatProvider, bobChat);
    container_->read(chatProvider, carolChat);
    ASSERT_TRUE(listed(bobChat));
    ASSERT_TRUE(listed(carolChat));
    // Remembered so that the check below compares with the name before the remark, whatever it
    // was.
    const QString carolRowName = listed(carolChat)->showName;

    // Never loaded: stored, true, nothing renamed and nothing loaded.
    EXPECT_TRUE(run(detail(QStringLiteral("carol"))->updateRemark(QStringLiteral("carol"), QStringLiteral("Cee"))));
    // Looks in the server's store, because carol's notifier has no loaded user that could show the
    // remark.
    EXPECT_EQ(devserver::FriendStore(*core_).find(QStringLiteral("alice"), QStringLiteral("carol"))->remark,
              QStringLiteral("Cee"));
    EXPECT_FALSE(detail(QStringLiteral("carol"))->state().user);
    EXPECT_EQ(listed(carolChat)->showName, carolRowName);
    EXPECT_EQ(container_->read(chatProvider, carolChat)->state().showName, QString());

    // Loaded: a remark names both after its short form, an empty one after
    // the nickname (never the user id).
    UserDetailNotifier* bob = detail(QStringLiteral("bob"));
    load(QStringLiteral("bob"));
    EXPECT_TRUE(run(bob->updateRemark(QStringLiteral("bob"), QStringLiteral("Bobby"))));
    EXPECT_EQ(listed(bobChat)->showName, QStringLiteral("Bobby"));
    EXPECT_EQ(container_->read(chatProvider, bobChat)->state().showName, QStringLiteral("Bobby"));
    EXPECT_EQ(bob->state().user->remark, QStringLiteral("Bobby"));

    EXPECT_TRUE(run(bob->updateRemark(QStringLiteral("bob"), QString())));
    // "Bob" is the nickname and "bob" the user id, so the capital letter tells the two fallbacks
    // apart.
    EXPECT_EQ(listed(bobChat)->showName, QStringLiteral("Bob"));
    EXPECT_EQ(container_->read(chatProvider, bobChat)->state().showName, QStringLiteral("Bob"));

    // From here the server refuses the remark. updateRemark() returns false and the row keeps the
    // name from the step before.
    failOp(*core_, "friend.setInfo", 30001, "refused");
    EXPECT_FALSE(run(bob->updateRemark(QStringLiteral("bob"), QStringLiteral("Nope"))));
    EXPECT_EQ(listed(bobChat)->showName, QStringLiteral("Bob"));
}

TEST_F(UserDetailTest, AddFriendMarksAFriendAndARefusedOneChangesNothing) {
    UserDetailNotifier* dave = detail(QStringLiteral("dave"));
    load(QStringLiteral("dave"));
    EXPECT_FALSE(dave->state().isFriend);
    EXPECT_TRUE(run(dave->addFriend(QStringLiteral("hi"), QStringLiteral("D"), QStringLiteral("dave"))));
    EXPECT_TRUE(dave->state().isFriend);
    // The state alone could be wrong, so the server is asked as well: it has alice's application
    // to dave with the wording passed to addFriend().
    const auto application =
        devserver::FriendApplicationStore(*core_).find(QStringLiteral("alice"), QStringLiteral("dave"));
    ASSERT_TRUE(application);
    EXPECT_EQ(application->addWording, QStringLiteral("hi"));

    UserDetailNotifier* erin = detail(QStringLiteral("erin"));
    load(QStringLiteral("erin"));
    failOp(*core_, "friend.add", 30001, "refused");
    EXPECT_FALSE(run(erin->addFriend(QStringLiteral("hi"), QString(), QStringLiteral("erin"))));
    EXPECT_FALSE(erin->state().isFriend);
}

TEST_F(UserDetailTest, MuteFlipsOnlyWhenTheServiceTookIt) {
    // The mute flag is read back from the conversation, so one with bob has to exist first.
    textFrom(QStringLiteral("bob"));
    UserDetailNotifier* bob = detail(QStringLiteral("bob"));
    load(QStringLiteral("bob"));
    EXPECT_TRUE(run(bob->toggleMute(QStringLiteral("bob"))));
    EXPECT_TRUE(bob->state().isMuted);
    // A new load takes the flag from the service again, which shows that it was stored there and
    // not just flipped locally.
    EXPECT_TRUE(load(QStringLiteral("bob")).isMuted);  // read back from the conversation

    failOp(*core_, "message.setC2CReceiveOpt", 30001, "refused");
    // Accepted, this toggle would switch the mute off. As it is refused, the flag stays true.
    EXPECT_FALSE(run(bob->toggleMute(QStringLiteral("bob"))));
    EXPECT_TRUE(bob->state().isMuted);
}

TEST_F(UserDetailTest, SignOutDiscardsTheFamily) {
    load(QStringLiteral("bob"));
    container_->resetForSignOut();
    // Asked before detail() is called again, because reading would create a new notifier and make
    // it exist.
    EXPECT_FALSE(container_->exists(userDetailProvider, QStringLiteral("bob")));
    EXPECT_FALSE(detail(QStringLiteral("bob"))->state().user);
}

}  // namespace
}  // namespace velora::test
