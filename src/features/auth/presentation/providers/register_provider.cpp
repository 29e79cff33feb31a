/*
 * Keeps the registration form's state and runs its two server flows, the phone check and the
 * registration. Typing a phone number starts checkPhoneExists(), whose finding feeds
 * registrationError(), the message that sendCode() and validatePhone() pass to the shared form
 * steps. submitRegister() checks the fields, registers the account and hands its token to
 * AuthNotifier; registerResult becomes success only when that sign-in succeeds too. Both flows
 * test a CallGuard after each co_await before they touch the notifier again.
 */
#include "features/auth/presentation/providers/register_provider.h"

#include "core/network/error_util.h"
#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/providers/account_form_steps.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/state/copy_with.h"
#include "platform/async/liveness.h"
#include "platform/state/provider_container.h"
#include "platform/logging/log_util.h"

namespace velora {

namespace {

using copywith::apply;
using copywith::applyError;
using copywith::applyOptional;

const QString kPhoneRegistered = QStringLiteral("该手机号已注册");

// A new account needs a number nobody registered yet.
std::optional<QString> registrationError(const RegisterState& state) {
    // False also covers a number not checked yet or a check that failed. Such a number passes
    // here, and the server's answer to the registration decides.
    if (!state.phoneExists) return std::nullopt;
    return kPhoneRegistered;
}

// Where a failed registration's message belongs.
enum class RegisterField { code, inviteCode, phone };

// The code test comes first, so a text that fits both groups goes to the code field. A text that
// matches neither lands at the phone field, so its message is still shown.
RegisterField fieldForRegisterError(const QString& text) {
    if (AccountFormRules::isCodeMessage(text)) return RegisterField::code;
    if (text.contains(QStringLiteral("企业号")) || text.contains(QStringLiteral("enterprise"))) {
        return RegisterField::inviteCode;
    }
    return RegisterField::phone;
}

}  // namespace

RegisterState RegisterState::copyWith(const RegisterStateChanges& c) const {
    RegisterState next = *this;
    apply(next.isLoading, c.isLoading);
    apply(next.isSendingCode, c.isSendingCode);
    apply(next.phoneExists, c.phoneExists);
    apply(next.isAgreed, c.isAgreed);
    apply(next.countdown, c.countdown);
    applyOptional(next.registerResult, c.registerResult);
    applyError(next.phoneError, c.phoneError, c.clearPhoneError);
    applyError(next.codeError, c.codeError, c.clearCodeError);
    applyError(next.inviteCodeError, c.inviteCodeError, c.clearInviteCodeError);
    return next;
}

// The countdown writes its seconds into the state through update(). It is a member, so the
// captured `this` is valid for as long as the callback exists.
RegisterNotifier::RegisterNotifier(AccountFormDeps deps, QObject* parent)
    : Notifier<RegisterState>(RegisterState{}, parent),
      deps_(deps),
      api_(deps.client),
      countdown_(this, [this](int seconds) { update({.countdown = seconds}); }) {}

// Builds on the state as it is at the moment of the call, so changes made while a request was
// pending are kept.
void RegisterNotifier::update(const RegisterStateChanges& changes) { setState(state().copyWith(changes)); }

void RegisterNotifier::resetState() {
    // The timer goes first; a later tick would write the old countdown into the fresh state.
    countdown_.reset();
    setState(RegisterState{});
}

void RegisterNotifier::onPhoneChanged(const QString& phone) {
    typedPhone_ = phone;
    // The earlier finding belonged to the previous text, so it is dropped before a new check
    // starts.
    update({.phoneExists = false, .clearPhoneError = true});
    // The task is not awaited and runs on by itself, which is why checkPhoneExists takes its
    // argument by value.
    if (phone.size() == 11) checkPhoneExists(phone);
}

void RegisterNotifier::toggleAgreement(bool value) { update({.isAgreed = value}); }

QCoro::Task<bool> RegisterNotifier::sendCode(QString phone) {
    if (!state().isAgreed) {
        // The agreement has no error field of its own; its message uses the code field.
        update({.codeError = QStringLiteral("请先勾选用户协议")});
        co_return false;
    }
    const bool sent = co_await accountform::sendSmsCode(this, api_, countdown_, phone, registrationError(state()));
    co_return sent;
}

bool RegisterNotifier::validatePhone(const QString& phone) {
    return accountform::validatePhone(*this, phone, registrationError(state()));
}

bool RegisterNotifier::validateCode(const QString& code) { return accountform::validateSmsCode(*this, code); }

bool RegisterNotifier::validateInviteCode(const QString& code) {
    update({.clearInviteCodeError = true});
    std::optional<QString> error;
    if (code.isEmpty()) {
        error = QStringLiteral("请输入企业号");
    } else if (!AccountFormRules::hasCodeLength(code)) {
        // The message names six places while the rule sits in hasCodeLength(), so the two must
        // change together.
        error = QStringLiteral("企业号为6位");
    }
    if (!error) return true;
    update({.inviteCodeError = error});
    return false;
}

QCoro::Task<> RegisterNotifier::submitRegister(QString phone, QString code, QString enterpriseCode) {
    if (!state().isAgreed) {
        update({.codeError = QStringLiteral("请先勾选用户协议")});
        co_return;
    }
    // The checks below stop at the first failure. Without this, a field that is not reached would
    // keep its old error.
    update({.clearPhoneError = true, .clearCodeError = true, .clearInviteCodeError = true});
    if (!validatePhone(phone) || !validateCode(code) || !validateInviteCode(enterpriseCode)) co_return;

    // From here on, each exit with a live notifier sets isLoading back to false.
    update({.isLoading = true});
    Log::i(QStringLiteral("注册: 手机号 %1, 企业号 %2").arg(UserApi::maskedPhone(phone), enterpriseCode));
    const CallGuard guard(this);
    const ApiOutcome<CustomerRegisterResp> answer = co_await api_.registerAccount(phone, code, enterpriseCode);
    if (!guard) co_return;
    if (!answer.ok()) {
        const QString text = ErrorUtil::extractMessage(*answer.error);
        // The end of loading, the failure and its message are gathered in one change, so they are
        // published together.
        RegisterStateChanges failed{.isLoading = false, .registerResult = RegisterResult::failed};
        switch (fieldForRegisterError(text)) {
        case RegisterField::code: failed.codeError = text; break;
        case RegisterField::inviteCode: failed.inviteCodeError = text; break;
        case RegisterField::phone: failed.phoneError = text; break;
        }
        update(failed);
        co_return;
    }

    // By now the account is registered. With neither a given nor a root container the sign-in
    // cannot run, and the message says just that.
    ProviderContainer* container = deps_.container ? deps_.container : ProviderContainer::root();
    if (!container) {
        update({.isLoading = false,
                .registerResult = RegisterResult::failed,
                .phoneError = QStringLiteral("注册成功，但初始化失败")});
        co_return;
    }
    const CustomerRegisterResp& account = *answer.value;
    // An absent id becomes an empty string; an id of 42 becomes "42".
    const QString accountId = account.accountId ? QString::number(*account.accountId) : QString();
    AuthNotifier* auth = container->read(authProvider);
    const SignInResult result =
        co_await auth->registerWithToken(accountId, account.enterpriseAvailable, account.enterpriseBound, account.token);
    if (!guard) co_return;
    if (result.succeeded()) {
        update({.isLoading = false, .registerResult = RegisterResult::success});
        co_return;
    }
    // A failure here concerns the sign-in, not the registration, which is already done. The
    // invite-code message wins over the error, and the error over the plain message; an empty
    // plain message is replaced by a fixed text.
    QString message;
    if (result.inviteCode) {
        message = result.inviteCode->message;
    } else if (result.error) {
        message = ErrorUtil::extractMessage(*result.error);
    } else {
        message = result.message.isEmpty() ? QStringLiteral("注册成功，但初始化失败") : result.message;
    }
    update({.isLoading = false, .registerResult = RegisterResult::failed, .phoneError = message});
}

QCoro::Task<> RegisterNotifier::checkPhoneExists(QString phone) {
    // onPhoneChanged() looks at the length only, so 11 characters that form no valid phone number
    // stop here.
    if (!AccountFormRules::isValidPhone(phone)) co_return;
    const CallGuard guard(this);
    const ApiOutcome<AccountCheckResp> answer = co_await api_.checkAccount(phone);
    if (!guard) co_return;
    if (!answer.ok()) {
        // A failed check is only logged. It leaves phoneExists as it was, so it does not block the
        // registration by itself.
        Log::w(QStringLiteral("检查手机号异常: ") + ErrorUtil::extractMessage(*answer.error));
        co_return;
    }
    // The field moved on while the check ran: this answer no longer applies.
    if (typedPhone_ != phone) co_return;
    if (answer.value->appAccountExists) {
        update({.phoneExists = true, .phoneError = kPhoneRegistered});
    } else {
        update({.phoneExists = false, .clearPhoneError = true});
    }
}

void RegisterNotifier::syncCountdown() { countdown_.sync(); }

}  // namespace velora
