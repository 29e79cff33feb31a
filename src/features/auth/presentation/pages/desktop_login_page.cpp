/*
 * Builds the sign-in form, mirrors LoginNotifier's state in it and runs the sign-in. Edits and
 * clicks go to the notifier, render() copies its state back to the widgets, and applyMode()
 * switches between the password and the SMS layout. login() asks for the agreement, validates the
 * texts and awaits AuthNotifier; the answer then leads to success, to binding an invite code or to
 * an error message. The page, the notifier and the container may each go away during an await, so
 * login() holds a guard or weak pointer for each and tests it before use.
 */
#include "features/auth/presentation/pages/desktop_login_page.h"

#include "core/network/error_util.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/pages/auth_page_util.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/auth/presentation/widgets/agreement_confirm_dialog.h"
#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/auth_top_strip.h"
#include "features/auth/presentation/widgets/invite_code_rebind_dialog.h"
#include "features/auth/presentation/widgets/password_eye_button.h"
#include "features/auth/presentation/widgets/send_code_button.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "platform/logging/log_util.h"
#include "shared/utils/toast_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace velora {

namespace {
// The gap between the success toast and hiding the window.
constexpr auto kHideDelay = std::chrono::milliseconds(200);
}

DesktopLoginPage::DesktopLoginPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(&container) {
    setObjectName(QStringLiteral("desktopLoginPage"));
    auto* strip = new AuthTopStrip([this] { AuthPageUtil::go(this, QStringLiteral("/welcome")); }, this);
    QVBoxLayout* column = AuthPageUtil::buildFrame(this, strip);

    column->addSpacing(8);
    column->addWidget(AuthPageUtil::heading(QStringLiteral("Hi，欢迎来到Velora"), this));
    column->addSpacing(8);
    column->addWidget(AuthPageUtil::subheading(QStringLiteral("登录Velora继续聊天"), this));
    column->addSpacing(32);

    AuthTextField::Params accountParams;
    accountParams.objectName = QStringLiteral("accountField");
    accountParams.hint = QStringLiteral("Velora号 / 手机号");
    accountParams.leadingIcon = AuthIcon::person;
    accountParams.clearButton = true;
    account_ = new AuthTextField(accountParams, this);
    column->addWidget(account_);
    column->addSpacing(14);

    eye_ = new PasswordEyeButton(this);
    AuthTextField::Params passwordParams;
    passwordParams.objectName = QStringLiteral("passwordField");
    passwordParams.hint = QStringLiteral("请输入密码");
    passwordParams.leadingIcon = AuthIcon::lock;
    passwordParams.masked = true;
    passwordParams.trailing = eye_;
    password_ = new AuthTextField(passwordParams, this);
    column->addWidget(password_);

    // The code field and the password field both stand in the column; applyMode() shows one of
    // them at a time.
    sendCode_ = new SendCodeButton(this);
    AuthTextField::Params codeParams;
    codeParams.objectName = QStringLiteral("codeField");
    codeParams.hint = QStringLiteral("请输入验证码");
    codeParams.leadingIcon = AuthIcon::lock;
    codeParams.maxLength = 6;
    codeParams.digitsOnly = true;
    codeParams.trailing = sendCode_;
    code_ = new AuthTextField(codeParams, this);
    column->addWidget(code_);
    column->addSpacing(28);

    login_ = new AuthPrimaryButton(QStringLiteral("登  录"), false, this);
    login_->setObjectName(QStringLiteral("loginButton"));
    column->addWidget(login_);
    column->addSpacing(12);
    register_ = AuthPageUtil::outlinedButton(QStringLiteral("注  册"), this);
    register_->setObjectName(QStringLiteral("loginRegisterButton"));
    column->addWidget(register_);
    column->addSpacing(10);

    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    // Starts without a text, which applyMode() fills in during the first render().
    modeLink_ = AuthPageUtil::textButton(QString(), this);
    modeLink_->setObjectName(QStringLiteral("loginModeLink"));
    forgot_ = AuthPageUtil::textButton(QStringLiteral("忘记密码"), this);
    forgot_->setObjectName(QStringLiteral("forgotPasswordLink"));
    // Recolours the link by swapping the blue inside its style sheet. The replacement matches
    // text, so it has no effect if textButton() stops writing the colour as AuthStyle::css() does.
    forgot_->setStyleSheet(forgot_->styleSheet().replace(AuthStyle::css(AuthStyle::blue()),
                                                         AuthStyle::css(AuthStyle::secondaryText())));
    links->addWidget(modeLink_);
    links->addStretch(1);
    links->addWidget(forgot_);
    column->addLayout(links);
    column->addStretch(1);

    agreement_ = new AgreementRow(this);
    column->addWidget(agreement_);

    // Renders directly because the send button depends on the account text, which render() reads
    // from the field and not from the notifier's state.
    connect(account_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (LoginNotifier* f = form()) f->onAccountChanged(text);
        render();
    });
    connect(eye_, &QToolButton::clicked, this, [this] {
        if (LoginNotifier* f = form()) f->togglePasswordVisibility();
    });
    connect(sendCode_, &QPushButton::clicked, this, [this] { sendCode(); });
    // login() does not test isLoggingIn itself, so a second click during a running sign-in has to
    // be stopped here.
    connect(login_, &QPushButton::clicked, this, [this] {
        const LoginNotifier* f = form();
        if (f && !f->state().isLoggingIn) login();
    });
    connect(register_, &QPushButton::clicked, this, [this] { AuthPageUtil::push(this, QStringLiteral("/register")); });
    connect(forgot_, &QPushButton::clicked, this,
            [this] { AuthPageUtil::push(this, QStringLiteral("/forgot-password")); });
    connect(modeLink_, &QPushButton::clicked, this, [this] {
        if (LoginNotifier* f = form())
            f->switchLoginType(f->state().loginType == LoginType::password ? LoginType::sms : LoginType::password);
    });
    connect(agreement_, &AgreementRow::tapped, this, [this] {
        if (LoginNotifier* f = form()) f->toggleAgreement(!f->state().isAgreed);
    });

    form_ = container.watch(loginProvider, this, [this](LoginNotifier* notifier) {
        form_ = notifier;
        render();
    });
    render();
    // Every visit starts in password mode with no errors shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Being queued on the page, this runs from the event loop after the constructor has
            // returned, and Qt drops it if the page is destroyed first.
            if (LoginNotifier* f = form()) f->switchLoginType(LoginType::password);
        },
        Qt::QueuedConnection);
}

