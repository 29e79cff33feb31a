/*
 * Builds the registration form and keeps it in step with RegisterNotifier. Edits and clicks go to
 * the notifier, and render() copies its state back to the widgets. handleSubmit() only starts the
 * registration: its outcome comes back as registerResult, and render() compares that with the
 * result it saw last to notice a new success. It then shows a toast and moves to the conversation
 * page.
 */
#include "features/auth/presentation/pages/desktop_register_page.h"

#include "features/auth/presentation/pages/auth_page_util.h"
#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/auth_top_strip.h"
#include "features/auth/presentation/widgets/pointer_shield.h"
#include "features/auth/presentation/widgets/send_code_button.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// The gap between the success toast and the move to /conversation.
constexpr auto kLeaveDelay = std::chrono::milliseconds(500);
}

DesktopRegisterPage::DesktopRegisterPage(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopRegisterPage"));
    auto* strip = new AuthTopStrip([this] { AuthPageUtil::go(this, QStringLiteral("/welcome")); }, this);
    QVBoxLayout* column = AuthPageUtil::buildFrame(this, strip);
    column->addSpacing(4);
    column->addWidget(AuthPageUtil::heading(QStringLiteral("创建账号"), this));
    column->addSpacing(24);

    formBox_ = new QWidget(this);
    formBox_->setObjectName(QStringLiteral("registerForm"));
    auto* form = new QVBoxLayout(formBox_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    phone_ = AuthPageUtil::phoneField(formBox_);
    form->addWidget(phone_);
    form->addSpacing(14);

    sendCode_ = new SendCodeButton(this);
    code_ = AuthPageUtil::smsCodeField(sendCode_, formBox_);
    form->addWidget(code_);
    form->addSpacing(14);

    AuthTextField::Params invite;
    invite.objectName = QStringLiteral("inviteCodeField");
    invite.caption = QStringLiteral("企业号");
    invite.hint = QStringLiteral("请输入企业号");
    invite.maxLength = 6;
    invite.clearButton = true;
    inviteCode_ = new AuthTextField(invite, formBox_);
    form->addWidget(inviteCode_);
    form->addSpacing(28);

    submit_ = new AuthPrimaryButton(QStringLiteral("注  册"), true, formBox_);
    submit_->setObjectName(QStringLiteral("registerButton"));
    form->addWidget(submit_);
    form->addSpacing(16);
    agreement_ = new AgreementRow(formBox_);
    form->addWidget(agreement_);
    shield_ = new PointerShield(formBox_);

    column->addWidget(formBox_);
    column->addStretch(1);

    // The send button depends on the number in the field, so each edit renders, whatever the
    // notifier does with it.
    connect(phone_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (RegisterNotifier* f = notifier()) f->onPhoneChanged(text);
        render();
    });
    connect(sendCode_, &QPushButton::clicked, this, [this] { sendCode(); });
    // Clicks during a running registration are dropped here, as handleSubmit() has no such test.
    connect(submit_, &QPushButton::clicked, this, [this] {
        const RegisterNotifier* f = notifier();
        if (f && !f->state().isLoading) handleSubmit();
    });
    connect(agreement_, &AgreementRow::tapped, this, [this] {
        if (RegisterNotifier* f = notifier()) f->toggleAgreement(!f->state().isAgreed);
    });

    form_ = container.watch(registerProvider, this, [this](RegisterNotifier* notifier) {
        form_ = notifier;
        render();
    });
    // Takes over the result the notifier already holds before the first render(). If an earlier
    // visit left a success there, it would otherwise look new and send the user away at once.
    shownResult_ = notifier() ? notifier()->state().registerResult : std::nullopt;
    render();
    // Every visit starts from an empty form (a countdown of an earlier visit ends).
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs from the event loop after the constructor, so the first render() may still show
            // the state of the earlier visit.
            if (RegisterNotifier* f = notifier()) f->resetState();
        },
        Qt::QueuedConnection);
}

void DesktopRegisterPage::syncCountdown() {
    if (RegisterNotifier* f = notifier()) f->syncCountdown();
}

// Besides filling the widgets this acts on a new success, so shownResult_ has to be kept right for
// repeated calls.
void DesktopRegisterPage::render() {
    const RegisterNotifier* f = notifier();
    if (!f) return;
    const RegisterState& s = f->state();
    phone_->setError(s.phoneError);
    code_->setError(s.codeError);
    inviteCode_->setError(s.inviteCodeError);
    sendCode_->apply(s.isSendingCode, s.countdown, phone_->text());
    submit_->setBusy(s.isLoading);
    shield_->setActive(s.isLoading);
    agreement_->setAgreed(s.isAgreed);

    // True only on the change to success. From no result to success it is true; when a later
    // render() finds success again, shownResult_ already holds it and the toast is not repeated.
    const bool succeeded = s.registerResult == RegisterResult::success && shownResult_ != RegisterResult::success;
    // Stored before the toast and the timer, so that a render() during either would not count the
    // same success twice.
    shownResult_ = s.registerResult;
    if (succeeded) {
        ToastUtils::showCenterToast(this, QStringLiteral("注册成功"));
        Clock::instance().singleShot(kLeaveDelay, this,
                                     [this] { AuthPageUtil::go(this, QStringLiteral("/conversation")); });
    }
}

void DesktopRegisterPage::mousePressEvent(QMouseEvent* event) {
    AuthPageUtil::clearFocus({phone_, code_, inviteCode_});
    QWidget::mousePressEvent(event);
}

void DesktopRegisterPage::sendCode() {
    if (RegisterNotifier* f = notifier()) AuthPageUtil::toastWhenCodeSent(this, f->sendCode(phone_->text()));
}

QCoro::Task<> DesktopRegisterPage::handleSubmit() {
    // A plain pointer is enough here: neither the notifier nor the page is touched after the
    // await, so no guard is needed. Code added after it would need one.
    RegisterNotifier* f = notifier();
    if (!f) co_return;
    // The outcome arrives as registerResult through render().
    co_await f->submitRegister(phone_->text(), code_->text(), inviteCode_->text());
}

}  // namespace velora
