/*
 * Runs AuthNotifier's sign-in and sign-out from end to end against a local devserver. A sign-in
 * passes from the REST answer over the user signature to the stored and published state, then to
 * the chat login and the loading of profiles and contacts. The tests break this chain at
 * successive points and check that whatever was done by then is undone. UserStorage, AppConfig,
 * the chat SDK and the notification service are shared by the process, so the fixture sets them up
 * anew for each test. The last test needs no server and covers the guard against ending a call
 * twice.
 */
#include "api_fixture.h"
#include "notify_fakes.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "core/storage/preference_store.h"
#include "core/storage/user_storage.h"
#include "features/call/application/call_auth_hooks.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/push_stub.h"
#include "platform/state/provider_container.h"
#include "shared/notifications/notification_util.h"

#include <QSignalSpy>

#include "../support/devserver_session.h"
#include "../support/test_util.h"

namespace velora {
namespace {

// Takes the place of the chat start through the initIm hook and reports a refusal.
QCoro::Task<bool> refuseImStart() { co_return false; }

// A sign-out that lands while the sign-in loads the contacts (as a kick-out
// right after the chat login would).
QCoro::Task<> signOutNow(AuthNotifier* auth) { co_await auth->logout(false); }

// Finishes at once, for hooks that have to return a task but have no work to do.
QCoro::Task<> nothingLeft() { co_return; }

// A fresh devserver, the process's REST client, store and chat SDK pointed
// at it, and a sign-in holder over a window container of its own.
class AuthFlowTest : public test::AccountApiTest {
protected:
    static constexpr const char* kPhone = "13900000001";

    // The base set-up goes first because the addresses passed on next are read from its server.
    // The holder comes last, when everything it works with is in place.
    void SetUp() override {
        test::AccountApiTest::SetUp();
        test::useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());
        NotificationUtil::resetForTest();
        NotificationUtil::setPorts(notify.ports());
        makeAuth({});
    }

    // The holder goes first, while the notification fakes and the server settings are still there.
    void TearDown() override {
        auth.reset();
        NotificationUtil::resetForTest();
        test::leaveDevServer();
    }

    void makeAuth(AuthSessionHooks hooks) {
        // Without this the assignment below would build the new holder while the old one still
        // lives, and two would exist side by side for a moment.
        auth.reset();
        AuthNotifier::Deps deps;
        deps.container = &container;
        deps.hooks = std::move(hooks);
        auth = std::make_unique<AuthNotifier>(std::move(deps));
    }

    // Checks the published state and the store separately, since a failure halfway can leave one
    // of them signed in.
    void expectSignedOut() {
        EXPECT_FALSE(auth->state().isLoggedIn);
        EXPECT_FALSE(UserStorage::instance().isLoggedIn());
        EXPECT_FALSE(UserStorage::instance().getLoginInfo());
    }

    // The sign-in states the holder publishes from now on.
    void recordPublished() {
        // The connection belongs to the current holder and ends with it, so a test that calls
        // makeAuth has to do so before it starts recording.
        published.clear();
        QObject::connect(auth.get(), &NotifierBase::changed, auth.get(),
                         [this] { published << auth->state().isLoggedIn; });
    }

    // A well-formed app-lock record for `userId`, which only a sign-out removes.
    void storeLockPassword(const QString& userId) {
        // Only the shape matters: the 16 and 32 repeated bytes in Base64 are not derived from a
        // password, as no test here unlocks with them.
        const QString record = QStringLiteral("pbkdf2-sha256$100000$") + QString::fromLatin1(QByteArray(16, 's').toBase64()) +
                               QLatin1Char('$') + QString::fromLatin1(QByteArray(32, 'h').toBase64());
        ASSERT_TRUE(UserStorage::instance().setLockPasswordForUser(userId, record));
    }

    // A failed sign-in left the chat service, the store and the app lock as
    // they were before it, and published exactly `states`.
    void expectUndone(const QString& imUserId, const QList<bool>& states) {
        expectSignedOut();
        EXPECT_FALSE(ChatSdk::instance().client().isLoggedIn());
        // Undoing a failed sign-in is not a sign-out, so the app-lock record of that user has to
        // survive.
        EXPECT_TRUE(UserStorage::instance().hasLockPasswordForUser(imUserId));
        // An empty list means the sign-in failed before it published anything; {true, false} means
        // it was published and then withdrawn.
        EXPECT_EQ(published, states);
        EXPECT_FALSE(auth->hasPushListener());
    }

