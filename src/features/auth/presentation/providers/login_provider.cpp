/*
 * Runs the login form: it follows the typed account, checks inputs for password or SMS-code login,
 * sends codes and counts wrong passwords until the account is locked. Each edit resets the lock
 * flag and errors, then looks up a stored lock and, for a phone number, asks the server whether
 * the account exists. Wrong-password counts and lock times go through the user storage under the
 * account, and a later edit reads the lock back from there. The sign-in request itself is not made
 * here; its failure is handed in through handlePasswordLoginFailure.
 */
#include "features/auth/presentation/providers/login_provider.h"

#include "core/network/error_util.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/providers/account_form_steps.h"
#include "platform/state/copy_with.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"

#include <QDateTime>

namespace velora {

namespace {

const QString kAgreementFirst = QStringLiteral("请先勾选用户协议");
const QString kPhoneFormat = QStringLiteral("请输入正确的手机号格式");
const QString kPhoneNotRegistered = QStringLiteral("该手机号未注册，请先注册");

using copywith::apply;
using copywith::applyError;

}  // namespace

LoginState LoginState::copyWith(const LoginStateChanges& c) const {
    LoginState next = *this;
    apply(next.loginType, c.loginType);
    apply(next.isAgreed, c.isAgreed);
    apply(next.isLoggingIn, c.isLoggingIn);
    apply(next.showPassword, c.showPassword);
    apply(next.isSendingCode, c.isSendingCode);
    apply(next.phoneExists, c.phoneExists);
    apply(next.countdown, c.countdown);
    apply(next.isAccountLocked, c.isAccountLocked);
    apply(next.remainingMinutes, c.remainingMinutes);
    applyError(next.accountError, c.accountError, c.clearAccountError);
    applyError(next.passwordError, c.passwordError, c.clearPasswordError);
    applyError(next.codeError, c.codeError, c.clearCodeError);
    return next;
}

LoginNotifier::LoginNotifier(AccountFormDeps deps, QObject* parent)
    : Notifier<LoginState>(LoginState{}, parent),
      deps_(deps),
      api_(deps.client),
      countdown_(this, [this](int seconds) { update({.countdown = seconds}); }) {}

void LoginNotifier::update(const LoginStateChanges& changes) { setState(state().copyWith(changes)); }

UserStorage& LoginNotifier::storage() const { return deps_.storage ? *deps_.storage : UserStorage::instance(); }

// Both ways of logging in share the error fields, so a switch empties them all.
void LoginNotifier::switchLoginType(LoginType type) {
    update({.loginType = type, .clearAccountError = true, .clearPasswordError = true, .clearCodeError = true});
}

void LoginNotifier::onAccountChanged(const QString& account) {
    typedAccount_ = account;
    // The lock belongs to one account, so it is lifted on each edit. This must come before
    // checkAccountLockStatus, which sets it again if the new text has a stored lock.
    update({.isAccountLocked = false, .clearAccountError = true, .clearPasswordError = true});
    if (account.size() >= 3) checkAccountLockStatus(account);
    if (account.size() == 11 && AccountFormRules::isValidPhone(account)) checkAccountExists(account);
}

void LoginNotifier::togglePasswordVisibility() { update({.showPassword = !state().showPassword}); }

void LoginNotifier::toggleAgreement(bool value) { update({.isAgreed = value}); }

void LoginNotifier::setLoggingIn(bool value) { update({.isLoggingIn = value}); }

void LoginNotifier::setCodeError(const QString& text) { update({.codeError = text}); }

// Agreement, number format and registration are tested in that order, and the first failure is
// shown without a request being made.
QCoro::Task<bool> LoginNotifier::sendCode(QString phone) {
    if (!state().isAgreed) {
        update({.codeError = kAgreementFirst});
        co_return false;
    }
    if (!AccountFormRules::isValidPhone(phone)) {
        update({.accountError = kPhoneFormat});
        co_return false;
    }
    if (!state().phoneExists) {
        update({.accountError = kPhoneNotRegistered});
        co_return false;
    }
    update({.isSendingCode = true});
    const CallGuard guard(this);
    const ApiOutcome<bool> sent = co_await api_.sendSmsCaptcha(phone);
    if (!guard) co_return false;
    if (!sent.ok()) {
        Log::e(QStringLiteral("发送验证码失败: ") + ErrorUtil::extractMessage(*sent.error));
        update({.isSendingCode = false, .codeError = QStringLiteral("发送验证码失败，请重试")});
        co_return false;
    }
    // The countdown starts only after the request succeeded, so a failed attempt can be repeated
    // at once.
    countdown_.start();
    update({.isSendingCode = false});
    co_return true;
}

bool LoginNotifier::validateInputs(const QString& account, const QString& code, const QString& password) {
    update({.clearAccountError = true, .clearPasswordError = true, .clearCodeError = true});
    if (state().loginType == LoginType::password) {
        // Both fields are tested before returning, so two empty fields show two errors together.
        // The SMS branch below stops at its first error instead.
        bool ok = true;
        if (account.isEmpty()) {
            update({.accountError = QStringLiteral("请输入手机号或Velora号")});
            ok = false;
        }
        if (password.isEmpty()) {
            update({.passwordError = QStringLiteral("请输入密码")});
            ok = false;
        }
        if (!ok) return false;
        // A locked account is refused even with both fields filled.
        return !state().isAccountLocked;
    }
    if (account.isEmpty()) {
        update({.accountError = QStringLiteral("请输入手机号")});
        return false;
    }
    if (!AccountFormRules::isValidPhone(account)) {
        update({.accountError = kPhoneFormat});
        return false;
    }
    if (!state().phoneExists) {
        update({.accountError = kPhoneNotRegistered});
        return false;
    }
    return accountform::validateSmsCode(*this, code);
}

void LoginNotifier::handlePasswordLoginFailure(const QString& account, const QString& message) {
    const QString text = message.trimmed();
    // Only a credential error counts as a wrong attempt; other failures, such as a network error,
    // are shown without using up a try.
    if (AccountFormRules::isCredentialError(text)) {
        handlePasswordError(account);
        return;
    }
    update({.passwordError = text.isEmpty() ? QStringLiteral("登录失败，请重试") : text});
}

void LoginNotifier::handlePasswordError(const QString& account) {
    // The stored count excludes the current failure, hence the added one. If maxPasswordAttempts
    // were 5 and 2 were stored, this would be attempt 3 and the message would offer 2 more.
    const qint64 attempts = storage().getPasswordAttempts(account) + 1;
    storage().savePasswordAttempts(account, attempts);
    if (attempts < maxPasswordAttempts) {
        update({.passwordError = QStringLiteral("密码错误，还剩%1次尝试机会").arg(maxPasswordAttempts - attempts)});
        return;
    }
    // The end of the lock is stored as a point in time, not a duration, so checkAccountLockStatus
    // can work out the rest from the clock later.
    const qint64 until = Clock::instance().nowMs() + lockDurationMs;
    storage().savePasswordLockInfo(account, QDateTime::fromMSecsSinceEpoch(until));
    update({.isAccountLocked = true,
            .remainingMinutes = static_cast<int>(lockDurationMs / 60'000),
            .passwordError = QStringLiteral("密码错误次数过多，账号已锁定5分钟")});
}

void LoginNotifier::checkAccountLockStatus(const QString& account) {
    const std::optional<QDateTime> until = storage().getPasswordLockInfo(account);
    if (!until) return;
    const qint64 left = until->toMSecsSinceEpoch() - Clock::instance().nowMs();
    // An expired lock changes nothing, so the account stays unlocked as onAccountChanged left it.
    if (left <= 0) return;
    // Division drops the part minute and the added one covers it: 90,000 ms left gives 2 and
    // 30,000 ms gives 1, so a running lock never shows 0 minutes.
    const int minutes = static_cast<int>(left / 60'000) + 1;
    update({.isAccountLocked = true,
            .remainingMinutes = minutes,
            .passwordError = QStringLiteral("账号已锁定，请%1分钟后再试").arg(minutes)});
}

QCoro::Task<> LoginNotifier::checkAccountExists(QString account) {
    const CallGuard guard(this);
    const ApiOutcome<AccountCheckResp> answer = co_await api_.checkAccount(account);
    if (!guard) co_return;
    // A failed check leaves phoneExists alone, so a network error gives no verdict on the account.
    if (!answer.ok()) {
        Log::w(QStringLiteral("检查账号异常: ") + ErrorUtil::extractMessage(*answer.error));
        co_return;
    }
    // The field moved on while the check ran: this answer no longer applies.
    if (typedAccount_ != account) co_return;
    const AccountCheckResp& check = *answer.value;
    if (check.appAccountExists) {
        update({.phoneExists = true, .clearAccountError = true});
        co_return;
    }
    const QString message = check.message.value_or(QString());
    // The server's own message is preferred; the fixed text stands in when it is absent or empty.
    update({.phoneExists = false, .accountError = message.isEmpty() ? QStringLiteral("该账号不存在") : message});
}

// Nothing of the holder is touched after the wait, so there is no guard; code added there that
// uses members would need one. The form state is not changed either: the caller gets the message
// in the outcome.
QCoro::Task<Outcome> LoginNotifier::bindInviteCode(QString enterpriseCode, QString token) {
    const ApiOutcome<EnterpriseBindResp> bound = co_await api_.bindEnterpriseCode(enterpriseCode, token);
    if (bound.ok()) co_return Outcome::success();
    const QString message = ErrorUtil::extractMessage(*bound.error);
    Log::e(QStringLiteral("绑定企业号失败: ") + message);
    co_return Outcome::failure(message);
}

void LoginNotifier::syncCountdown() { countdown_.sync(); }

}  // namespace velora
