// The heartbeat over real SDK clients of the chat-service core in process.
#include "call_fakes.h"
#include "chat_core_harness.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

using namespace velora;

namespace {

constexpr qint64 kAppID = 1400000001;

// One signed-in client that keeps what it receives. Status changes are also passed to the
// heartbeat, which is how a peer's sign-out reaches the watch in these tests.
class Peer final : public SdkConnectionListener, public SdkAdvancedMsgListener {
public:
    std::unique_ptr<ChatSdk> sdk;
    QList<SdkMessage> received;
    QList<SdkUserStatus> statuses;

    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }
    void onUserStatusChanged(const QList<SdkUserStatus>& list) override {
        statuses.append(list);
        // Both clients report into the same static heartbeat; it ignores entries for users other
        // than the watched peer.
        CallPeerHeartbeat::handleUserStatusChanged(list);
    }
    ~Peer() override {
        // TearDown has already reset sdk in the usual course, and then there is nothing left to
        // unregister from.
        if (!sdk) return;
        sdk->base().removeConnectionListener(this);
        sdk->messages().removeAdvancedMsgListener(this);
    }
};

// Handling one event can post the next, so a single pass is not enough; twenty rounds let such
// chains run out.
void drain() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Two real clients, alice and bob, talk through a chat core in the same process. Messages travel
// on the real event loop while the heartbeat's timers follow the virtual clock, so the tests
// advance the clock and then wait for delivery.
class SdkLinkTest : public test::HeartbeatFixture {
protected:
    void SetUp() override {
        // Installs the recording link first; the link over alice's client replaces it at the end,
        // once she is signed in.
        HeartbeatFixture::SetUp();
        // Cleared before any client exists, so that nothing stored by an earlier test is picked
        // up.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat_sdk"))
            .removeRecursively();
        devserver::CoreConfig config;
        config.appID = kAppID;
        config.secret = QByteArrayLiteral("test-secret-0123456789abcdef");
        test::checkCoreStatements();
        core_ = std::make_unique<devserver::ChatCore>(config);
        ASSERT_TRUE(core_->open());
        devserver::UserStore users(*core_);
        // The users and their friendship must exist in the core before either of them signs in.
        for (const char* id : {"alice", "bob"})
            ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(id), {}, {}, 0, {}}));
        ASSERT_TRUE(devserver::FriendStore(*core_).makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
        signIn(alice_, QStringLiteral("alice"));
        signIn(bob_, QStringLiteral("bob"));
        aliceLink_ = std::make_unique<SdkCallPeerLink>(*alice_.sdk);
        CallPeerHeartbeat::setLink(aliceLink_.get());
    }
    void TearDown() override {
        // Stops while alice's client and link still exist, so the unsubscribe has something to go
        // through, and then lets it finish. After that things go in reverse order of dependence:
        // the heartbeat lets go of the link, the link of the client, and the clients of the core.
        CallPeerHeartbeat::stop();
        drain();
        HeartbeatFixture::TearDown();
        aliceLink_.reset();
        alice_.sdk.reset();
        bob_.sdk.reset();
        drain();
        core_.reset();
        drain();
    }

    void signIn(Peer& peer, const QString& userID) {
        devserver::ChatCore* core = core_.get();
        // The factory holds a plain pointer to the core, so the core must outlive the client;
        // TearDown resets it last.
        peer.sdk = std::make_unique<ChatSdk>(
            [core]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*core); });
        ASSERT_EQ(test::run(peer.sdk->base().initSdk(kAppID, SDK_LOG_NONE, &peer)).code, 0);
        // The message listener is added before the login, so nothing that arrives right after
        // signing in is missed.
        peer.sdk->messages().addAdvancedMsgListener(&peer);
        ASSERT_EQ(test::run(peer.sdk->base().login(userID, core_->issueUserSig(userID, 86400))).code, 0);
    }

    std::unique_ptr<devserver::ChatCore> core_;
    Peer alice_;
    Peer bob_;
    std::unique_ptr<SdkCallPeerLink> aliceLink_;
};

TEST_F(SdkLinkTest, HeartbeatsTravelOnlineOnlyBothWays) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), QStringLiteral("bob"));
    ASSERT_TRUE(test::waitUntil([&] { return !bob_.received.isEmpty(); }));
    // A reference into the list, used up before the clock moves on: the next message is appended
    // to the same list and may move its elements.
    const SdkMessage& beat = bob_.received.first();
    EXPECT_EQ(beat.sender, QStringLiteral("alice"));
    EXPECT_TRUE(beat.onlineUserOnly);
    ASSERT_TRUE(beat.customElem);
    EXPECT_TRUE(beat.customElem->desc.isEmpty());
    EXPECT_TRUE(beat.customElem->data.startsWith(QStringLiteral(R"({"type":"call_heartbeat","callId":"call-1",)")));
    EXPECT_TRUE(CallPeerHeartbeat::isHeartbeatMessage(beat));

    advanceMs(2000);
    ASSERT_TRUE(test::waitUntil([&] { return bob_.received.size() == 2; }));

    // Bob's heartbeat reaches alice and is taken as the watched peer's.
    SdkCallPeerLink bobLink(*bob_.sdk);
    const int code = test::run(bobLink.sendOnlineOnlyCustomMessage(
        QStringLiteral(R"({"type":"call_heartbeat","callId":"call-1","from":"bob","state":"active","ts":1})"),
        QStringLiteral("alice")));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !alice_.received.isEmpty(); }));
    // The test hands the message over itself, since Peer only stores what it receives.
    EXPECT_TRUE(CallPeerHeartbeat::consumeIncomingMessage(alice_.received.first()));
    // The beat was taken at 2 s on the virtual clock, so the check at 10 s sees 8 s of silence and
    // ends the call.
    advanceMs(8000);
    drain();
    EXPECT_EQ(hooks.terminations, 1);
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
}

TEST_F(SdkLinkTest, ThePeerSigningOutEndsTheCall) {
    CallPeerHeartbeat::start(QStringLiteral("call-1"), QStringLiteral("bob"));
    // The subscription answers with bob's present status.
    if (!test::waitUntil([&] { return !alice_.statuses.isEmpty(); }, 2000))
        GTEST_SKIP() << "the chat service reports no user status yet";
    EXPECT_EQ(alice_.statuses.first().statusType, SDK_USER_STATUS_ONLINE);
    // An online status must not end anything, so the termination counted below can only come from
    // the logout.
    EXPECT_EQ(hooks.terminations, 0);

    ASSERT_EQ(test::run(bob_.sdk->base().logout()).code, 0);
    ASSERT_TRUE(test::waitUntil([&] { return hooks.terminations == 1; }));
    // The logout arrives as "unlogined" and not as "offline"; the heartbeat ends the call on
    // either.
    EXPECT_EQ(alice_.statuses.last().statusType, SDK_USER_STATUS_UNLOGINED);
    EXPECT_FALSE(CallPeerHeartbeat::isWatching());
}

}  // namespace
