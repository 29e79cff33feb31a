/*
 * Runs the contacts and friend request holders against a chat core in process and checks both what
 * they show and what the service has stored. A typical test seeds rows through the core's stores,
 * signs alice in, reads a holder from the container, runs its coroutine to the end and compares
 * the state. Rows seeded before the sign-in are found by the first load, while later ones need
 * another load or an event from the listener. Recorders, refusals and held answers are set at the
 * point in a test from which they should count. The greeting table at the end needs none of this.
 */
#include "contacts_fixture.h"
#include "op_faults.h"

#include "im/im_managers/friendship_manager.h"
#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/user_store.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "shared/services/shell_neighbours.h"
#include "test_util.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace velora::test {
namespace {

// Order and duplicates are lost in the set, so a test for which the number matters has to compare
// size() as well.
QSet<QString> idsOf(const QList<Contact>& contacts) {
    QSet<QString> out;
    for (const Contact& c : contacts) out.insert(c.userID);
    return out;
}

QSet<QString> applicants(const FriendRequestsState& state) {
    QSet<QString> out;
    for (const ContactApplication& a : state.applications) out.insert(a.userID);
    return out;
}

class ContactsHoldersTest : public ContactsFixture {
protected:
    // Read from the container on each call instead of being kept, so a test that resets the
    // container for a sign-out gets the holder that is current afterwards.
    ContactsNotifier* contacts() { return container_->read(contactsProvider); }
    FriendRequests* requests() { return container_->read(friendRequestsProvider); }
    // The requests holder after its first load.
    FriendRequests* loadedRequests() {
        // This holder starts loading when it is created, so reading it is enough to begin the
        // load. The wait is an EXPECT because a gtest ASSERT needs a function returning void;
        // after a timeout the test goes on with a holder that is still loading.
        FriendRequests* r = requests();
        EXPECT_TRUE(waitUntil([&] { return !r->state().isLoading; }));
        return r;
    }
    // The parameters name the target first, while the stored row takes the applicant first. An
    // ASSERT that fails here leaves this helper only, not the test that called it.
    void applyTo(const QString& target, const QString& applicant, qint64 addTime = 1'700'000'000) {
        ASSERT_TRUE(devserver::FriendApplicationStore(*core_).put({applicant, target, "hi", "", "", addTime}));
    }
    // Reads the core's store and not alice's SDK, so it tells what the service holds whatever the
    // holder shows. Only the list of `owner` is searched; the friend's own list is a separate
    // question.
    std::optional<devserver::FriendRow> row(const QString& owner, const QString& friendID) {
        for (const auto& r : devserver::FriendStore(*core_).list(owner))
            if (r.friendID == friendID) return r;
        return std::nullopt;
    }
};

TEST_F(ContactsHoldersTest, LoadRules) {
    signInAlice();
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "friend.getList", calls);
    ContactsNotifier* n = contacts();
    // Unlike the requests holder, this one stays idle until someone asks for a load.
    EXPECT_FALSE(n->state().isLoading);

    // The task is kept before it is run to the end: a QCoro coroutine starts at once and returns
    // at its first suspension, which is the only moment the loading flag can be seen here.
    QCoro::Task<> first = n->loadContacts();
    EXPECT_TRUE(n->state().isLoading);
    run(std::move(first));
    EXPECT_FALSE(n->state().isLoading);
    EXPECT_EQ(idsOf(n->state().contacts()), (QSet<QString>{"bob", "carol"}));
    EXPECT_EQ(calls->size(), 1);

    // Not forced on a filled list: nothing happens, the keyword stays.
    n->search(QStringLiteral("car"));
    run(n->loadContacts());
    EXPECT_EQ(n->state().searchKeyword, QStringLiteral("car"));
    EXPECT_EQ(calls->size(), 1);
    // "car" matches carol and not bob, so the filter still works on the list from the first load.
    EXPECT_EQ(idsOf(n->state().filteredContacts()), QSet<QString>{"carol"});

    // Forced: loads again and clears the keyword.
    ASSERT_TRUE(devserver::FriendStore(*core_).makeFriends("alice", "dave"));
    run(n->refresh());
    EXPECT_EQ(calls->size(), 2);
    EXPECT_EQ(n->state().searchKeyword, QString());
    EXPECT_EQ(idsOf(n->state().contacts()), (QSet<QString>{"bob", "carol", "dave"}));
}