    // Posts the same code again with a new status. Accounts already bound to it stay bound, which
    // is how the tests reach the refusals after binding.
    void revokeCode() {
        ASSERT_TRUE(control("/enterprise-codes", {{"code", kCode}, {"name", "Test"}, {"status", "REVOKED"}}).ok());
    }

    // The holder keeps a pointer to this container, so it is declared first and destroyed after
    // the holder.
    ProviderContainer container;
    std::unique_ptr<AuthNotifier> auth;
    test::FakePorts notify;
    QList<bool> published;
};

TEST_F(AuthFlowTest, PasswordSignInReachesTheChatLoginAndLoadsBothProfiles) {
    // Seeded by hand and not with seedAccount, because the checks below need a known user name and
    // nickname.
    const test::Answer seeded = control("/accounts", {{"phone", kPhone}, {"password", kPassword},
                                                      {"username", "velora_h1"}, {"nickname", "小林"},
                                                      {"enterpriseCode", kCode}, {"role", "MEMBER"}});
    ASSERT_TRUE(seeded.ok()) << seeded.msg().toStdString();
    const QString imUserId = seeded.object().value("imUserId").toString();
    const QString avatar = QStringLiteral("http://127.0.0.1/avatars/h1.png");
    // The picture is set by chat user id, and it is expected back in the chat service's part of
    // the profile.
    ASSERT_TRUE(control("/avatar", {{"userID", imUserId}, {"faceUrl", avatar}}).ok());

    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    ASSERT_TRUE(result.succeeded()) << result.message.toStdString() << result.error.value_or("").toStdString();

    EXPECT_TRUE(auth->state().isLoggedIn);
    const auto stored = UserStorage::instance().getLoginInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, imUserId);
    EXPECT_FALSE(stored->token.isEmpty());
    EXPECT_FALSE(stored->userSig.isEmpty());
    // The chat login uses the imUserId from the server, not the phone number typed in.
    EXPECT_EQ(ChatSdk::instance().client().loginUser(), imUserId);
    EXPECT_TRUE(auth->hasPushListener());

    // Read without waiting: both profiles must be loaded by the time the sign-in task returns.
    const UserInfoState& profile = container.read(userInfoProvider)->state();
    EXPECT_FALSE(profile.error);
    EXPECT_FALSE(profile.isLoading);
    EXPECT_EQ(profile.userId, imUserId);
    // The chat service's profile.
    EXPECT_EQ(profile.nickname, QStringLiteral("小林"));
    EXPECT_EQ(profile.faceUrl, avatar);
    ASSERT_TRUE(profile.customInfo);
    // The user name arrives by both routes: here as a custom field of the chat profile, below as a
    // plain field of the REST profile.
    EXPECT_EQ(profile.customInfo->value(QStringLiteral("UserName")), QStringLiteral("velora_h1"));
    // The REST profile.
    EXPECT_EQ(profile.username, QStringLiteral("velora_h1"));
    EXPECT_EQ(profile.phone, QString::fromLatin1(kPhone));
    // The first three and the last four digits of 13900000001 stay visible.
    EXPECT_EQ(profile.phoneMasked, QStringLiteral("139****0001"));
}

TEST_F(AuthFlowTest, SmsSignInReachesTheChatLogin) {
    const QString imUserId = seedAccount(kPhone);
    const QString code = smsCode(kPhone);
    const SignInResult result = test::run(auth->loginByCaptcha(kPhone, code));
    ASSERT_TRUE(result.succeeded()) << result.message.toStdString();
    // The seeded account's id shows that the code led to that account and that the later steps ran
    // as they do after a password.
    EXPECT_EQ(ChatSdk::instance().client().loginUser(), imUserId);
}

TEST_F(AuthFlowTest, WrongPasswordGivesTheServerMessageAndStoresNothing) {
    seedAccount(kPhone);
    const SignInResult result = test::run(auth->loginWithPassword(kPhone, QStringLiteral("Wrong999pass")));
    EXPECT_FALSE(result.succeeded());
    // A refusal by the server is an ordinary answer with a message. The error field is filled when
    // no answer came, as in the test with the stopped server.
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(result.message.trimmed().isEmpty());
    EXPECT_FALSE(result.ok);
    expectSignedOut();
    EXPECT_FALSE(ChatSdk::instance().client().isLoggedIn());
}

