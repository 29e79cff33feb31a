/*
 * Checks the password-reset form and carries out the reset, with each outcome written into the
 * form state as a flag or an error under a field. Typing a full phone number starts a background
 * check whether it is registered, and its answer then decides whether a code may be sent or the
 * form submitted. Submitting repeats the field checks, fetches a public key, encrypts the new
 * password with it and sends the result with the phone and code. After each wait in this code a
 * guard is tested first, because the holder can be gone by then.
 */
#include "features/auth/presentation/providers/forgot_password_provider.h"

#include "core/network/error_util.h"
#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/providers/account_form_steps.h"
#include "platform/state/copy_with.h"
#include "platform/async/liveness.h"
#include "shared/utils/encrypt_util.h"
#include "platform/logging/log_util.h"

#include <QRegularExpression>

namespace velora {

namespace {

using copywith::apply;
using copywith::applyError;

const QString kPhoneNotRegistered = QStringLiteral("该手机号未注册");

// A password is reset only for a registered number.
std::optional<QString> registrationError(const ForgotPasswordState& state) {
    // phoneExists starts true and returns to true on each edit, so a number not yet checked
    // passes; only an answer that it is unregistered blocks the form.
    if (state.phoneExists) return std::nullopt;
    return kPhoneNotRegistered;
}

}  // namespace

// The changes go into a copy, so the current state stays intact until setState replaces it whole.
ForgotPasswordState ForgotPasswordState::copyWith(const ForgotPasswordStateChanges& c) const {
    ForgotPasswordState next = *this;
    apply(next.isLoading, c.isLoading);
    apply(next.isSendingCode, c.isSendingCode);
    apply(next.phoneExists, c.phoneExists);
    apply(next.countdown, c.countdown);
    applyError(next.phoneError, c.phoneError, c.clearPhoneError);
    applyError(next.codeError, c.codeError, c.clearCodeError);
    applyError(next.newPasswordError, c.newPasswordError, c.clearNewPasswordError);
    applyError(next.confirmPasswordError, c.confirmPasswordError, c.clearConfirmPasswordError);
    return next;
}

ForgotPasswordNotifier::ForgotPasswordNotifier(AccountFormDeps deps, QObject* parent)
    : Notifier<ForgotPasswordState>(ForgotPasswordState{}, parent),
      deps_(deps),
      api_(deps.client),
      countdown_(this, [this](int seconds) { update({.countdown = seconds}); }) {}

// Changes build on the state as it is at the call, so successive updates add up instead of
// overwriting each other.
void ForgotPasswordNotifier::update(const ForgotPasswordStateChanges& changes) {
    setState(state().copyWith(changes));
}

// The text is stored before the check starts, because checkPhoneExists compares it with the number
// it asked about. Resetting phoneExists drops the verdict on the previous number.
void ForgotPasswordNotifier::onPhoneChanged(const QString& phone) {
    typedPhone_ = phone;
    update({.phoneExists = true, .clearPhoneError = true});
    if (phone.size() == 11) checkPhoneExists(phone);
}

QCoro::Task<bool> ForgotPasswordNotifier::sendCode(QString phone) {
    return accountform::sendSmsCode(this, api_, countdown_, std::move(phone), registrationError(state()));
}

bool ForgotPasswordNotifier::validatePhone(const QString& phone) {
    return accountform::validatePhone(*this, phone, registrationError(state()));
}

bool ForgotPasswordNotifier::validateCode(const QString& code) { return accountform::validateSmsCode(*this, code); }

bool ForgotPasswordNotifier::validateNewPassword(const QString& password) {
    // The two lookaheads ask for a letter and a digit anywhere, in either order: "abcd1234"
    // passes, "abcdefgh" does not. Length is tested separately.
    static const QRegularExpression letterAndDigit(QStringLiteral("^(?=.*[a-zA-Z])(?=.*[0-9])"));
    update({.clearNewPasswordError = true});
    std::optional<QString> error;
    if (password.isEmpty()) {
        error = QStringLiteral("请输入新密码");
    } else if (password.size() <= 7) {
        // Together with the next test this accepts 8 to 32 characters, both ends included.
        error = QStringLiteral("密码至少8位");
    } else if (password.size() >= 33) {
        error = QStringLiteral("密码最多32位");
    } else if (!letterAndDigit.match(password).hasMatch()) {
        error = QStringLiteral("需包含字母和数字");
    }
    if (!error) return true;
    update({.newPasswordError = error});
    return false;
}

bool ForgotPasswordNotifier::validateConfirmPassword(const QString& confirmation, const QString& password) {
    update({.clearConfirmPasswordError = true});
    std::optional<QString> error;
    if (confirmation.isEmpty()) {
        error = QStringLiteral("请确认新密码");
    } else if (confirmation != password) {
        error = QStringLiteral("两次密码不一致");
    }
    if (!error) return true;
    update({.confirmPasswordError = error});
    return false;
}

QCoro::Task<bool> ForgotPasswordNotifier::submitReset(QString phone, QString code, QString newPassword) {
    // The chain stops at the first check that fails, so later fields are not checked until the
    // earlier ones pass.
    if (!validatePhone(phone) || !validateCode(code) || !validateNewPassword(newPassword)) co_return false;

    update({.isLoading = true});
    const CallGuard guard(this);
    std::optional<QString> failure;
    const ApiOutcome<PublicKeyResp> key = co_await api_.publicKey();
    if (!guard) co_return false;
    if (!key.ok()) {
        failure = ErrorUtil::extractMessage(*key.error);
    } else {
        // Only the encrypted value is passed to resetPassword, and a failed encryption ends the
        // attempt before that request.
        const EncryptResult encrypted = EncryptUtil::encryptByRsa(newPassword, key.value->publicKey.value_or(QString()));
        if (!encrypted.ok) {
            failure = ErrorUtil::extractMessage(encrypted.error);
        } else {
            const ApiOutcome<bool> reset = co_await api_.resetPassword(phone, code, encrypted.value);
            if (!guard) co_return false;
            if (!reset.ok()) failure = ErrorUtil::extractMessage(*reset.error);
        }
    }
    // All three steps leave their error in `failure`, so loading ends and the message is placed in
    // one spot.
    if (!failure) {
        update({.isLoading = false});
        co_return true;
    }

    Log::e(QStringLiteral("重置密码异常: ") + *failure);
    ForgotPasswordStateChanges failed{.isLoading = false};
    // The order matters: a message that isCodeMessage accepts goes under the code field even if it
    // also mentions the password. Whatever matches neither test lands under the phone field.
    if (AccountFormRules::isCodeMessage(*failure)) {
        failed.codeError = failure;
    } else if (failure->contains(QStringLiteral("密码"))) {
        failed.newPasswordError = failure;
    } else {
        failed.phoneError = failure;
    }
    update(failed);
    co_return false;
}

QCoro::Task<> ForgotPasswordNotifier::checkPhoneExists(QString phone) {
    if (!AccountFormRules::isValidPhone(phone)) co_return;
    const CallGuard guard(this);
    const ApiOutcome<bool> answer = co_await api_.checkUserExists(phone);
    if (!guard) co_return;
    // A failed check is only logged and phoneExists keeps its value, so a network error does not
    // mark the number as unregistered.
    if (!answer.ok()) {
        Log::w(QStringLiteral("检查手机号异常: ") + ErrorUtil::extractMessage(*answer.error));
        co_return;
    }
    const bool exists = answer.value.value_or(false);
    Log::d(QStringLiteral("手机号是否已注册: ") + (exists ? QStringLiteral("true") : QStringLiteral("false")));
    // The field moved on while the check ran: this answer no longer applies.
    if (typedPhone_ != phone) co_return;
    if (exists) {
        update({.phoneExists = true, .clearPhoneError = true});
    } else {
        update({.phoneExists = false, .phoneError = kPhoneNotRegistered});
    }
}

void ForgotPasswordNotifier::syncCountdown() { countdown_.sync(); }

}  // namespace velora
