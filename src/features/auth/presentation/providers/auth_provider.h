#pragma once

#include "core/storage/login_response.h"
#include "features/profile/data/api/user_api.h"
#include "features/profile/data/models/invite_code_invalid.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/auth/presentation/providers/user_storage_provider.h"
#include "features/call/application/active_call_termination_result.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "shared/utils/outcome.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

class ChatSdk;
class DioRequest;
class OfflinePushListener;
class UserStorage;

// The sign-in state; replaced whole.
struct AuthState {
    bool isLoggedIn = false;
    std::optional<LoginResponse> loginInfo;

    bool operator==(const AuthState&) const = default;
};

// What a sign-in answers: success, or a message for the user in `message`; or
// the enterprise gate's refusal; or a failure that happened before any request
// was answered (public key, encryption), in `error`.
struct SignInResult {
    bool ok = false;
    QString message;
    std::optional<InviteCodeInvalid> inviteCode;
    std::optional<QString> error;

    bool succeeded() const { return ok && !inviteCode && !error; }

    static SignInResult success() { return SignInResult{true, QString(), std::nullopt, std::nullopt}; }
    static SignInResult failure(QString message) {
        return SignInResult{false, std::move(message), std::nullopt, std::nullopt};
    }
    static SignInResult refused(InviteCodeInvalid refusal) {
        return SignInResult{false, QString(), std::move(refusal), std::nullopt};
    }
};

// The sign-in holder of the main window: signs in by password or SMS code,
// runs the post-sign-in sequence (undone step by step when a step fails) and
// signs out with every step guarded.
class AuthNotifier : public Notifier<AuthState> {
    Q_OBJECT
public:
    struct Deps {
        ProviderContainer* container = nullptr;  // the window's holders
        DioRequest* client = nullptr;            // the process's when null
        UserStorage* storage = nullptr;          // the process's when null
        ChatSdk* sdk = nullptr;                  // the process's when null
        AuthSessionHooks hooks;
    };

    explicit AuthNotifier(Deps deps, QObject* parent = nullptr);
    ~AuthNotifier() override;

    // True while logout runs; the IM listener skips its forced sign-out then.
    static inline bool isLoggingOut = false;
    // True while a call rings or runs.
    static inline bool isCallActive = false;
    static inline bool isTerminatingCall = false;

    // Password sign-in. One request; repeated once only when the first
    // attempt got no answer from the server.
    QCoro::Task<SignInResult> loginWithPassword(QString account, QString password);
    // One password sign-in attempt each.
    QCoro::Task<SignInResult> loginByUsername(QString account, QString password);
    QCoro::Task<SignInResult> login(QString account, QString password);
    QCoro::Task<SignInResult> loginByCaptcha(QString phone, QString captcha);
    // The post-sign-in sequence after a registration.
    QCoro::Task<SignInResult> registerWithToken(QString accountId, bool enterpriseAvailable, bool enterpriseBound,
                                                QString token);
    // Success, or the failure's message.
    QCoro::Task<Outcome> loginIm(QString userId, QString userSig);
    QCoro::Task<Outcome> registerPush();
    QCoro::Task<> logout(bool notifyServer = true);

    // Ends the running call unless another termination is under way.
    static QCoro::Task<ActiveCallTerminationResult> terminateActiveCallIfNeeded();

    bool hasPushListener() const { return pushListener_ != nullptr; }

    // The push component's click callback: withdraws the local notifications
    // and opens the clicked conversation or the friend requests, unless no
    // page is mounted yet or the splash page shows.
    static void onNotificationClicked(const QString& ext, const std::optional<QString>& groupID,
                                      const std::optional<QString>& userID);
    // Where a push click leads: "c2c_" + user id (the user wins over the
    // group), "group_" + group id, "/friend_requests", or nothing.
    static std::optional<QString> resolvePushClickTarget(const QString& ext, const std::optional<QString>& groupID,
                                                         const std::optional<QString>& userID);

private:
    struct Attempt {
        SignInResult result;
        bool noAnswer = false;  // the server never answered
    };
    using UndoAction = std::function<QCoro::Task<>()>;

    QCoro::Task<Attempt> passwordAttempt(QString account, QString password);
    QCoro::Task<SignInResult> afterLoginAnswer(ApiOutcome<CustomerRegisterResp> answer);
    QCoro::Task<SignInResult> postSignIn(QString accountId, bool enterpriseAvailable, bool enterpriseBound,
                                         QString token);
    QCoro::Task<> runUndo(std::vector<UndoAction> undo);
    QCoro::Task<SignInResult> abandonAfterSignOut(bool imLoggedIn, bool pushRegistered);
    // Takes the push listener off the push component, if there is one.
    void dropPushListener();
    QCoro::Task<bool> initIm();
    QCoro::Task<> undoClearStorage();
    QCoro::Task<> undoPublishSignedOut();
    QCoro::Task<> undoImLogout();
    QCoro::Task<> undoPushRegistration();
    QCoro::Task<> loadProfileAndContacts();
    QCoro::Task<> resetHolders();

    UserStorage& storage() const;
    ChatSdk& sdk() const;

    Deps deps_;
    UserApi api_;
    std::unique_ptr<OfflinePushListener> pushListener_;
    // Counts the sign-outs begun; a sign-in that sees it change stops.
    quint64 signOutsBegun_ = 0;
};

inline const Provider<AuthNotifier> authProvider{
    QStringLiteral("authProvider"),
    [](ProviderContainer& container) {
        AuthNotifier::Deps deps;
        deps.container = &container;
        deps.storage = &container.read(userStorageProvider)->storage();
        deps.hooks = AuthSessionHooks::registered();
        return new AuthNotifier(std::move(deps));
    }};

}  // namespace velora
