/*
 * Takes the IM listener manager through its life inside ListenerFixture: initialisation, the sync
 * window of each connect, disposal, forced sign-out, and the hooks that tie it to the sign-in
 * code. A test calls the manager's own callbacks, or acts through another SDK signed in to the
 * same in-process core, and then checks the manager's state and the lines recorded in log_. Where
 * only later calls matter, log_ is cleared after startAlice(), which leaves lines of its own.
 * Delays are tested by advancing the virtual clock and then calling drain().
 */
#include "listener_fixture.h"

#include "app/lock/lock_provider.h"
#include "core/config/app_config.h"
#include "app/im/im_session_hooks.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/auth/presentation/providers/im_auth_bridge.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "test_util.h"

namespace velora::test {
namespace {

using LifecycleTest = ListenerFixture;

// The second initSDK() must succeed without registering again. Doubled listeners would record
// addMessage twice and raise the shown count to 2, so both the full list and the size are
// compared.
TEST_F(LifecycleTest, InitialisesOnceAndRegistersEachListenerOnce) {
    ASSERT_TRUE(run(manager_->initSDK()));
    ASSERT_TRUE(run(manager_->initSDK()));
    EXPECT_TRUE(manager_->state().isInitialized);
    startAlice();
    auto bob = signIn(QStringLiteral("bob"));
    clock_->advance(Clock::Ms(1000));  // past the second the sync ended in
    const SdkMessage sent = sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi"));
    EXPECT_EQ(calls(QStringLiteral("addMessage")),
              QStringList{QStringLiteral("addMessage(c2c_bob,%1,markRead=false)").arg(sent.msgID)});
    EXPECT_EQ(ui_.shown.size(), 1);
}

TEST_F(LifecycleTest, OneForcedReloadPerSyncAndEveryConnectOpensANewWindow) {
    startAlice();
    EXPECT_EQ(calls(QStringLiteral("loadConversations")), QStringList{QStringLiteral("loadConversations(true)")});
    EXPECT_FALSE(manager_->isSyncing());
    // The start is kept in whole seconds while the clock counts milliseconds: 1'700'000'000'000 ms
    // becomes 1'700'000'000.
    EXPECT_EQ(manager_->notificationStartTimestamp(), 1'700'000'000);

    // A reconnect: the window opens at the new connect and closes at the sync's end.
    clock_->advance(Clock::Ms(5000));
    // The connect callback takes the open conversation from the holders and passes it to
    // syncNewMessages, so it has to be set before onConnectSuccess().
    holders_->openConversation = QStringLiteral("c2c_bob");
    manager_->onConnectSuccess();
    EXPECT_TRUE(manager_->isSyncing());
    // 5000 ms after the fixture's start, so the window opens at 1'700'000'005.
    EXPECT_EQ(manager_->notificationStartTimestamp(), 1'700'000'005);
    EXPECT_EQ(calls(QStringLiteral("syncNewMessages")), QStringList{QStringLiteral("syncNewMessages(c2c_bob)")});
    // The sync notice handled 3 s later: the start is the service's time of
    // the notice, which stamps the messages, not this device's.
    clock_->advance(Clock::Ms(3000));
    manager_->onSyncServerFinish();
    EXPECT_FALSE(manager_->isSyncing());
    // The device clock now stands at 1'700'000'008 and the window opened at 1'700'000'005. Getting
    // neither value shows that the service's time replaced both.
    EXPECT_EQ(manager_->notificationStartTimestamp(), 1'700'000'000);
    // One reload belongs to the sync in startAlice() and one to this one; the connect itself adds
    // none.
    EXPECT_EQ(calls(QStringLiteral("loadConversations")).size(), 2);
}

TEST_F(LifecycleTest, DisposeUnregistersAndUninitialises) {
    startAlice();
    run(manager_->dispose());
    EXPECT_FALSE(manager_->state().isInitialized);
    EXPECT_FALSE(manager_->isSyncing());
    EXPECT_FALSE(manager_->notificationStartTimestamp().has_value());
    EXPECT_FALSE(alice_->client().isInitialised());
    // Drops the lines of the start and of dispose() itself, so that whatever is found below came
    // after disposal.
    log_.clear();
    // Signed in again without the listener: nothing reaches the holders.
    ASSERT_EQ(run(alice_->base().initSdk(AppConfig::instance().chatAppId, SDK_LOG_NONE, nullptr)).code, 0);
    // Sign-in is asserted because a failed one would also leave the log empty, and the test would
    // then pass without showing anything.
    ASSERT_EQ(
        run(alice_->base().login(QStringLiteral("alice"), core_->issueUserSig(QStringLiteral("alice"), 600))).code, 0);
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi"));
    EXPECT_TRUE(log_.isEmpty()) << log_.join(QLatin1Char('\n')).toStdString();
}

// onConnectSuccess() opens a window even though initSDK() never ran, so dispose() has to reset the
// sync flag and the start without relying on the initialised state.
TEST_F(LifecycleTest, DisposeWithoutInitialisationOnlyClearsTheSyncValues) {
    manager_->onConnectSuccess();
    run(manager_->dispose());
    EXPECT_FALSE(manager_->isSyncing());
    EXPECT_FALSE(manager_->notificationStartTimestamp().has_value());
    EXPECT_FALSE(manager_->state().isInitialized);
}

// ---- forced sign-out ----

TEST_F(LifecycleTest, KickOutUnlocksSignsOutAndShowsTheSplashASecondLater) {
    startAlice();
    // Locked beforehand so that locked=false in the logout line shows the unlock happened before
    // the sign-out, not after it.
    container_->read(lockProvider)->lock();
    log_.clear();
    auto otherDevice = signIn(QStringLiteral("alice"));  // the service kicks the older session
    drain();
    EXPECT_EQ(log_, (QStringList{QStringLiteral("toast(您的账号在其他设备登录，已被踢下线)"), QStringLiteral("prepare"),
                                 QStringLiteral("logout(notifyServer=false,locked=false)")}));
    // Checks both sides of the one-second delay. At 999 ms the log still holds its three lines;
    // one more millisecond brings the change of page and then the restore that pairs with prepare.
    // drain() adds no time, so the count stays exact.
    clock_->advance(Clock::Ms(999));
    drain();
    EXPECT_EQ(log_.size(), 3);
    clock_->advance(Clock::Ms(1));
    drain();
    EXPECT_EQ(log_.mid(3), (QStringList{QStringLiteral("go(/splash)"), QStringLiteral("restore")}));
}

TEST_F(LifecycleTest, ExpiredSignatureSignsOutWithItsOwnText) {
    // The signature lasts 60 s, so 61'000 ms takes the clock past its end. The further 1000 ms
    // below is the wait before the splash page.
    startAlice(60);
    log_.clear();
    clock_->advance(Clock::Ms(61'000));
    drain();
    clock_->advance(Clock::Ms(1000));
    drain();
    EXPECT_EQ(log_, (QStringList{QStringLiteral("toast(登录已过期，请重新登录)"), QStringLiteral("prepare"),
                                 QStringLiteral("logout(notifyServer=false,locked=false)"),
                                 QStringLiteral("go(/splash)"), QStringLiteral("restore")}));
}

TEST_F(LifecycleTest, ForcedSignOutIsSkippedWhileASignOutRunsOrWithoutAPage) {
    startAlice();
    log_.clear();
    // Both forced sign-out callbacks must stay silent here, because a sign-out already in progress
    // would otherwise be run a second time.
    auth_->loggingOut = true;
    manager_->onKickedOffline();
    manager_->onUserSigExpired();
    drain();
    EXPECT_TRUE(log_.isEmpty()) << log_.join(QLatin1Char('\n')).toStdString();

    auth_->loggingOut = false;
    // Without a page the handler must leave before it changes anything: the lock set below has to
    // survive, not just the log stay empty.
    ui_.context = nullptr;
    container_->read(lockProvider)->lock();
    manager_->onKickedOffline();
    drain();
    // Twice the splash delay, so a change of page that was scheduled by mistake would show up in
    // the log.
    clock_->advance(Clock::Ms(2000));
    drain();
    EXPECT_TRUE(log_.isEmpty()) << log_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(container_->read(lockProvider)->isLocked());
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// The hooks find their container when they are called: first the root one, then none, then one
// pinned at installation. Root container and registered hooks are process-wide and TearDown()
// resets neither, so the test does it itself.
TEST_F(LifecycleTest, SessionHooksInitialiseDisposeAndDiscardTheRootListener) {
    installImSessionHooks();
    const AuthSessionHooks hooks = AuthSessionHooks::registered();
    ASSERT_TRUE(hooks.initIm && hooks.disposeIm && hooks.retryPendingFileUploads);
    ProviderContainer::setRoot(container_.get());
    EXPECT_TRUE(run(hooks.initIm()));
    EXPECT_TRUE(manager_->state().isInitialized);
    EXPECT_TRUE(alice_->client().isInitialised());

    // A QPointer turns null when its object is destroyed, which makes the deletion visible. It is
    // checked after drain(), so the deletion may be a queued one. manager_ must not be used
    // between disposeIm() and the new read below.
    const QPointer<IMListenerManager> disposed(manager_);
    run(hooks.disposeIm());
    EXPECT_FALSE(alice_->client().isInitialised());
    EXPECT_FALSE(container_->exists(iMListenerManagerProvider));
    drain();
    EXPECT_TRUE(disposed.isNull());
    // The next sign-in works with a fresh listener.
    manager_ = container_->read(iMListenerManagerProvider);
    EXPECT_FALSE(manager_->state().isInitialized);
    EXPECT_TRUE(run(hooks.initIm()));

    ProviderContainer::setRoot(nullptr);
    EXPECT_FALSE(run(hooks.initIm())) << "no container to work in";
    installImSessionHooks(container_.get());  // pinned to the main window's container
    // The root container is still null here, so success can only come from the pinned one.
    EXPECT_TRUE(run(AuthSessionHooks::registered().initIm()));
    AuthSessionHooks::registered() = AuthSessionHooks{};
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// The sign-in side as registered at start-up: the real sign-out flag and profile.
TEST_F(LifecycleTest, TheSignInBridgeSkipsForcedSignOutWhileTheRealSignOutRuns) {
    // Takes the place of the fixture's recording sign-in side in ImAuthGateway; TearDown() clears
    // the gateway again.
    installImAuthBridge();
    startAlice();
    log_.clear();
    // The flag is static, so it is put back for later tests. That happens only after drain(), so
    // that queued work still sees a sign-out in progress.
    AuthNotifier::isLoggingOut = true;
    manager_->onKickedOffline();
    drain();
    AuthNotifier::isLoggingOut = false;
    EXPECT_TRUE(log_.isEmpty()) << log_.join(QLatin1Char('\n')).toStdString();

    UserInfoState profile;
    profile.userId = QStringLiteral("alice");
    profile.nickname = QStringLiteral("Alice A.");
    container_->read(userInfoProvider)->setState(profile);
    EXPECT_EQ(ImAuthGateway::instance().profileUserId(*container_), QStringLiteral("alice"));
    EXPECT_EQ(ImAuthGateway::instance().profileNickname(*container_), QStringLiteral("Alice A."));
}

}  // namespace
}  // namespace velora::test