// Two loads of each holder overlap and the older answer comes last. It was made from the earlier
// data (bob and carol, no application), so a holder that took whatever arrived last would lose
// dave and drop erin's request again.
TEST_F(ContactsHoldersTest, OlderLoadAnsweringLastLeavesTheNewerList) {
    signInAlice();
    ContactsNotifier* n = contacts();
    FriendRequests* r = loadedRequests();

    aliceLink_->hold("friend.getList");
    QCoro::Task<> older = n->loadContacts(true);
    drain();
    // The link holds one operation at a time and picks the answers by the requests sent while it
    // is set. The friend list request must therefore be out before the operation changes, hence
    // the drain above.
    aliceLink_->hold("friend.getApplications");
    QCoro::Task<> olderRequests = r->loadApplications();
    drain();
    aliceLink_->hold(QString());
    ASSERT_EQ(aliceLink_->heldCount(), 2);  // both answered from the earlier data, not delivered yet

    ASSERT_TRUE(devserver::FriendStore(*core_).makeFriends("alice", "dave"));
    applyTo("alice", "erin");
    // These newer loads pass straight through, since holding has stopped, while the two older
    // answers still wait.
    run(n->loadContacts(true));
    run(r->loadApplications());
    EXPECT_FALSE(n->state().isLoading);  // the newest load has ended
    EXPECT_FALSE(r->state().isLoading);

    aliceLink_->release();
    // The older tasks can end only once their answers are released; running them earlier would
    // wait for nothing.
    run(std::move(older));
    run(std::move(olderRequests));
    EXPECT_EQ(idsOf(n->state().contacts()), (QSet<QString>{"bob", "carol", "dave"}));
    EXPECT_EQ(applicants(r->state()), QSet<QString>{"erin"});
    EXPECT_EQ(r->state().unreadCount, 1);
}

TEST_F(ContactsHoldersTest, RemarkIsStoredInFullAndShortForms) {
    struct Case {
        const char* name;
        QString typed;
        QString full;
        QString shortForm;
    };
    // Both shortened forms come to 96 bytes in UTF-8: 93 letters of one byte plus "...", and 31
    // characters of three bytes (93) plus "...". The 33 characters would take 99 bytes. The full
    // form is cut at 100 letters in the first case and stays whole in the second; padding is
    // trimmed from both forms.
    const QList<Case> cases{
        {"120 letters", QString(120, 'a'), QString(100, 'a'), QString(93, 'a') + "..."},
        {"33 CJK", QString(33, QChar(0x597D)), QString(33, QChar(0x597D)), QString(31, QChar(0x597D)) + "..."},
        {"padded", "  Bobby  ", "Bobby", "Bobby"},
    };
    signInAlice();
    ContactsNotifier* n = contacts();
    run(n->loadContacts());
    n->search(QStringLiteral("b"));
    // The cases write to the same friend one after another, so each must also replace both forms
    // left by the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(n->updateRemark("bob", c.typed)));
        const auto listed = std::find_if(n->state().contacts().begin(), n->state().contacts().end(),
                                         [](const Contact& x) { return x.userID == "bob"; });
        ASSERT_NE(listed, n->state().contacts().end());
        EXPECT_EQ(listed->remark, c.shortForm);
        EXPECT_EQ(listed->friendCustomInfo.value("Remark"), c.full);
        EXPECT_EQ(listed->fullRemark(), c.full);
        EXPECT_EQ(n->state().searchKeyword, QStringLiteral("b"));  // a patch keeps the keyword

        // The service keeps the two forms apart as well: the short one as the remark, the full one
        // under the custom key "Remark".
        const auto stored = row("alice", "bob");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->remark, c.shortForm);
        EXPECT_EQ(stored->customInfo.value("Remark").toString(), c.full);
    }
    // The index letter follows the patch: the remark is what the list shows.
    run(n->updateRemark("bob", QStringLiteral("Zorro")));
    // Initials are taken from the filtered list, so the keyword is cleared to judge the whole
    // list.
    n->search(QString());
    EXPECT_TRUE(n->state().sortedInitials().contains("Z"));

    // A friend not in the list: the service is still asked, the list stays.
    const ContactsState before = n->state();
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "friend.setInfo", calls);
    // The result is left unchecked; what counts is that one request went out and that the state
    // compares equal afterwards.
    run(n->updateRemark("nobody", QStringLiteral("x")));
    EXPECT_EQ(calls->size(), 1);
    EXPECT_EQ(n->state(), before);
}

