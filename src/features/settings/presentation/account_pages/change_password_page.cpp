/*
 * Shows the password form and runs its submit through changePasswordProvider. Eye buttons and
 * validation go to the notifier, the watch calls redraw, and redraw copies the notifier's state to
 * the widgets, while the typed text is read from the inputs. handleSubmit validates, waits for the
 * outcome, then shows a toast and, on success, schedules the closing of the window. One form
 * serves accounts with and without a password, told apart by the state's hasPassword.
 */
#include "features/settings/presentation/account_pages/change_password_page.h"

#include "features/auth/presentation/widgets/password_eye_button.h"
#include "features/settings/presentation/account_pages/change_password_provider.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kMaxPassword = 32;

// A password input with its trailing views (`extra` before the eye).
DesktopCenteredInput* passwordInput(const QString& hint, PasswordEyeButton* eye, QWidget* extra, QWidget* parent) {
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (extra) row->addWidget(extra);
    row->addWidget(eye);
    DesktopCenteredInput::Params params;
    params.hintText = hint;
    params.height = 39;
    params.fontSize = 14;
    params.obscureText = true;
    params.maxLength = kMaxPassword;
    params.trailing = trailing;
    auto* input = new DesktopCenteredInput(params, parent);
    input->lineEdit()->setEchoMode(QLineEdit::Password);
    return input;
}

void showError(QLabel* label, const std::optional<QString>& error) {
    label->setText(error.value_or(QString()));
    // A hidden line takes no space in the layout, so the fields move closer when there is no
    // error.
    label->setVisible(error.has_value());
}
}  // namespace

