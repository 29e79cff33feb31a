/*
 * Builds the password-reset form and keeps it in step with ForgotPasswordNotifier. Edits and
 * clicks go to the notifier or change a flag of the page, and render() then copies the notifier's
 * state and those flags to the widgets. handleSubmit() compares the two passwords, awaits the
 * reset and, on success, shows a toast and leaves for the sign-in page. Which passwords are
 * unmasked and how large the text is are known to the page alone, so the code that changes them
 * calls render() itself.
 */
#include "features/auth/presentation/pages/desktop_forgot_password_page.h"

#include "features/auth/presentation/pages/auth_page_util.h"
#include "features/auth/presentation/widgets/auth_icons.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/auth_top_strip.h"
#include "features/auth/presentation/widgets/password_eye_button.h"
#include "features/auth/presentation/widgets/pointer_shield.h"
#include "features/auth/presentation/widgets/send_code_button.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// The gap between the success toast and the move to /login in handleSubmit().
constexpr auto kLeaveDelay = std::chrono::milliseconds(1000);
constexpr int kMaxPasswordLength = 32;

// A masked field of at most 32 characters with `trailing` at its end.
AuthTextField* maskedField(const QString& objectName, const QString& caption, const QString& hint,
                           QWidget* trailing, QWidget* parent) {
    AuthTextField::Params password;
    password.objectName = objectName;
    password.caption = caption;
    password.hint = hint;
    password.maxLength = kMaxPasswordLength;
    // Only the starting state: each render() sets the masking again from the eye flags.
    password.masked = true;
    password.trailing = trailing;
    return new AuthTextField(password, parent);
}
}  // namespace

// Compares the texts exactly, without trimming: "abc123" twice gives true, "abc123" and "abc123 "
// give false. Two empty fields would be equal too, hence the first test. An error that holds an
// empty string counts as no error.
bool DesktopForgotPasswordPage::showsMatchTick(const QString& password, const QString& newPassword,
                                               const std::optional<QString>& newPasswordError) {
    return !password.isEmpty() && password == newPassword && (!newPasswordError || newPasswordError->isEmpty());
}

// Creates the widgets first and only then connects signals, watches the provider and renders,
// because render() uses the widget pointers without null checks.
DesktopForgotPasswordPage::DesktopForgotPasswordPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("desktopForgotPasswordPage"));
    auto* strip = new AuthTopStrip([this] { AuthPageUtil::go(this, QStringLiteral("/login")); }, this);
    QVBoxLayout* column = AuthPageUtil::buildFrame(this, strip);
    heading_ = AuthPageUtil::heading(QStringLiteral("重置密码"), this);
    column->addSpacing(4);
    column->addWidget(heading_);
    column->addSpacing(24);

    formBox_ = new QWidget(this);
    formBox_->setObjectName(QStringLiteral("forgotPasswordForm"));
    auto* form = new QVBoxLayout(formBox_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);

    phone_ = AuthPageUtil::phoneField(formBox_);
    form->addWidget(phone_);

    sendCode_ = new SendCodeButton(this);
    code_ = AuthPageUtil::smsCodeField(sendCode_, formBox_);
    form->addWidget(code_);

    passwordEye_ = new PasswordEyeButton(this);
    password_ = maskedField(QStringLiteral("passwordField"), QStringLiteral("密码"), QStringLiteral("请输入密码"),
                            passwordEye_, formBox_);
    form->addWidget(password_);

    // The tick and the eye share the new-password field's end.
    auto* trailing = new QWidget(this);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    tick_ = new QLabel(trailing);
    tick_->setObjectName(QStringLiteral("passwordMatchTick"));
    // Has no picture yet; render() draws one when the passwords first match.
    tick_->setVisible(false);
    newPasswordEye_ = new PasswordEyeButton(trailing);
    trailingRow->addWidget(tick_);
    trailingRow->addWidget(newPasswordEye_);
    newPassword_ = maskedField(QStringLiteral("newPasswordField"), QStringLiteral("新密码"),
                               QStringLiteral("请输入新密码"), trailing, formBox_);
    form->addWidget(newPassword_);
    form->addSpacing(14);

    submit_ = new AuthPrimaryButton(QStringLiteral("确  认"), true, formBox_);
    submit_->setObjectName(QStringLiteral("confirmButton"));
    form->addWidget(submit_);
    shield_ = new PointerShield(formBox_);

    column->addWidget(formBox_);
    column->addStretch(1);

    // The send button depends on the typed number, which render() reads from the field, so each
    // edit renders here whether or not the notifier's state changed.
    connect(phone_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (ForgotPasswordNotifier* f = notifier()) f->onPhoneChanged(text);
        render();
    });
    // Password texts reach the notifier only on submit. Until then an edit of either field can
    // change nothing but the tick, which depends on both.
    connect(password_->lineEdit(), &QLineEdit::textChanged, this, [this] { render(); });
    connect(newPassword_->lineEdit(), &QLineEdit::textChanged, this, [this] { render(); });
    connect(passwordEye_, &QToolButton::clicked, this, [this] {
        passwordShown_ = !passwordShown_;
        render();
    });
    connect(newPasswordEye_, &QToolButton::clicked, this, [this] {
        newPasswordShown_ = !newPasswordShown_;
        render();
    });
    connect(sendCode_, &QPushButton::clicked, this, [this] { sendCode(); });
    // handleSubmit() does not look at isLoading, so this test is what keeps a second click from
    // starting a second reset. The returned task is dropped on purpose: a QCoro task starts at
    // once and runs on without its handle.
    connect(submit_, &QPushButton::clicked, this, [this] {
        const ForgotPasswordNotifier* f = notifier();
        if (f && !f->state().isLoading) handleSubmit();
    });

    // The notifier is taken from the return value and again in the callback, so form_ follows if
    // the provider hands out another one.
    form_ = container.watch(forgotPasswordProvider, this, [this](ForgotPasswordNotifier* notifier) {
        form_ = notifier;
        render();
    });
    render();
}