TEST_F(AuthFlowTest, UnboundAccountRaisesTheInviteCodeRefusalWithItsToken) {
    // The empty last argument seeds the account without an enterprise code.
    seedAccount(kPhone, QString::fromLatin1(kPassword), QString());
    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    ASSERT_TRUE(result.inviteCode);
    EXPECT_EQ(result.inviteCode->status, InviteCodeStatus::unbound);
    EXPECT_EQ(result.inviteCode->message, QStringLiteral("企业号未绑定"));
    // The refusal hands a token to the caller, but nothing of it may reach the store.
    EXPECT_FALSE(result.inviteCode->token.isEmpty());
    expectSignedOut();
}

TEST_F(AuthFlowTest, UnavailableEnterpriseCodeStopsAtTheGateWithNothingDone) {
    const QString imUserId = seedAccount(kPhone);
    // Stored before the attempt, so that expectUndone can tell whether the failed sign-in touched
    // it.
    storeLockPassword(imUserId);
    // Revoked only after seeding, so the account is bound to a code that no longer works. That
    // gives unavailable here, and not unbound as in the test above.
    revokeCode();
    recordPublished();
    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    ASSERT_TRUE(result.inviteCode);
    EXPECT_EQ(result.inviteCode->status, InviteCodeStatus::unavailable);
    EXPECT_EQ(result.inviteCode->message, QStringLiteral("企业号不可用"));
    EXPECT_FALSE(result.inviteCode->token.isEmpty());
    expectUndone(imUserId, {});
}

TEST_F(AuthFlowTest, RefusedUserSignatureClearsTheStoreBeforeAnythingIsPublished) {
    // The code is revoked between the sign-in answer and the signature request.
    const QString imUserId = seedAccount(kPhone);
    // The token has to be fetched while the code is still valid.
    const QString token = tokenFor(kPhone);
    storeLockPassword(imUserId);
    revokeCode();
    recordPublished();
    // Starting at registerWithToken skips the sign-in request and its gate, so the refusal comes
    // from the signature request. It arrives as a plain message without an inviteCode.
    const SignInResult result = test::run(auth->registerWithToken(imUserId, true, true, token));
    EXPECT_FALSE(result.inviteCode);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.message, QStringLiteral("企业号已撤销"));  // the server's refusal
    expectUndone(imUserId, {});
}

TEST_F(AuthFlowTest, RefusedChatLoginWithdrawsThePublishedAndStoredSignIn) {
    AppConfig config = AppConfig::instance();
    config.chatAppId += 1;  // the server's signatures no longer match the app
    AppConfig::replace(config);
    const QString imUserId = seedAccount(kPhone);
    storeLockPassword(imUserId);
    recordPublished();
    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    // Two texts are nested: the sign-in's own prefix, then the chat login's failure with its code
    // and description. The code's value is left open.
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("IM登录失败：登录im失败: code="))) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral(", desc=")));
    // The chat login comes after storing and publishing, so listeners see exactly one true and
    // then one false.
    expectUndone(imUserId, {true, false});
}

TEST_F(AuthFlowTest, RefusedChatStartUndoesTheStoredAndPublishedSignIn) {
    AuthSessionHooks hooks;
    hooks.initIm = &refuseImStart;
    // The hooks are moved into a new holder, so they have to be complete before this call.
    makeAuth(std::move(hooks));
    seedAccount(kPhone);
    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    EXPECT_EQ(result.message, QStringLiteral("IM初始化失败"));
    expectSignedOut();
    EXPECT_FALSE(ChatSdk::instance().client().isLoggedIn());
}

TEST_F(AuthFlowTest, NoAnswerFromTheServerGivesTheFirstAttemptsFailure) {
    // Stopped before the first request, so no account is seeded: nothing could look it up.
    server.stop();
    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(result.error);  // the public key could not be fetched on either attempt
    expectSignedOut();
}

