/*
 * Signs accounts in and out and keeps the published state in step with the store. Password, SMS
 * and registration sign-ins all end in postSignIn(), which checks the enterprise flags, fetches a
 * chat signature, stores and publishes the session, then brings up chat, push and profile. If chat
 * fails, a list of undo steps takes the session back. logout() raises signOutsBegun_, which a
 * running sign-in compares after its later awaits, so the sign-out wins. The holder may be
 * destroyed while a coroutine waits, which is why CallGuard is tested before members are used
 * again.
 */
#include "features/auth/presentation/providers/auth_provider.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "core/storage/user_storage.h"
#include "features/call/application/active_call_terminator.h"
#include "features/call/application/call_auth_hooks.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/call_engine_stub.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/push_stub.h"
#include "platform/state/provider_container.h"
#include "shared/utils/encrypt_util.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_util.h"

namespace velora {

namespace {

const QString kLoginFailed = QStringLiteral("登录失败");

QString flagText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Removes every occurrence in the text, not just a leading one; the by-value parameter leaves the
// caller's string unchanged.
QString withoutExceptionPrefix(QString text) { return text.remove(QStringLiteral("Exception: ")); }

// The call hooks of the main window's sign-in holder.
class AuthCallHooks final : public CallAuthHooks {
public:
    // Both hooks forward to static members of AuthNotifier, so they need no live holder.
    QCoro::Task<ActiveCallTerminationResult> terminateActiveCallIfNeeded() override {
        return AuthNotifier::terminateActiveCallIfNeeded();
    }
    bool isCallActive() const override { return AuthNotifier::isCallActive; }
};

// The hooks object is a function-local static, so the pointer given to CallAuthHooks::install()
// stays valid after the AuthNotifier that installed it is gone.
AuthCallHooks& callHooks() {
    static AuthCallHooks hooks;
    return hooks;
}

ActiveCallTerminator& activeCallTerminator() {
    static ActiveCallTerminator terminator = createPlatformActiveCallTerminator();
    return terminator;
}

CallObserver& callObserver() {
    static CallObserver observer;
    return observer;
}

}  // namespace

// The base starts with an empty AuthState because storage() reads deps_, which does not exist
// until the base is built; the body then publishes the stored session. api_ is initialised from
// deps_, so deps_ has to be declared before it in the class.
AuthNotifier::AuthNotifier(Deps deps, QObject* parent)
    : Notifier<AuthState>(AuthState{}, parent), deps_(std::move(deps)), api_(deps_.client) {
    const UserStorage& store = storage();
    setState(AuthState{store.isLoggedIn(), store.getLoginInfo()});
    CallAuthHooks::install(&callHooks());
}

AuthNotifier::~AuthNotifier() = default;

// An injected store takes precedence; without one the process-wide instance serves. sdk() chooses
// the same way.
UserStorage& AuthNotifier::storage() const { return deps_.storage ? *deps_.storage : UserStorage::instance(); }
ChatSdk& AuthNotifier::sdk() const { return deps_.sdk ? *deps_.sdk : ChatSdk::instance(); }

// ---- password and SMS sign-in ----

QCoro::Task<SignInResult> AuthNotifier::loginWithPassword(QString account, QString password) {
    // Makes a second attempt only when the first got no answer from the network. A wrong password
    // is an answer, so it returns after one attempt, and so does a refusal over the enterprise
    // code.
    const CallGuard guard(this);
    Attempt first = co_await passwordAttempt(account, password);
    if (!guard || first.result.succeeded() || first.result.inviteCode || !first.noAnswer) {
        // The default text is filled in only when the result carries no error, no enterprise
        // refusal and a blank message, so a more specific reason is not overwritten.
        if (!first.result.ok && !first.result.inviteCode && !first.result.error &&
            first.result.message.trimmed().isEmpty())
            first.result.message = kLoginFailed;
        co_return first.result;
    }
    Log::d(QStringLiteral("Velora号登录失败: ") + first.result.error.value_or(first.result.message));
    Attempt second = co_await passwordAttempt(account, password);
    // No guard is needed from here on, since only locals are used.
    if (second.result.succeeded() || second.result.inviteCode) co_return second.result;
    // If the second attempt ended in an error, the first attempt's result is what the caller sees.
    if (second.result.error) {
        Log::d(QStringLiteral("手机号登录失败: ") + *second.result.error);
        co_return first.result;
    }
    // A blank second message borrows the first attempt's message, unless that attempt ended in an
    // error. The borrowed text may be blank too, hence the second check below.
    if (second.result.message.trimmed().isEmpty())
        second.result.message = first.result.error ? kLoginFailed : first.result.message;
    if (second.result.message.trimmed().isEmpty()) second.result.message = kLoginFailed;
    co_return second.result;
}

// Runs a single attempt and drops its noAnswer flag, so a silent network is not retried as it is
// in loginWithPassword(). login() works the same way.
QCoro::Task<SignInResult> AuthNotifier::loginByUsername(QString account, QString password) {
    const Attempt a = co_await passwordAttempt(account, password);
    co_return a.result;
}

QCoro::Task<SignInResult> AuthNotifier::login(QString account, QString password) {
    const Attempt a = co_await passwordAttempt(account, password);
    co_return a.result;
}

// Fetches the server's public key, encrypts the password with it and sends the login. Failures
// before the login request are put in result.error, while the login answer itself goes through
// afterLoginAnswer().
QCoro::Task<AuthNotifier::Attempt> AuthNotifier::passwordAttempt(QString account, QString password) {
    const CallGuard guard(this);
    const ApiOutcome<PublicKeyResp> key = co_await api_.publicKey();
    // api_ belongs to this holder, so once the holder is gone the attempt ends here, with noAnswer
    // false to prevent a retry.
    if (!guard) co_return Attempt{SignInResult::failure(kLoginFailed), false};
    if (!key.ok()) {
        Attempt failed;
        failed.result.error = key.error->message;
        // A network-kind error without a response is what permits the retry; an error the server
        // answered with does not.
        failed.noAnswer = key.error->isNetworkKind() && !key.error->hasResponse();
        co_return failed;
    }
    const EncryptResult encrypted = EncryptUtil::encryptByRsa(password, key.value->publicKey.value_or(QString()));
    if (!encrypted.ok) {
        Attempt failed;
        failed.result.error = encrypted.error;
        co_return failed;
    }
    const ApiOutcome<CustomerRegisterResp> answer = co_await api_.loginByPassword(account, encrypted.value);
    if (!guard) co_return Attempt{SignInResult::failure(kLoginFailed), false};
    // Looks at the login request alone. If login succeeds and a later step in postSignIn() fails,
    // noAnswer does not reflect that, so the login is not sent twice.
    const bool noAnswer = answer.error && answer.error->isNetworkKind() && !answer.error->hasResponse();
    SignInResult result = co_await afterLoginAnswer(answer);
    co_return Attempt{std::move(result), noAnswer};
}

QCoro::Task<SignInResult> AuthNotifier::loginByCaptcha(QString phone, QString captcha) {
    const CallGuard guard(this);
    const ApiOutcome<CustomerRegisterResp> answer = co_await api_.loginBySms(phone, captcha);
    if (!guard) co_return SignInResult::failure(kLoginFailed);
    SignInResult result = co_await afterLoginAnswer(answer);
    co_return result;
}

// The answer is taken by value so that it lives in the coroutine frame; the reference r below
// stays valid across the co_await.
QCoro::Task<SignInResult> AuthNotifier::afterLoginAnswer(ApiOutcome<CustomerRegisterResp> answer) {
    if (!answer.ok()) {
        const ApiError& e = *answer.error;
        if (e.isRequestError()) {
            Log::w(QStringLiteral("登录失败: ") + e.message);
            co_return SignInResult::failure(e.message.isEmpty() ? kLoginFailed : e.message);
        }
        co_return SignInResult::failure(withoutExceptionPrefix(e.message));
    }
    const CustomerRegisterResp& r = *answer.value;
    // A missing account id becomes an empty string, which postSignIn() uses as the chat user id
    // only if the signature reply names none.
    const QString accountId = r.accountId ? QString::number(*r.accountId) : QString();
    Log::i(QStringLiteral("登录响应: accountId=%1 enterpriseBound=%2 enterpriseAvailable=%3 "
                          "enterpriseUserStatus=%4 enterpriseUnavailableReason=%5")
               .arg(accountId, flagText(r.enterpriseBound), flagText(r.enterpriseAvailable),
                    r.enterpriseUserStatus.value_or(QStringLiteral("null")),
                    r.enterpriseUnavailableReason.value_or(QStringLiteral("null"))));
    SignInResult result = co_await postSignIn(accountId, r.enterpriseAvailable, r.enterpriseBound, r.token);
    co_return result;
}

// Enters the shared sequence directly with a token already in hand, so the enterprise gate and the
// rollback apply here as they do after a login.
QCoro::Task<SignInResult> AuthNotifier::registerWithToken(QString accountId, bool enterpriseAvailable,
                                                          bool enterpriseBound, QString token) {
    Log::i(QStringLiteral("registerWithToken 开始: accountId=") + accountId);
    SignInResult result = co_await postSignIn(accountId, enterpriseAvailable, enterpriseBound, token);
    Log::i(QStringLiteral("registerWithToken 结束: ") +
           (result.succeeded() ? QStringLiteral("true") : QStringLiteral("失败")));
    co_return result;
}

// ---- post-sign-in sequence ----

QCoro::Task<SignInResult> AuthNotifier::postSignIn(QString accountId, bool enterpriseAvailable, bool enterpriseBound,
                                                   QString token) {
    const CallGuard guard(this);
    std::vector<UndoAction> undo;
    // A sign-out that begins while this runs (a kick-out right after the chat
    // login) wins: the sign-in stops and takes back only its own later steps.
    const quint64 signOuts = signOutsBegun_;
    // Reads a member through this, so the guard has to be tested before each call. The counter is
    // compared rather than a flag, so a sign-out that has already finished is still noticed.
    const std::function<bool()> signedOutMeanwhile = [&] { return signOutsBegun_ != signOuts; };

    // 1. Enterprise gate: nothing is stored yet.
    if (!enterpriseBound)
        co_return SignInResult::refused(
            InviteCodeInvalid{InviteCodeStatus::unbound, QStringLiteral("企业号未绑定"), token});
    // Reached only for a bound account: one that is neither bound nor available is reported as
    // unbound. Both refusals carry the token to the caller.
    if (!enterpriseAvailable)
        co_return SignInResult::refused(
            InviteCodeInvalid{InviteCodeStatus::unavailable, QStringLiteral("企业号不可用"), token});

    // 2. User signature.
    const ApiOutcome<UserSigResp> sig = co_await api_.getUserSig(token);
    // Nothing has been stored by this sign-in yet, so leaving here needs no undo.
    if (!guard) co_return SignInResult::failure(kLoginFailed);
    if (!sig.ok()) {
        const ApiError& e = *sig.error;
        if (e.isRequestError()) {
            Log::w(QStringLiteral("登录失败: ") + e.message);
            storage().clearAll(true);
            co_return SignInResult::failure(e.message.isEmpty() ? kLoginFailed : e.message);
        }
        Log::e(QStringLiteral("登录初始化失败: ") + e.message);
        co_return SignInResult::failure(withoutExceptionPrefix(e.message));
    }
    // The chat user id from the signature reply wins over the account id, and it is the one
    // stored, published and used for the chat login.
    const QString imUserId = sig.value->imUserId.value_or(accountId);
    const LoginResponse login{token, imUserId, sig.value->userSig.value_or(QString())};

    // 3. Store the sign-in.
    storage().saveLoginInfo(login);
    storage().setLoggedIn(true);
    // Each undo step is registered right after the step it reverses, so the list holds only what
    // has really been done.
    undo.push_back([this] { return undoClearStorage(); });

    // 4. Publish it.
    setState(AuthState{true, login});
    undo.push_back([this] { return undoPublishSignedOut(); });

    // Steps 5 and 6 both report through this text so that one rollback serves them; empty means
    // success. The fixed prefix keeps it non-empty even when the chat service gives no message.
    QString failure;
    // 5. Chat SDK.
    const bool initialised = co_await initIm();
    if (!guard) co_return SignInResult::failure(kLoginFailed);
    if (!initialised) {
        failure = QStringLiteral("IM初始化失败");
    } else {
        // 6. Chat login.
        const Outcome imAnswer = co_await loginIm(login.userId, login.userSig);
        if (!guard) co_return SignInResult::failure(kLoginFailed);
        // Checked before imAnswer is judged: after a sign-out the ordinary rollback no longer
        // applies. imAnswer.ok is passed on so that the chat logout runs only if the chat login
        // went through.
        if (signedOutMeanwhile()) {
            SignInResult abandoned = co_await abandonAfterSignOut(imAnswer.ok, false);
            co_return abandoned;
        }
        if (!imAnswer.ok) failure = QStringLiteral("IM登录失败：") + imAnswer.message;
        else undo.push_back([this] { return undoImLogout(); });
    }
    if (!failure.isEmpty()) {
        Log::e(QStringLiteral("登录初始化失败: ") + failure);
        // At this point the list holds storage, then publishing, so the signed-out state is
        // published first and the store is cleared second.
        co_await runUndo(std::move(undo));
        co_return SignInResult::failure(withoutExceptionPrefix(failure));
    }

    // 7. Call listener, not awaited.
    DesktopCallWindowLauncher::ensureListenerReady().then([](Outcome r) {
        // The lambda captures nothing, so it can run after this holder is gone. A failed listener
        // is logged and does not fail the sign-in.
        if (!r.ok) Log::w(QStringLiteral("桌面通话监听启动失败: ") + r.message);
    });

    // 8. Push.
    const Outcome push = co_await registerPush();
    if (!guard) co_return SignInResult::failure(kLoginFailed);
    if (signedOutMeanwhile()) {
        SignInResult abandoned = co_await abandonAfterSignOut(true, push.ok);
        co_return abandoned;
    }
    // Push is optional: a failed registration is logged and the sign-in goes on.
    if (push.ok) undo.push_back([this] { return undoPushRegistration(); });
    else Log::w(QStringLiteral("推送注册失败：") + push.message);

    // 9. Contacts and profile.
    co_await loadProfileAndContacts();
    // Profile and contact loading return no verdict, so only a lost holder or a sign-out stops the
    // sign-in here.
    if (!guard) co_return SignInResult::failure(kLoginFailed);
    if (signedOutMeanwhile()) {
        SignInResult abandoned = co_await abandonAfterSignOut(true, push.ok);
        co_return abandoned;
    }

    // 10. Pending uploads and enterprise status, not awaited.
    if (deps_.hooks.retryPendingFileUploads) deps_.hooks.retryPendingFileUploads();
    if (deps_.container) deps_.container->read(enterpriseCodeStatusProvider)->fetch();
    co_return SignInResult::success();
}

QCoro::Task<SignInResult> AuthNotifier::abandonAfterSignOut(bool imLoggedIn, bool pushRegistered) {
    // The sign-out cleared the store and published the signed-out state;
    // what this sign-in set up after the sign-out began is taken back here.
    Log::w(QStringLiteral("登录过程中已退出登录，停止登录"));
    // The holder can go during either await below, so the guard is tested before each further step
    // that uses it.
    const CallGuard guard(this);
    if (imLoggedIn) co_await undoImLogout();
    if (guard && pushRegistered) co_await undoPushRegistration();
    if (guard) dropPushListener();
    co_return SignInResult::failure(kLoginFailed);
}

// Takes the list by value so that the closures live in this coroutine's frame while they run. They
// capture this, so the loop stops as soon as the holder is gone.
QCoro::Task<> AuthNotifier::runUndo(std::vector<UndoAction> undo) {
    const CallGuard guard(this);
    for (auto it = undo.rbegin(); it != undo.rend() && guard; ++it) co_await (*it)();
}

QCoro::Task<bool> AuthNotifier::initIm() {
    // A supplied hook replaces the SDK start-up entirely, and its answer is the result.
    if (deps_.hooks.initIm) {
        const bool ok = co_await deps_.hooks.initIm();
        co_return ok;
    }
    SdkClient& client = sdk().client();
    // The client outlasts a single sign-in, so a later one finds it initialised and skips the
    // start-up.
    if (client.isInitialised()) co_return true;
    const SdkCode code = co_await client.initSdk(AppConfig::instance().chatAppId, 0, nullptr);
    co_return code.ok();
}

QCoro::Task<> AuthNotifier::undoClearStorage() {
    storage().clearAll(true);
    // Nothing is awaited here; co_return makes the function a coroutine, which gives it the task
    // type that runUndo() awaits.
    co_return;
}

QCoro::Task<> AuthNotifier::undoPublishSignedOut() {
    setState(AuthState{false, state().loginInfo});
    co_return;
}

QCoro::Task<> AuthNotifier::undoImLogout() {
    const SdkCode code = co_await sdk().client().logout();
    // A failure is logged and not passed on, so the remaining undo steps still run.
    if (!code.ok()) Log::w(QStringLiteral("回滚步骤失败: IM logout code=%1").arg(code.code));
}

QCoro::Task<> AuthNotifier::undoPushRegistration() {
    const SdkCode answer = co_await OfflinePush::instance().unRegisterPush();
    if (!answer.ok()) Log::w(QStringLiteral("回滚步骤失败: ") + answer.desc);
}

QCoro::Task<> AuthNotifier::loadProfileAndContacts() {
    const CallGuard guard(this);
    if (deps_.hooks.loadContacts) {
        co_await deps_.hooks.loadContacts();
        if (!guard) co_return;
    }
    if (deps_.container) {
        UserInfoNotifier* profile = deps_.container->read(userInfoProvider);
        co_await profile->fetchCurrentUserInfo();
        // The guard comes first in the condition, so the profile holder is not read once this
        // holder is gone.
        if (guard && profile->state().error) Log::w(QStringLiteral("用户信息初始化失败: ") + *profile->state().error);
    }
}

// ---- chat login and push ----

QCoro::Task<Outcome> AuthNotifier::loginIm(QString userId, QString userSig) {
    const SdkCode code = co_await sdk().client().login(userId, userSig);
    if (code.ok()) co_return Outcome::success();
    // postSignIn() puts its own prefix before this text: code 5 with desc "x" reaches the caller
    // as "IM登录失败：登录im失败: code=5, desc=x".
    const QString text = QStringLiteral("登录im失败: code=%1, desc=%2").arg(code.code).arg(code.desc);
    Log::e(text);
    co_return Outcome::failure(text);
}

// ---- call termination ----

QCoro::Task<ActiveCallTerminationResult> AuthNotifier::terminateActiveCallIfNeeded() {
    // A second call while the first still waits returns skipped at once, so one call is not ended
    // twice. The flag is raised before the co_await because other code can run during it.
    if (isTerminatingCall) co_return ActiveCallTerminationResult::skipped;
    isTerminatingCall = true;
    const ActiveCallTerminationResult result = co_await activeCallTerminator().terminateIfNeeded(isCallActive);
    isTerminatingCall = false;
    // Any result other than skipped marks the call as over; skipped leaves isCallActive as it was.
    if (result != ActiveCallTerminationResult::skipped) {
        isCallActive = false;
        Log::i(QStringLiteral("结束进行中的通话: ") + toString(result));
    }
    co_return result;
}

// ---- sign-out ----

QCoro::Task<> AuthNotifier::logout(bool notifyServer) {
    const CallGuard guard(this);
    // Raised before the first co_await, so a sign-in waiting in postSignIn() sees the change when
    // it next compares.
    ++signOutsBegun_;
    // Taken now: the steps run to the end even if this holder goes meanwhile.
    UserStorage& store = storage();
    ChatSdk& chat = sdk();
    // A copy, so the callbacks stay alive in this frame after the holder and its deps_ are gone.
    // The local api below exists for the same reason.
    const AuthSessionHooks hooks = deps_.hooks;
    UserApi api(deps_.client);
    // Only a stored session is the server's to end: a quit from the sign-in
    // window tells it nothing.
    const std::optional<LoginResponse> session = store.getLoginInfo();
    const bool serverSession = session && !session->token.isEmpty();
    isLoggingOut = true;
    // The session ends now: an expiry answer to a request still on its way
    // (the server forgets the token below) is no expiry of a live session.
    store.setLoggedIn(false);

    // What is being typed reaches the service while the chat session stands.
    if (hooks.writeOpenDrafts) co_await hooks.writeOpenDrafts();

    // A static member, so it needs no live holder. The call is ended before the chat logout
    // further down.
    co_await terminateActiveCallIfNeeded();
    if (notifyServer && serverSession) {
        const ApiOutcome<bool> answer = co_await api.logoutApi();
        if (!answer.ok()) Log::e(QStringLiteral("退出登录API失败: ") + answer.error->message);
    }

    // This step and the ones after it log a failure and go on, so one unreachable service does not
    // keep the user signed in.
    const SdkCode im = co_await chat.client().logout();
    if (!im.ok()) Log::e(QStringLiteral("退出IM失败: code=%1, desc=%2").arg(im.code).arg(im.desc));

    CallEngine::instance().removeObserver(&callObserver());
    const SdkCode kit = co_await CallKit::instance().logout();
    if (!kit.ok()) Log::e(QStringLiteral("退出CallKit失败: code=%1").arg(kit.code));

    OfflinePush& push = OfflinePush::instance();
    const SdkCode unregistered = co_await push.unRegisterPush();
    if (!unregistered.ok()) Log::e(QStringLiteral("反注册推送服务失败: ") + unregistered.desc);

    // Needs the holder itself, unlike the steps around it, which work on locals and process-wide
    // objects.
    if (guard) dropPushListener();

    if (hooks.closeFloatingNotice) hooks.closeFloatingNotice();

    // Both only log their own failures.
    co_await NotificationUtil::cancelAll();
    co_await NotificationUtil::setAppBadgeCount(0);

    co_await DesktopCallWindowLauncher::shutdown();

    // The stored sign-in goes even when every step above failed.
    if (!store.clearAll(false)) Log::e(QStringLiteral("清除本地存储失败"));
    // Runs after the store is cleared, so whoever reacts to the published signed-out state finds
    // the stored sign-in already removed.
    if (guard) co_await resetHolders();
    isLoggingOut = false;
}

// Publishes the signed-out state first, then clears the profile and resets the container's
// holders. Without a container, publishing is all it does.
QCoro::Task<> AuthNotifier::resetHolders() {
    setState(AuthState{false, std::nullopt});
    ProviderContainer* container = deps_.container;
    if (!container) co_return;
    container->read(userInfoProvider)->clear();
    container->resetForSignOut();
    if (deps_.hooks.disposeIm) co_await deps_.hooks.disposeIm();
}

}  // namespace velora
