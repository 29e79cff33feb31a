#pragma once

#include "core/network/error_util.h"
#include "features/profile/data/api/user_api.h"
#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/providers/sms_countdown.h"
#include "platform/async/liveness.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Steps the registration and password-reset forms share. `Form` is the form's
// holder (a Notifier); its state names its changes type `Changes`, which has
// the phone and code messages with their clear flags and isSendingCode.
// `registrationError` is the form's own word on the number's registration
// (one form wants it registered, the other wants it new): the phone field's
// message when the number does not suit the form, none when it does.
namespace velora::accountform {

template <typename Form>
using ChangesOf = typename Form::StateType::Changes;

template <typename Form>
void change(Form& form, const ChangesOf<Form>& changes) {
    form.setState(form.state().copyWith(changes));
}

// Clears the phone message, then shows the first fault: empty, format, then
// registration. True when there is none.
template <typename Form>
bool validatePhone(Form& form, const QString& phone, const std::optional<QString>& registrationError) {
    change(form, {.clearPhoneError = true});
    std::optional<QString> error;
    if (phone.isEmpty()) {
        error = QStringLiteral("请输入手机号");
    } else if (!AccountFormRules::isValidPhone(phone)) {
        error = QStringLiteral("请输入正确的手机号格式");
    } else {
        error = registrationError;
    }
    if (!error) return true;
    change(form, {.phoneError = error});
    return false;
}

// Clears the code message, then shows the first fault: empty, then length.
// True when there is none.
template <typename Form>
bool validateSmsCode(Form& form, const QString& code) {
    change(form, {.clearCodeError = true});
    std::optional<QString> error;
    if (code.isEmpty()) {
        error = QStringLiteral("请输入验证码");
    } else if (!AccountFormRules::hasCodeLength(code)) {
        error = QStringLiteral("请输入6位验证码");
    }
    if (!error) return true;
    change(form, {.codeError = error});
    return false;
}

// Asks the server for an SMS code to `phone` unless the number's format or
// registration stops it (the message then shows under the phone). While the
// request runs the form is sending and the code message is gone; success
// starts `countdown`, a refusal shows the server's message under the code.
// `api` and `countdown` belong to `form`.
template <typename Form>
QCoro::Task<bool> sendSmsCode(Form* form, UserApi& api, SmsCountdown& countdown, QString phone,
                              std::optional<QString> registrationError) {
    if (!AccountFormRules::isValidPhone(phone)) {
        change(*form, {.phoneError = QStringLiteral("请输入正确的手机号格式")});
        co_return false;
    }
    if (registrationError) {
        change(*form, {.phoneError = registrationError});
        co_return false;
    }
    change(*form, {.isSendingCode = true, .clearCodeError = true});
    const CallGuard guard(form);
    const ApiOutcome<bool> sent = co_await api.sendSmsCaptcha(phone);
    if (!guard) co_return false;
    if (!sent.ok()) {
        change(*form, {.isSendingCode = false, .codeError = ErrorUtil::extractMessage(*sent.error)});
        co_return false;
    }
    countdown.start();
    change(*form, {.isSendingCode = false});
    co_return true;
}

}  // namespace velora::accountform