TEST_F(AuthFlowTest, AccountApiReadsTheServersAnswers) {
    seedAccount(kPhone);
    // Calls the REST client directly, without the sign-in holder.
    UserApi api;
    const auto exists = test::run(api.checkUserExists(kPhone));
    ASSERT_TRUE(exists.ok()) << exists.error->message.toStdString();
    // ok() only says that the call worked; whether the phone number is registered is in the value.
    EXPECT_TRUE(*exists.value);
    const auto key = test::run(api.publicKey());
    ASSERT_TRUE(key.ok());
    EXPECT_TRUE(key.value->publicKey.value_or("").contains("PUBLIC KEY"));
    const auto noToken = test::run(api.getUserSig(QStringLiteral("not-a-token")));
    ASSERT_FALSE(noToken.ok());
    EXPECT_TRUE(noToken.error->isRequestError());
}

TEST_F(AuthFlowTest, ASignOutDuringTheSignInStopsItAndLeavesEverythingSignedOut) {
    seedAccount(kPhone);
    bool uploadsRetried = false;
    AuthSessionHooks hooks;
    // The lambda captures the fixture and asks for the holder only when the hook runs. makeAuth
    // below replaces the holder, so a pointer taken here would refer to the destroyed one.
    hooks.loadContacts = [this] { return signOutNow(auth.get()); };
    hooks.retryPendingFileUploads = [&uploadsRetried] { uploadsRetried = true; };
    makeAuth(std::move(hooks));

    const SignInResult result = test::run(auth->loginWithPassword(kPhone, kPassword));
    EXPECT_FALSE(result.succeeded());
    expectSignedOut();
    EXPECT_FALSE(ChatSdk::instance().client().isLoggedIn());
    EXPECT_FALSE(OfflinePush::instance().isRegistered());
    EXPECT_FALSE(auth->hasPushListener());
    // A flag still false shows that the sign-in stopped after the contacts and did not carry on
    // with its remaining steps.
    EXPECT_FALSE(uploadsRetried);
}

TEST_F(AuthFlowTest, SignOutWithTheServerGoneStillClearsTheStoredSession) {
    seedAccount(kPhone);
    ASSERT_TRUE(test::run(auth->loginWithPassword(kPhone, kPassword)).succeeded());
    // The sign-in needs the server, the sign-out must do without it: its request fails, but the
    // local steps still run.
    server.stop();

    // A QCoro task starts running when it is called, so the flag is already set when logout
    // returns its task. test::run then drives the rest to its end.
    auto running = auth->logout();
    EXPECT_TRUE(AuthNotifier::isLoggingOut);  // the IM listener's forced sign-out skips now
    test::run(std::move(running));
    expectSignedOut();
    EXPECT_FALSE(AuthNotifier::isLoggingOut);
    EXPECT_FALSE(auth->hasPushListener());
    EXPECT_FALSE(OfflinePush::instance().isRegistered());
    EXPECT_FALSE(container.read(userInfoProvider)->state().userId);
}

// Every replacement of the preference file fails, as on a full disk: the
// sign-out still ends the stored session, and the next start (which reads
// the file afresh) is signed out and keeps the other settings.
TEST_F(AuthFlowTest, ASignOutOnAFullDiskLeavesTheNextStartSignedOut) {
    const QString imUserId = seedAccount(kPhone);
    ASSERT_TRUE(test::run(auth->loginWithPassword(kPhone, kPassword)).succeeded());
    // An ASSERT inside a helper leaves only that helper. This wrapper also stops the test when the
    // record could not be stored.
    ASSERT_NO_FATAL_FAILURE(storeLockPassword(imUserId));
    ASSERT_TRUE(UserStorage::instance().setFontSize(1.25));
    // Swapped in only now, because the session, the lock record and the font size first have to
    // reach the disk.
    PreferenceStore::setWriterForTest([](const QString&, const QByteArray&) { return false; });
    test::run(auth->logout());
    // An empty function brings back the normal writer, so the failure covers the sign-out alone.
    PreferenceStore::setWriterForTest({});

    // Drops what is in memory and reads the file again; the holder built next then starts from
    // that, as after a restart.
    UserStorage::instance().reload();
    makeAuth({});
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_FALSE(UserStorage::instance().isLoggedIn());
    EXPECT_FALSE(UserStorage::instance().getLoginInfo());
    EXPECT_FALSE(UserStorage::instance().getUserInfo());
    EXPECT_FALSE(UserStorage::instance().hasLockPasswordForUser(imUserId));
    // Ending the session must not cost the other settings. 1.25 has an exact binary form, so
    // comparing with equality works.
    EXPECT_EQ(UserStorage::instance().getFontSize(), 1.25);
}

