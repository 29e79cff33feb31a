/*
 * Asks for a new code when an account's code was refused, and tells the awaiting caller whether
 * binding succeeded. show() opens the dialog and waits for finished(); submit() checks the input
 * locally, sends it with the token from the refusal, and either finishes with true or shows the
 * error and lets the user try again. submitting_ guards that round trip: while it is set, neither
 * a second submit nor a cancel gets through.
 */
#include "features/auth/presentation/widgets/invite_code_rebind_dialog.h"

#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/providers/login_provider.h"
#include "shared/utils/auth_links.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/utils/outcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// Caps what can be typed; the length check itself is made by AccountFormRules::hasCodeLength().
constexpr int kCodeLength = 6;
}

InviteCodeRebindDialog::InviteCodeRebindDialog(QWidget* context, ProviderContainer& container,
                                               InviteCodeInvalid refusal)
    : AuthModalOverlay(context, 360), container_(container), refusal_(std::move(refusal)) {
    setObjectName(QStringLiteral("inviteCodeRebindDialog"));
    auto* column = new QVBoxLayout(card());
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);

    auto* title = new QLabel(titleFor(refusal_.status), card());
    title->setObjectName(QStringLiteral("rebindTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AuthStyle::font(17, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::text())));
    column->addWidget(title);
    column->addSpacing(10);

    auto* message = new QLabel(messageFor(refusal_.status), card());
    message->setObjectName(QStringLiteral("rebindMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setFont(AuthStyle::font(14));
    message->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::secondaryText())));
    column->addWidget(message);
    column->addSpacing(16);

    AuthTextField::Params params;
    params.objectName = QStringLiteral("rebindCodeField");
    params.hint = QStringLiteral("请输入新的企业号");
    params.maxLength = kCodeLength;
    field_ = new AuthTextField(params, card());
    // Typing removes the old error. The test on error_ spares the card a new layout on each key
    // press.
    connect(field_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (error_) setError(std::nullopt);
    });
    connect(field_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!submitting_) submit();
    });
    column->addWidget(field_);
    column->addSpacing(20);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    const QString plain = QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0 12px;"
                                         "border-radius:8px;}QPushButton:hover{background:#F2F3F5;}"
                                         "QPushButton:disabled{color:%2;}");
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    cancel_->setObjectName(QStringLiteral("rebindCancel"));
    // The first colour is for the normal state, the second for the disabled one.
    cancel_->setStyleSheet(plain.arg(AuthStyle::css(AuthStyle::secondaryText()), AuthStyle::css(AuthStyle::grey())));
    buy_ = new QPushButton(QStringLiteral("立即购买"), card());
    buy_->setObjectName(QStringLiteral("rebindBuy"));
    buy_->setStyleSheet(plain.arg(AuthStyle::css(AuthStyle::blue()), AuthStyle::css(AuthStyle::grey())));
    bind_ = new AuthPrimaryButton(QStringLiteral("重新绑定"), false, card());
    bind_->setObjectName(QStringLiteral("rebindSubmit"));
    // The height and font set here replace the 46 pixels and size 16 that AuthPrimaryButton gives
    // itself, so a later setScale() on it would undo them.
    for (QPushButton* b : {cancel_, buy_, static_cast<QPushButton*>(bind_)}) {
        b->setFixedHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(AuthStyle::font(14, b == bind_ ? QFont::Medium : QFont::Normal));
        row->addWidget(b);
    }
    // Measured after the font is set, with 18 pixels of room at each side. Being fixed, the width
    // stays the same when the ring replaces the label.
    bind_->setFixedWidth(bind_->fontMetrics().horizontalAdvance(bind_->text()) + 36);
    column->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!submitting_) finish(false);
    });
    // Opens the shop page and leaves the dialog open, so the user can come back and enter the
    // code.
    connect(buy_, &QPushButton::clicked, this, [] { AuthLinks::openUrl(AuthLinks::shopUrl()); });
    connect(bind_, &QPushButton::clicked, this, [this] {
        if (!submitting_) submit();
    });
}