ChangePasswordPage::ChangePasswordPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("changePasswordPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new AccountPaneCard(this);
    card_->setMinimumHeight(406);
    outer->addWidget(card_, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();

    oldEye_ = new PasswordEyeButton;
    newEye_ = new PasswordEyeButton;
    confirmEye_ = new PasswordEyeButton;
    check_ = new QLabel(QStringLiteral("✓"));
    check_->setObjectName(QStringLiteral("confirmCheck"));
    check_->setStyleSheet(QStringLiteral("color:#00B42A;font-size:14px;font-weight:bold;"));
    check_->hide();

    QVBoxLayout* body = card_->body();
    old_ = passwordInput(QStringLiteral("请输入原密码"), oldEye_, nullptr, card_);
    new_ = passwordInput(QStringLiteral("请输入8-32位密码，含字母和数字"), newEye_, nullptr, card_);
    confirm_ = passwordInput(QStringLiteral("再次输入新密码"), confirmEye_, check_, card_);
    oldError_ = accountErrorLine(card_);
    newError_ = accountErrorLine(card_);
    confirmError_ = accountErrorLine(card_);
    const std::pair<QString, std::pair<DesktopCenteredInput*, QLabel*>> fields[] = {
        {QStringLiteral("原密码"), {old_, oldError_}},
        {QStringLiteral("新密码"), {new_, newError_}},
        {QStringLiteral("确认新密码"), {confirm_, confirmError_}},
    };
    bool first = true;
    for (const auto& [title, parts] : fields) {
        // The gap goes between the groups of title, input and error line, not above the first.
        if (!first) body->addSpacing(12);
        first = false;
        body->addWidget(accountFieldLabel(title, card_));
        body->addWidget(parts.first);
        body->addWidget(parts.second);
    }
    submit_ = new AccountSubmitButton(card_);
    card_->addFooter(submit_);

    // Without a container the form is built but stays inert: redraw, the timer and handleSubmit
    // each check notifier_ before using it.
    if (container) {
        notifier_ = container->watch(changePasswordProvider, this, [this](ChangePasswordNotifier*) { redraw(); });
        connect(oldEye_, &QAbstractButton::clicked, this, [this] { notifier_->toggleOldPasswordVisibility(); });
        connect(newEye_, &QAbstractButton::clicked, this, [this] { notifier_->togglePasswordVisibility(); });
        connect(confirmEye_, &QAbstractButton::clicked, this,
                [this] { notifier_->toggleConfirmPasswordVisibility(); });
    }
    // Typing alone doesn't go through the notifier, so the check mark needs its own redraw on each
    // text change.
    for (DesktopCenteredInput* input : {old_, new_, confirm_})
        connect(input->lineEdit(), &QLineEdit::textChanged, this, [this] { redraw(); });
    connect(submit_, &QPushButton::clicked, this, [this] { handleSubmit(); });
    redraw();

    // Asked once the pane is on screen.
    QTimer::singleShot(0, this, [this] {
        if (notifier_) notifier_->checkHasPassword();
    });
}

void ChangePasswordPage::redraw() {
    if (!notifier_) return;
    const ChangePasswordState& s = notifier_->state();
    const std::tuple<DesktopCenteredInput*, PasswordEyeButton*, bool> shown[] = {
        {old_, oldEye_, s.showOldPassword}, {new_, newEye_, s.showPassword}, {confirm_, confirmEye_, s.showConfirmPassword}};
    for (const auto& [input, eye, visible] : shown) {
        input->lineEdit()->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        eye->setPasswordShown(visible);
    }
    showError(oldError_, s.oldPasswordError);
    showError(newError_, s.passwordError);
    showError(confirmError_, s.confirmPasswordError);
    const QString confirmation = confirm_->text();
    // With "abc12345" as the new password, the mark is hidden at "abc1234" and appears once the 5
    // is typed. Two empty fields are equal but show no mark, and a standing confirmation error
    // hides it.
    check_->setVisible(!confirmation.isEmpty() && confirmation == new_->text() && !s.confirmPasswordError);
    submit_->setBusy(s.isLoading);
    // setBusy(false) leaves the button disabled, so it is enabled here once loading ends.
    submit_->setEnabled(!s.isLoading);
    card_->setAbsorbingInput(s.isLoading);
}

QCoro::Task<> ChangePasswordPage::handleSubmit() {
    // A second click while a submit is loading ends here, before any validation.
    if (!notifier_ || notifier_->state().isLoading) co_return;
    const QPointer<ChangePasswordNotifier> notifier(notifier_);
    const QString oldText = old_->text();
    const QString newText = new_->text();
    const QString confirmation = confirm_->text();
    // Read once before the wait, so the checks, the old password sent and the success toast follow
    // the same mode even if the state changes meanwhile.
    const bool changing = notifier->state().hasPassword;
    if (changing) {
        notifier->validateOldPassword(oldText);
        notifier->validatePassword(newText, oldText);
    } else {
        // With no password set there is no old one to check or to compare with, so nullopt takes
        // its place.
        notifier->validatePassword(newText, std::nullopt);
    }
    notifier->validateConfirmPassword(confirmation, newText);
    const ChangePasswordState& s = notifier->state();
    // The validators leave their results in the state, so all the errors can show together before
    // the submit is given up.
    if (s.oldPasswordError || s.passwordError || s.confirmPasswordError) co_return;

    const CallGuard guard(this);
    // Stays empty when a first password is being set, which is distinct from passing an empty
    // string.
    std::optional<QString> oldGiven;
    if (changing) oldGiven = oldText;
    auto submitting = notifier->submit(oldGiven, newText);
    const Outcome outcome = co_await submitting;
    // The page may be destroyed during the wait, and the lines below use it, so the guard has to
    // be tested first.
    if (!guard) co_return;
    if (!outcome.ok) {
        ToastUtils::showCenterToast(this, outcome.message.isEmpty() ? QStringLiteral("操作失败") : outcome.message);
        co_return;
    }
    ToastUtils::showCenterToast(this, changing ? QStringLiteral("修改成功") : QStringLiteral("设置成功"));
    // Each clear of a filled input fires textChanged and so redraw, which also takes the check
    // mark away.
    for (DesktopCenteredInput* input : {old_, new_, confirm_}) input->lineEdit()->clear();
    // Closing is put off by kCloseDelayMs, which gives the toast time on screen.
    Clock::instance().singleShot(std::chrono::milliseconds(kCloseDelayMs), this,
                                 [this] { ChangePasswordNotifier::closeSettingsWindow(this); });
}

}  // namespace velora
