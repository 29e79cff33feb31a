/*
 * Holds the form state of the password pane and carries out its requests. Input is judged by the
 * validators, which write one error field each, and submit then fetches the key, encrypts and
 * sends. Every change goes through update and copyWith, so watchers see whole states and never a
 * half-written one. checkHasPassword has to run before submit for an account that has a password,
 * because the stored answer chooses the request. After each await the notifier's coroutines test a
 * guard before they touch the state again.
 */
#include "features/settings/presentation/account_pages/change_password_provider.h"

#include "core/network/error_util.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/window_controller_extention.h"
#include "shared/utils/encrypt_util.h"

#include <algorithm>

namespace velora {

namespace {
// Only ASCII counts here, unlike QChar::isLetter and isDigit, which also accept Chinese characters
// or full-width digits. A password of eight Chinese characters therefore has neither a letter nor
// a digit.
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Works on the wording alone: a message holding one of these three phrases is taken to concern the
// old password. If a server text is worded differently, fail() puts it under the new password
// instead.
bool aboutOldPassword(const QString& text) {
    return text.contains(QStringLiteral("原密码")) || text.contains(QStringLiteral("当前密码")) ||
           text.contains(QStringLiteral("旧密码"));
}
}  // namespace

// An absent error means "keep", so it cannot also mean "remove"; that is what the clear flags are
// for. They are applied after the assignments and win when both are given.
ChangePasswordState ChangePasswordState::copyWith(const ChangePasswordStateChanges& c) const {
    ChangePasswordState next = *this;
    if (c.isLoading) next.isLoading = *c.isLoading;
    if (c.isChecking) next.isChecking = *c.isChecking;
    if (c.hasPassword) next.hasPassword = *c.hasPassword;
    if (c.showOldPassword) next.showOldPassword = *c.showOldPassword;
    if (c.showPassword) next.showPassword = *c.showPassword;
    if (c.showConfirmPassword) next.showConfirmPassword = *c.showConfirmPassword;
    if (c.oldPasswordError) next.oldPasswordError = c.oldPasswordError;
    if (c.passwordError) next.passwordError = c.passwordError;
    if (c.confirmPasswordError) next.confirmPasswordError = c.confirmPasswordError;
    if (c.clearOldPasswordError) next.oldPasswordError.reset();
    if (c.clearPasswordError) next.passwordError.reset();
    if (c.clearConfirmPasswordError) next.confirmPasswordError.reset();
    return next;
}

ChangePasswordNotifier::ChangePasswordNotifier(DioRequest* client, QObject* parent)
    : Notifier<ChangePasswordState>(ChangePasswordState{}, parent), api_(client) {}

QCoro::Task<bool> ChangePasswordNotifier::checkHasPassword() {
    const CallGuard guard(this);
    update({.isChecking = true});
    auto asking = api_.getCustomerCurrent();
    const ApiOutcome<CustomerCurrentResp> current = co_await asking;
    // The notifier may have been disposed during the request. Nothing of it may be read or written
    // once the guard fails, so loading flags are left alone too.
    if (!guard) co_return false;
    if (!current.ok() || !current.value) {
        Log::w(QStringLiteral("[ChangePassword] 查询是否已设置密码失败"));
        update({.isChecking = false});
        co_return false;
    }
    update({.isChecking = false, .hasPassword = current.value->hasPassword});
    co_return state().hasPassword;
}

// The first broken rule wins, so the order decides which text the user sees. "abc1" is too short,
// "abcdefgh" has the length but no digit, and "abcd1234" passes unless it equals the old password.
// Without an old password the last comparison is skipped.
std::optional<QString> ChangePasswordNotifier::passwordRule(const QString& password,
                                                            const std::optional<QString>& oldPassword) {
    if (password.isEmpty()) return QStringLiteral("请输入密码");
    if (password.size() < 8) return QStringLiteral("密码至少8位");
    if (password.size() > 32) return QStringLiteral("密码最多32位");
    if (std::none_of(password.begin(), password.end(), isAsciiLetter) ||
        std::none_of(password.begin(), password.end(), isAsciiDigit))
        return QStringLiteral("需包含字母和数字");
    if (oldPassword && *oldPassword == password) return QStringLiteral("新旧密码不能相同");
    return std::nullopt;
}

std::optional<QString> ChangePasswordNotifier::validateOldPassword(const QString& oldPassword) {
    std::optional<QString> error;
    if (oldPassword.isEmpty()) error = QStringLiteral("请输入原密码");
    // Error and clear flag are always opposites. Passing an empty error alone would make copyWith
    // keep the previous text, and the message would stay after the input became valid.
    update({.oldPasswordError = error, .clearOldPasswordError = !error});
    return error;
}

// Judges only the new password. The confirmation's error is not worked out again here, so a caller
// that changes the password has to call validateConfirmPassword as well.
std::optional<QString> ChangePasswordNotifier::validatePassword(const QString& password,
                                                                const std::optional<QString>& oldPassword) {
    const std::optional<QString> error = passwordRule(password, oldPassword);
    update({.passwordError = error, .clearPasswordError = !error});
    return error;
}

std::optional<QString> ChangePasswordNotifier::validateConfirmPassword(const QString& confirmation,
                                                                       const QString& password) {
    std::optional<QString> error;
    if (confirmation.isEmpty())
        error = QStringLiteral("请确认密码");
    else if (confirmation != password)
        error = QStringLiteral("两次密码不一致");
    update({.confirmPasswordError = error, .clearConfirmPasswordError = !error});
    return error;
}

void ChangePasswordNotifier::toggleOldPasswordVisibility() { update({.showOldPassword = !state().showOldPassword}); }
void ChangePasswordNotifier::togglePasswordVisibility() { update({.showPassword = !state().showPassword}); }
void ChangePasswordNotifier::toggleConfirmPasswordVisibility() {
    update({.showConfirmPassword = !state().showConfirmPassword});
}

// Loading ends and the text appears in one update, so watchers see no state that is idle but still
// without its error. The other field's error is left as it was.
Outcome ChangePasswordNotifier::fail(const QString& text) {
    if (aboutOldPassword(text))
        update({.isLoading = false, .oldPasswordError = text});
    else
        update({.isLoading = false, .passwordError = text});
    return Outcome::failure(text);
}

// The arguments are taken by value because the coroutine reads them after it has been suspended,
// when a caller's own strings may be gone.
QCoro::Task<Outcome> ChangePasswordNotifier::submit(std::optional<QString> oldPassword, QString password) {
    if (oldPassword) {
        if (oldPassword->isEmpty()) co_return Outcome::failure(QStringLiteral("请输入原密码"));
    }
    // These local checks come before loading starts and before any request. They only return the
    // text and write no error field, unlike the validators and fail().
    if (const auto rule = passwordRule(password, oldPassword)) co_return Outcome::failure(*rule);

    const CallGuard guard(this);
    update({.isLoading = true});
    auto fetching = api_.publicKey();
    const ApiOutcome<PublicKeyResp> key = co_await fetching;
    // An empty message marks a call whose notifier went away, as there is no longer a field to
    // write it to.
    if (!guard) co_return Outcome::failure(QString());
    if (!key.ok()) co_return fail(ErrorUtil::extractMessage(*key.error));
    const QString pem = key.value ? key.value->publicKey.value_or(QString()) : QString();

    // Only the library's reason is kept from an encryption failure.
    const EncryptResult encrypted = EncryptUtil::encryptByRsa(password, pem);
    if (!encrypted.ok) co_return fail(encrypted.error);
    std::optional<EncryptResult> old;
    // The mode follows the state and not the argument: hasPassword starts as false and is filled
    // by checkHasPassword. Both passwords are encrypted with the same key from this submit.
    if (state().hasPassword) old = EncryptUtil::encryptByRsa(oldPassword.value_or(QString()), pem);
    if (old && !old->ok) co_return fail(old->error);
    // One await for both calls: set mode without an old password.
    QCoro::Task<ApiOutcome<bool>> request =
        old ? api_.changePassword(old->value, encrypted.value) : api_.setPassword(encrypted.value);
    const ApiOutcome<bool> sent = co_await request;
    if (!guard) co_return Outcome::failure(QString());
    if (!sent.ok()) co_return fail(ErrorUtil::extractMessage(*sent.error));
    update({.isLoading = false});
    co_return Outcome::success();
}

QCoro::Task<> ChangePasswordNotifier::closeSettingsWindow(QWidget* context) {
    const QPointer<QWidget> view(context);
    Engine* engine = context ? Engine::forWidget(context) : nullptr;
    if (!engine) co_return;
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (mainId && engine->id() == *mainId) {
        // A route of the main window: hiding would hide the main window.
        if (Router* router = Router::of(context); router && router->currentPage() == context && router->canPop())
            router->pop();
        co_return;
    }
    // Telling the main window takes an await, during which this engine may be destroyed; the
    // pointer then reads null and there is nothing left to close. A failed message is only logged
    // and does not keep the window open.
    const QPointer<Engine> window(engine);
    if (mainId) {
        auto telling = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("windowClosed"),
                                                            QStringLiteral("settings"));
        const MethodReply told = co_await telling;
        if (!told.ok()) Log::d(QStringLiteral("[ChangePassword] windowClosed failed: ") + told.describe());
    }
    if (!window) co_return;
    auto closing = WindowControllerExtension::close(WindowController::of(*window));
    co_await closing;
}

}  // namespace velora