TEST_F(AuthFlowTest, SignOutTellsTheServerOnlyWhenAskedAndRunsEveryOtherStep) {
    const QString imUserId = seedAccount(kPhone);
    // Whether the chat session still stood each time the open chats' drafts were written.
    QList<bool> draftsWritten;
    AuthSessionHooks hooks;
    hooks.writeOpenDrafts = [&draftsWritten] {
        draftsWritten << ChatSdk::instance().client().isLoggedIn();
        return nothingLeft();
    };
    makeAuth(std::move(hooks));
    for (const bool notifyServer : {true, false}) {
        SCOPED_TRACE(notifyServer ? "server told" : "server not told");
        // Each round gets new fakes, so the log and the badge counts of the first cannot satisfy
        // the checks of the second. The ports have to be set again to point at them.
        notify = test::FakePorts();
        NotificationUtil::setPorts(notify.ports());
        ASSERT_TRUE(test::run(auth->loginWithPassword(kPhone, kPassword)).succeeded());
        // Copied before the sign-out, which clears it from the store.
        const QString token = UserStorage::instance().getLoginInfo()->token;
        storeLockPassword(imUserId);

        test::run(auth->logout(notifyServer));
        // The old token shows whether the server was told: if it was, a request with it fails; if
        // not, the token still works.
        EXPECT_EQ(get("/customer/auth/current", token).ok(), !notifyServer);
        expectSignedOut();
        EXPECT_FALSE(AuthNotifier::isLoggingOut);
        EXPECT_FALSE(ChatSdk::instance().client().isLoggedIn());
        EXPECT_FALSE(OfflinePush::instance().isRegistered());
        EXPECT_FALSE(auth->hasPushListener());
        EXPECT_TRUE(notify.notifications->log.contains(QStringLiteral("cancel")));
        // Exactly one badge write in the whole round, and it sets zero.
        EXPECT_EQ(notify.badge->counts, QList<qint64>{0});
        EXPECT_FALSE(UserStorage::instance().hasLockPasswordForUser(imUserId));
        EXPECT_EQ(container.read(userInfoProvider)->state(), UserInfoState{});
    }
    // One entry for each round, both true: the drafts are written in either mode, and before the
    // step that ends the chat session.
    EXPECT_EQ(draftsWritten, (QList<bool>{true, true}));
}

}  // namespace
}  // namespace velora

namespace velora {
namespace {

// Starts two terminations that overlap. QCoro runs a task as soon as it is called, so the first is
// under way when the second begins, and it is awaited only afterwards. The second result leaves
// through the reference, which has to stay valid until the task ends.
QCoro::Task<ActiveCallTerminationResult> terminateTwice(ActiveCallTerminationResult& second) {
    auto first = AuthNotifier::terminateActiveCallIfNeeded();
    second = co_await AuthNotifier::terminateActiveCallIfNeeded();
    const ActiveCallTerminationResult result = co_await first;
    co_return result;
}

TEST(AuthCallGuard, ASecondTerminationWhileTheFirstRunsIsSkipped) {
    AuthNotifier::Deps deps;
    // The guard consists of static members, so a holder without a container or hooks is enough.
    AuthNotifier auth(std::move(deps));
    EXPECT_NE(CallAuthHooks::instance(), nullptr);
    AuthNotifier::isCallActive = true;
    // Starts with a value other than the expected one, so that a result never assigned would be
    // noticed.
    ActiveCallTerminationResult second = ActiveCallTerminationResult::desktopShutdown;
    const ActiveCallTerminationResult first = test::run(terminateTwice(second));
    EXPECT_EQ(second, ActiveCallTerminationResult::skipped);
    EXPECT_EQ(first, ActiveCallTerminationResult::desktopShutdown);
    // Both flags are static and outlive this holder, so a termination has to clear them for the
    // next call.
    EXPECT_FALSE(AuthNotifier::isCallActive);
    EXPECT_FALSE(AuthNotifier::isTerminatingCall);
}

}  // namespace
}  // namespace velora