// Null once the notifier is destroyed, since form_ is a QPointer; callers have to test it.
LoginNotifier* DesktopLoginPage::form() const { return form_.data(); }

void DesktopLoginPage::syncCountdown() {
    if (LoginNotifier* f = form()) f->syncCountdown();
}

// Does its work only when the mode differs from the one on show. render() calls it on each account
// edit, and without the early return each of those would replace the validator. shownMode_ starts
// empty, so the first call always goes through.
void DesktopLoginPage::applyMode(LoginType type) {
    if (shownMode_ == type) return;
    shownMode_ = type;
    const bool password = type == LoginType::password;
    QLineEdit* edit = account_->lineEdit();
    edit->setPlaceholderText(password ? QStringLiteral("Velora号 / 手机号") : QStringLiteral("手机号"));
    // Digits only, at most 11, for what is typed from now on; the text itself
    // is kept across a switch.
    delete edit->validator();
    // Password mode sets no validator, so the deletion above is what lifts the limit there. In SMS
    // mode an eleventh digit is accepted, a twelfth digit or a letter is refused.
    if (!password)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,11}")), edit));
    password_->setVisible(password);
    code_->setVisible(!password);
    forgot_->setVisible(password);
    // The link names the mode a click leads to, not the current one.
    modeLink_->setText(password ? QStringLiteral("验证码登录") : QStringLiteral("密码登录"));
}

void DesktopLoginPage::render() {
    const LoginNotifier* f = form();
    if (!f) return;
    const LoginState& s = f->state();
    applyMode(s.loginType);
    password_->setMasked(!s.showPassword);
    eye_->setPasswordShown(s.showPassword);
    account_->setError(s.accountError);
    password_->setError(s.passwordError);
    code_->setError(s.codeError);
    sendCode_->apply(s.isSendingCode, s.countdown, account_->text());
    login_->setBusy(s.isLoggingIn);
    agreement_->setAgreed(s.isAgreed);
}

void DesktopLoginPage::clearFieldFocus() { AuthPageUtil::clearFocus({account_, password_, code_}); }