TEST_F(ContactsHoldersTest, RefusedDeleteKeepsTheFriend) {
    signInAlice();
    ContactsNotifier* n = contacts();
    run(n->loadContacts());
    // The condition limits the refusal to requests naming bob, so the deletion of carol later in
    // this test goes through.
    failOp(*core_, "friend.delete", 30001, "refused",
           [](const QJsonObject& args) { return args.value("userIDList").toVariant().toStringList().contains("bob"); });
    EXPECT_FALSE(run(n->deleteContact("bob")));
    EXPECT_EQ(idsOf(n->state().contacts()), (QSet<QString>{"bob", "carol"}));
    EXPECT_TRUE(row("alice", "bob"));

    // "o" matches both bob and carol, so carol's absence after the deletion comes from her removal
    // and not from the filter.
    n->search(QStringLiteral("o"));
    EXPECT_EQ(idsOf(n->state().filteredContacts()), (QSet<QString>{"bob", "carol"}));
    EXPECT_TRUE(run(n->deleteContact("carol")));
    EXPECT_EQ(idsOf(n->state().contacts()), QSet<QString>{"bob"});
    EXPECT_EQ(idsOf(n->state().filteredContacts()), QSet<QString>{"bob"});
    EXPECT_EQ(n->state().sortedInitials(), QStringList{"B"});
    EXPECT_FALSE(row("alice", "carol"));
}

TEST_F(ContactsHoldersTest, FriendAddedOnTheServiceReachesBothHolders) {
    // The listener is needed here: with a plain sign-in no service event would reach the holders.
    startListener();
    ContactsNotifier* n = contacts();
    run(n->loadContacts());
    FriendRequests* r = loadedRequests();
    EXPECT_EQ(r->state().unreadCount, 0);

    // dave asks; the IM core's listener refreshes the requests.
    std::unique_ptr<ChatSdk> dave = signIn("dave");
    SdkFriendAddApplication application;
    application.userID = "alice";
    application.addWording = "hi";
    application.addType = 2;
    ASSERT_EQ(run(dave->friendship().addFriend(application)).code, 0);
    ASSERT_TRUE(waitUntil([&] {
        drain();
        return r->state().unreadCount == 1;
    }));

    // Accepted outside the holders: the friend-added event refreshes both.
    ASSERT_TRUE(run(FriendshipManager::acceptApplication("dave")));
    // All four conditions are awaited together, as the two reloads are separate and either may end
    // first.
    ASSERT_TRUE(waitUntil([&] {
        drain();
        return idsOf(n->state().contacts()).contains("dave") && r->state().unreadCount == 0 &&
               !n->state().isLoading && !r->state().isLoading;
    }));
}

