/*
 * Signs two accounts in, one after the other, through the same AuthNotifier and ProviderContainer,
 * to show that nothing of the first stays visible to the second. SetUp registers the contacts
 * state in process-wide registries and then builds the notifier on the registered hooks; TearDown
 * empties those registries again. Friend requests come from extra accounts that talk to the server
 * over a chat socket of their own, so they don't touch the container under test.
 */
#include "api_fixture.h"
#include "chat_test_socket.h"
#include "devserver_session.h"
#include "notify_fakes.h"

#include "im/im_listener/im_state_holders.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/contacts_state_install.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "platform/state/provider_container.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/shell_neighbours.h"
#include "test_util.h"

#include <QSet>

namespace velora::test {
namespace {

// The two demo accounts on velora-devserver, signed in one after the other
// through the sign-in holder, with the contacts state registered as at start-up.
class SessionSwitchTest : public AccountApiTest {
protected:
    void SetUp() override {
        AccountApiTest::SetUp();
        useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());
        NotificationUtil::resetForTest();
        NotificationUtil::setPorts(notify.ports());
        installContactsState(&container);
        AuthNotifier::Deps deps;
        deps.container = &container;
        // Read after installContactsState(), so that the hook which loads the contacts at sign-in
        // is among them.
        deps.hooks = AuthSessionHooks::registered();
        auth = std::make_unique<AuthNotifier>(std::move(deps));
    }
    void TearDown() override {
        // The notifier goes first, then the registrations. They outlive the fixture, and a later
        // test in the same process would otherwise reach this test's destroyed container through
        // them.
        auth.reset();
        ImStateHolders::registered() = ImStateHolders{};
        AuthSessionHooks::registered().loadContacts = {};
        ShellNeighbours::reset();
        NotificationUtil::resetForTest();
        leaveDevServer();
    }

    // A new account that asks `target` to become friends.
    void requestFrom(const QString& phone, const QString& target) {
        seedAccount(phone);
        // This answer supplies the three values the socket login needs: the chat user id, its
        // signature and the app id, which is converted from text to a number.
        const QJsonObject sig = post("/chat/user-sig", {}, tokenFor(phone)).object();
        ChatTestSocket socket;
        ASSERT_TRUE(socket.open(server.apiPort()));
        ASSERT_EQ(socket.request("login", {{"userID", sig.value("imUserId")}, {"userSig", sig.value("userSig")},
                                           {"appID", sig.value("sdkAppId").toString().toLongLong()}})
                      .value("code").toInt(-1), 0);
        // toInt(-1) makes an answer without a code count as a failure, because success is 0.
        ASSERT_EQ(socket.request("friend.add", {{"userID", target}, {"addWording", "hi"}, {"addType", 2}})
                      .value("code").toInt(-1), 0);
    }
    QString imUserIdOf(const char* principal) {
        return post("/chat/user-sig", {}, tokenFor(principal, kDemoPassword)).object().value("imUserId").toString();
    }
    // A set, since the test is about who is in the list and not about the order.
    QSet<QString> friends() {
        QSet<QString> out;
        for (const Contact& c : container.read(contactsProvider)->state().contacts()) out.insert(c.userID);
        return out;
    }
    QSet<QString> applicants() {
        QSet<QString> out;
        for (const auto& a : container.read(friendRequestsProvider)->state().applications) out.insert(a.userID);
        return out;
    }

    ProviderContainer container;
    std::unique_ptr<AuthNotifier> auth;
    FakePorts notify;
};

TEST_F(SessionSwitchTest, TheOtherAccountSeesOnlyItsOwnFriendsAndRequests) {
    const QString first = imUserIdOf("velora01");
    // Both ids are needed up front, because the requests are addressed by chat user id before
    // either account signs in through auth.
    const QString second = imUserIdOf("velora02");
    requestFrom("13900000011", first);
    // One request for the first account and two for the second, so a leftover from the first would
    // show both in the count and in the ids.
    requestFrom("13900000012", second);
    requestFrom("13900000013", second);

    ASSERT_TRUE(run(auth->loginWithPassword("velora01", kDemoPassword)).succeeded());
    EXPECT_EQ(friends(), QSet<QString>{second});  // loaded by the sign-in itself
    auto tab = std::make_unique<QObject>();
    QList<int> badge;
    // The call returns the count of the moment and reports later ones through the callback.
    // Storing both in one list lets badge.last() be the newest count, and the list is not empty
    // when the wait begins.
    badge << ShellNeighbours::current().watchFriendRequestUnread(container, tab.get(), [&](int n) { badge << n; });
    ASSERT_TRUE(waitUntil([&] { return badge.last() == 1; }));
    const QSet<QString> firstApplicants = applicants();
    EXPECT_EQ(firstApplicants.size(), 1);

    run(auth->logout(false));
    EXPECT_TRUE(friends().isEmpty());
    tab.reset();  // the shell goes after the sign-out

    ASSERT_TRUE(run(auth->loginWithPassword("velora02", kDemoPassword)).succeeded());
    EXPECT_EQ(friends(), QSet<QString>{first});
    tab = std::make_unique<QObject>();
    // Drops the counts seen for the first account, so the wait below looks at the second one's
    // alone.
    badge.clear();
    badge << ShellNeighbours::current().watchFriendRequestUnread(container, tab.get(), [&](int n) { badge << n; });
    // The count may be right while the list is still loading, so the wait covers both before
    // applicants() is read.
    ASSERT_TRUE(waitUntil([&] { return badge.last() == 2 && !container.read(friendRequestsProvider)->state().isLoading; }));
    EXPECT_EQ(applicants().size(), 2);
    EXPECT_FALSE(applicants().intersects(firstApplicants));
}

}  // namespace
}  // namespace velora::test