void DesktopLoginPage::mousePressEvent(QMouseEvent* event) {
    clearFieldFocus();
    QWidget::mousePressEvent(event);
}

// In SMS mode the account field holds the phone number, so its text is where the code goes.
void DesktopLoginPage::sendCode() {
    if (LoginNotifier* f = form()) AuthPageUtil::toastWhenCodeSent(this, f->sendCode(account_->text()));
}

QCoro::Task<> DesktopLoginPage::login() {
    clearFieldFocus();
    // The guard and both weak pointers are set up before the first await, while the page is known
    // to exist.
    const CallGuard guard(this);
    QPointer<LoginNotifier> f = form();
    QPointer<ProviderContainer> container = container_;
    if (!f || !container) co_return;
    // A copy, so the agreement and the sign-in mode stay as they were at the press, even if the
    // notifier's state changes during an await. The failure branch at the end relies on that to
    // pick the field that shows the message.
    const LoginState state = f->state();

    if (!state.isAgreed) {
        // Agreeing only ticks the box; the user presses the button again.
        const bool agreed = co_await AgreementConfirmDialog::show(this);
        // Only the notifier is needed after the dialog, so `f` is tested and the page is not.
        if (agreed && f) f->toggleAgreement(true);
        co_return;
    }

    // Read once, before the request, so that edits made while it runs affect neither the request
    // nor the account the attempts are counted under.
    const QString account = account_->text();
    const QString code = code_->text();
    const QString password = password_->text();
    if (!f->validateInputs(account, code, password)) co_return;
    // Turns the button busy and makes further clicks do nothing. Each branch after the request has
    // to switch it off again, or the page could not sign in any more.
    f->setLoggingIn(true);

    AuthNotifier* auth = container->read(authProvider);
    SignInResult result;
    // The account is trimmed for the request, so " alice " is sent as "alice"; the code is trimmed
    // too, but the password goes out exactly as typed.
    if (state.loginType == LoginType::password) {
        SignInResult answer = co_await auth->loginWithPassword(account.trimmed(), password);
        result = std::move(answer);
    } else {
        SignInResult answer = co_await auth->loginByCaptcha(account.trimmed(), code.trimmed());
        result = std::move(answer);
    }

    if (result.succeeded()) {
        // Attempts are counted under the account as typed.
        UserStorage::instance().clearPasswordAttempts(account);
        // The attempts are cleared even when the page has gone; only the toast and the move need
        // it.
        if (guard) {
            ToastUtils::showCenterToast(this, QStringLiteral("登录成功"));
            Clock::instance().singleShot(kHideDelay, this, [this] {
                AuthPageUtil::hideWindow(this);
                AuthPageUtil::go(this, QStringLiteral("/conversation"));
            });
        }
        if (f) f->setLoggingIn(false);
        co_return;
    }

    // A result that carries an invite code is handled before the general failure: the user can
    // bind the code and go on, so no field gets an error. The busy state ends before the dialog
    // opens.
    if (result.inviteCode) {
        Log::e(QStringLiteral("登录企业号异常: ") + result.inviteCode->message);
        if (f) f->setLoggingIn(false);
        // The dialog needs both the page and the container, and either may have gone during the
        // request.
        if (!guard || !container) co_return;
        const bool bound = co_await InviteCodeRebindDialog::show(this, *container, *result.inviteCode);
        if (f) f->setLoggingIn(false);
        if (bound && guard) {
            ToastUtils::showCenterToast(this, QStringLiteral("企业号绑定成功，正在登录"));
            // Starts over from the top and reads the state and the fields afresh, so agreement and
            // validation apply again. This second run may end in any of the branches, this one
            // included.
            co_await login();
        }
        co_return;
    }

    // The error is preferred, and the result's message serves only when there is none.
    const QString message = ErrorUtil::extractMessage(result.error.value_or(result.message));
    Log::e(QStringLiteral("登录失败: ") + message);
    if (f) {
        // A password failure is passed on with the untrimmed account, the same text whose attempts
        // are cleared on success. An SMS failure goes to the code field.
        if (state.loginType == LoginType::password)
            f->handlePasswordLoginFailure(account, message);
        else
            f->setCodeError(message);
        f->setLoggingIn(false);
    }
}

}  // namespace velora