TEST_F(ContactsHoldersTest, WaitingApplicationsAreCounted) {
    devserver::UserStore users(*core_);
    for (int i = 0; i < 150; ++i) {
        // Padded to three digits, p000 to p149, so every id is distinct and has the same length.
        // The user row is written before the application that names it.
        const QString id = QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(users.upsert({id, id, QString(), {}, 0, {}}));
        applyTo("alice", id, 1'700'000'000 + i);
    }
    applyTo("erin", "alice");  // one the user sent
    signInAlice();
    FriendRequests* r = requests();
    EXPECT_TRUE(r->state().isLoading);  // from creation
    r = loadedRequests();
    // The list holds both directions, 150 received plus 1 sent, but only the received ones count
    // as unread. A count taken over a shortened list would fall below 150.
    EXPECT_EQ(r->state().applications.size(), 151);
    EXPECT_EQ(r->state().unreadCount, 150);
}

TEST_F(ContactsHoldersTest, AcceptReloadsBeforeItReturns) {
    applyTo("alice", "dave");
    applyTo("alice", "erin");
    signInAlice();
    ContactsNotifier* n = contacts();
    run(n->loadContacts());
    FriendRequests* r = loadedRequests();
    ASSERT_EQ(r->state().unreadCount, 2);

    EXPECT_TRUE(run(r->acceptApplication("dave")));
    // Checked with no wait in between: the requests are reloaded within the accept call. The
    // contacts below get a wait, because their reload may end later.
    EXPECT_EQ(applicants(r->state()), QSet<QString>{"erin"});
    EXPECT_EQ(r->state().unreadCount, 1);
    ASSERT_TRUE(waitUntil([&] { return idsOf(n->state().contacts()).contains("dave") && !n->state().isLoading; }));

    // An empty id asks nothing of the service.
    auto calls = std::make_shared<QStringList>();
    // Three operations share one list, so its being empty rules out the accept request and both
    // reloads at once.
    recordOp(*core_, "friend.acceptApplication", calls);
    recordOp(*core_, "friend.getApplications", calls);
    recordOp(*core_, "friend.getList", calls);
    EXPECT_FALSE(run(r->acceptApplication(QString())));
    drain();
    EXPECT_TRUE(calls->isEmpty()) << calls->join(",").toStdString();
}

TEST_F(ContactsHoldersTest, RefusedRejectChangesNothing) {
    applyTo("alice", "dave");
    signInAlice();
    FriendRequests* r = loadedRequests();
    const FriendRequestsState before = r->state();
    failOp(*core_, "friend.refuseApplication", 30001, "refused");
    auto calls = std::make_shared<QStringList>();
    // Recorded only after the first load, so any entry would be a reload caused by the refused
    // rejection.
    recordOp(*core_, "friend.getApplications", calls);
    EXPECT_FALSE(run(r->rejectApplication("dave")));
    EXPECT_EQ(r->state(), before);
    EXPECT_TRUE(calls->isEmpty());
}

TEST_F(ContactsHoldersTest, SignOutResetsAndTheBadgeFollows) {
    applyTo("alice", "dave");
    applyTo("bob", "erin");
    applyTo("bob", "carol");
    signInAlice();
    run(contacts()->loadContacts());
    QList<int> badge;
    // The desktop shell's tab column, which lives while someone is signed in.
    auto tab = std::make_unique<QObject>();
    // The call returns the present count and the callback appends later ones, so last() is what
    // the badge shows now.
    badge << ShellNeighbours::current().watchFriendRequestUnread(*container_, tab.get(), [&](int n) { badge << n; });
    ASSERT_TRUE(waitUntil([&] { return badge.last() == 1; }));

    // Sign out as the sign-in holder does: the chat service first, then the
    // holders while the shell still shows, then the shell goes.
    ASSERT_EQ(run(alice_->base().logout()).code, 0);
    container_->resetForSignOut();
    drain();
    tab.reset();
    EXPECT_TRUE(contacts()->state().contacts().isEmpty());
    EXPECT_FALSE(contacts()->state().isLoading);
    ASSERT_EQ(run(alice_->base().login("bob", core_->issueUserSig("bob", 86400))).code, 0);

    tab = std::make_unique<QObject>();
    // Emptied so that first() is the value the new watcher starts with and not one left from
    // alice's session.
    badge.clear();
    badge << ShellNeighbours::current().watchFriendRequestUnread(*container_, tab.get(), [&](int n) { badge << n; });
    EXPECT_EQ(badge.first(), 0);  // nothing of alice's
    run(contacts()->loadContacts());
    EXPECT_EQ(idsOf(contacts()->state().contacts()), QSet<QString>{"alice"});
    // Bob has two requests waiting, and they appear although nobody here asks for a load: the
    // holder starts one itself.
    ASSERT_TRUE(waitUntil([&] { return badge.last() == 2; }));
    EXPECT_EQ(applicants(requests()->state()), (QSet<QString>{"erin", "carol"}));

    EXPECT_TRUE(run(requests()->rejectApplication("carol")));
    // Read at once after the rejection, so the badge must have gone from 2 to 1 before the call
    // returned.
    EXPECT_EQ(badge.last(), 1);
}

TEST(FriendGreetingTest, Table) {
    struct Case {
        std::optional<QString> nickname;
        QString greeting;
    };
    // The nickname is trimmed before it is quoted: "  小林 " gives 小林, and blanks alone give the
    // same empty quotes as no nickname.
    const QList<Case> cases{
        {std::nullopt, QStringLiteral("我是\"\"")},
        {QStringLiteral("   "), QStringLiteral("我是\"\"")},
        {QStringLiteral("  小林 "), QStringLiteral("我是\"小林\"")},
        {QStringLiteral("Ann"), QStringLiteral("我是\"Ann\"")},
    };
    for (const Case& c : cases) EXPECT_EQ(buildDefaultFriendGreeting(c.nickname), c.greeting);
}

}  // namespace
}  // namespace velora::test