void DesktopForgotPasswordPage::syncCountdown() {
    if (ForgotPasswordNotifier* f = notifier()) f->syncCountdown();
}

// Ignores zero, negative and unchanged scales. The closing render() is needed for the tick, whose
// size is worked out there.
void DesktopForgotPasswordPage::setTextScale(double scale) {
    if (scale <= 0 || scale == scale_) return;
    scale_ = scale;
    heading_->setFont(AuthStyle::font(24, QFont::DemiBold, scale));
    for (AuthTextField* field : {phone_, code_, password_, newPassword_}) field->setScale(scale);
    sendCode_->setScale(scale);
    submit_->setScale(scale);
    render();
}

// Can be called at any time and as often as needed. Without a notifier it returns early and the
// widgets keep what they last showed.
void DesktopForgotPasswordPage::render() {
    const ForgotPasswordNotifier* f = notifier();
    if (!f) return;
    const ForgotPasswordState& s = f->state();
    phone_->setError(s.phoneError);
    code_->setError(s.codeError);
    // password_ acts as the repetition of newPassword_, so it gets the confirmation error.
    password_->setError(s.confirmPasswordError);
    newPassword_->setError(s.newPasswordError);
    password_->setMasked(!passwordShown_);
    passwordEye_->setPasswordShown(passwordShown_);
    newPassword_->setMasked(!newPasswordShown_);
    newPasswordEye_->setPasswordShown(newPasswordShown_);
    const bool tick = showsMatchTick(password_->text(), newPassword_->text(), s.newPasswordError);
    // The tick grows with the text but never shrinks below 18: a scale of 1.5 gives 27, a scale of
    // 0.8 still gives 18.
    const int tickSize = qRound(18 * std::max(1.0, scale_));
    // Draws the picture only when it is about to show at a size not drawn before. tickSize_ starts
    // at 0, so the first match always draws.
    if (tick && tickSize != tickSize_) {
        tickSize_ = tickSize;
        tick_->setPixmap(authIcon(AuthIcon::greenTick, tickSize, devicePixelRatioF(), AuthStyle::green()));
    }
    tick_->setVisible(tick);
    sendCode_->apply(s.isSendingCode, s.countdown, phone_->text());
    submit_->setBusy(s.isLoading);
    shield_->setActive(s.isLoading);
}

void DesktopForgotPasswordPage::mousePressEvent(QMouseEvent* event) {
    AuthPageUtil::clearFocus({phone_, code_, password_, newPassword_});
    QWidget::mousePressEvent(event);
}

void DesktopForgotPasswordPage::sendCode() {
    if (ForgotPasswordNotifier* f = notifier()) AuthPageUtil::toastWhenCodeSent(this, f->sendCode(phone_->text()));
}

QCoro::Task<> DesktopForgotPasswordPage::handleSubmit() {
    ForgotPasswordNotifier* f = notifier();
    if (!f) co_return;
    // The two password fields are compared before anything else is checked.
    if (!f->validateConfirmPassword(newPassword_->text(), password_->text())) co_return;
    // Made before the await and kept in the coroutine's own frame, so it can still be asked about
    // the page after the page is destroyed.
    const CallGuard guard(this);
    const bool reset = co_await f->submitReset(phone_->text(), code_->text(), newPassword_->text());
    // A false answer ends here with neither toast nor move. `f` is a plain pointer and must not be
    // used from here on, as the notifier may have gone during the await.
    if (!reset || !guard) co_return;
    ToastUtils::showCenterToast(this, QStringLiteral("密码重置成功"));
    Clock::instance().singleShot(kLeaveDelay, this, [this] { AuthPageUtil::go(this, QStringLiteral("/login")); });
}

}  // namespace velora