// Any status other than unavailable is worded as "not bound", here and in messageFor().
QString InviteCodeRebindDialog::titleFor(InviteCodeStatus status) {
    return status == InviteCodeStatus::unavailable ? QStringLiteral("企业号不可用") : QStringLiteral("企业号未绑定");
}

QString InviteCodeRebindDialog::messageFor(InviteCodeStatus status) {
    return status == InviteCodeStatus::unavailable
               ? QStringLiteral("当前账号绑定的企业号不可用，请重新绑定企业号后再登录。")
               : QStringLiteral("当前账号未绑定企业号，请绑定企业号后再登录。");
}

// Returns the message to show, or nothing when the code may be sent. Blanks alone count as empty,
// and emptiness is tested first so that it gets its own message.
std::optional<QString> InviteCodeRebindDialog::codeError(const QString& typed) {
    const QString code = typed.trimmed();
    if (code.isEmpty()) return QStringLiteral("请输入企业号");
    if (!AccountFormRules::hasCodeLength(code)) return QStringLiteral("企业号必须为6位");
    return std::nullopt;
}

// Runs as a coroutine on the dialog's own members, so everything after the co_await must first
// make sure that the dialog is still there.
QCoro::Task<> InviteCodeRebindDialog::submit() {
    const QString code = field_->text().trimmed();
    if (const auto refused = codeError(code)) {
        setError(refused);
        co_return;
    }
    // Set before the first suspension, so a second Return or click during the request finds
    // submitting_ already true.
    setSubmitting(true);
    setError(std::nullopt);
    const CallGuard guard(this);
    LoginNotifier* notifier = container_.read(loginProvider);
    const Outcome result = co_await notifier->bindInviteCode(code, refusal_.token);
    // The dialog may have been destroyed or answered while the request ran. The guard is tested
    // first, because isFinished() needs a living object.
    if (!guard || isFinished()) co_return;
    if (result.ok) {
        finish(true);
        co_return;
    }
    // The input is unlocked again and the dialog stays open with the message of the failed call.
    setSubmitting(false);
    setError(result.message);
}

// Locks the input, cancel and submit together. The shop button stays usable during a request.
void InviteCodeRebindDialog::setSubmitting(bool submitting) {
    submitting_ = submitting;
    field_->lineEdit()->setEnabled(!submitting);
    cancel_->setEnabled(!submitting);
    bind_->setBusy(submitting);
    bind_->setEnabled(!submitting);
}

void InviteCodeRebindDialog::setError(const std::optional<QString>& error) {
    error_ = error;
    field_->setError(error);
    // The error line appears or disappears, which changes the card's height, so the card is sized
    // and centred again.
    placeCard();
}

QCoro::Task<bool> InviteCodeRebindDialog::show(QWidget* context, ProviderContainer& container,
                                               InviteCodeInvalid refusal) {
    // Without a widget there is no window to cover; the caller gets the same false as for a
    // cancel.
    if (!context) co_return false;
    QPointer<InviteCodeRebindDialog> dialog = new InviteCodeRebindDialog(context, container, std::move(refusal));
    dialog->present();
    // Comes after present(), which takes the focus for the overlay itself.
    dialog->field_->lineEdit()->setFocus();
    const auto answer = co_await awaitSignal(dialog.data(), &InviteCodeRebindDialog::finished);
    // No answer from the signal counts as false.
    co_return answer.value_or(false);
}

InviteCodeRebindDialog* InviteCodeRebindDialog::openDialog(QWidget* context) {
    if (!context) return nullptr;
    // Dialogs are direct children of the window, not of the page. One that has finished can linger
    // until its deferred deletion, so it is passed over.
    for (auto* d : context->window()->findChildren<InviteCodeRebindDialog*>(Qt::FindDirectChildrenOnly))
        if (!d->isFinished()) return d;
    return nullptr;
}

}  // namespace velora
