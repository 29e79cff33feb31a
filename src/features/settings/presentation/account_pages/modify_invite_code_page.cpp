/*
 * Builds the invite code pane and links its input to a ModifyInviteCodeNotifier. Each edit is
 * validated by the notifier, and redraw derives the buttons and the input lock from the resulting
 * state. handleSubmit awaits the notifier, shows the outcome as a toast and, after a success,
 * empties the form and schedules leave. Without a container there is no notifier, and the pane is
 * shown but submits nothing.
 */
#include "features/settings/presentation/account_pages/modify_invite_code_page.h"

#include "features/settings/presentation/account_pages/modify_invite_code_provider.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velora {

ModifyInviteCodePage::ModifyInviteCodePage(ProviderContainer* container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("modifyInviteCodePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new AccountPaneCard(this);
    outer->addWidget(card_, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();

    clear_ = new QToolButton;
    clear_->setObjectName(QStringLiteral("inviteCodeClear"));
    clear_->setText(QStringLiteral("×"));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setFixedSize(20, 20);
    clear_->hide();
    DesktopCenteredInput::Params params;
    params.hintText = QStringLiteral("请输入企业号");
    params.height = 39;
    params.fontSize = 14;
    params.maxLength = ModifyInviteCodeNotifier::kCodeLength;
    params.trailing = clear_;
    input_ = new DesktopCenteredInput(params, card_);
    card_->body()->addWidget(accountFieldLabel(QStringLiteral("新企业号"), card_));
    card_->body()->addWidget(input_);
    submit_ = new AccountSubmitButton(card_);
    card_->addFooter(submit_);

    if (container)
        notifier_ = container->watch(modifyInviteCodeProvider, this, [this](ModifyInviteCodeNotifier*) { redraw(); });
    // Every edit revalidates; Return does nothing.
    connect(input_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (notifier_) notifier_->validateCode(text);
        redraw();
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        input_->lineEdit()->clear();
        if (notifier_) notifier_->clearError();
        redraw();
    });
    connect(submit_, &QPushButton::clicked, this, [this] { handleSubmit(); });
    redraw();
}

void ModifyInviteCodePage::redraw() {
    clear_->setVisible(!input_->text().isEmpty());
    if (!notifier_) return;
    const ModifyInviteCodeState& s = notifier_->state();
    submit_->setBusy(s.isLoading);
    // The length test is needed beside the error test, because an empty input counts as free of
    // errors. A failed request leaves its error in the state, so the button stays off until the
    // next edit.
    submit_->setEnabled(!s.isLoading && !s.error && s.code.size() == ModifyInviteCodeNotifier::kCodeLength);
    card_->setAbsorbingInput(s.isLoading);
}

QCoro::Task<> ModifyInviteCodePage::handleSubmit() {
    if (!notifier_ || notifier_->state().isLoading) co_return;
    const CallGuard guard(this);
    const QString typed = input_->text().trimmed();
    auto submitting = notifier_->submitModify(typed);
    const Outcome outcome = co_await submitting;
    // The page may be destroyed or hidden while the request runs. The guard comes first, since
    // isVisible() may only be called on a living page.
    if (!guard || !isVisible()) co_return;
    if (!outcome.ok) {
        ToastUtils::showCenterToast(this, outcome.message.isEmpty() ? QStringLiteral("修改失败") : outcome.message);
        redraw();
        co_return;
    }
    ToastUtils::showCenterToast(this, QStringLiteral("修改成功"));
    input_->lineEdit()->clear();
    if (notifier_) notifier_->clearError();
    redraw();
    // Visibility is tested again when the timer fires, because the user may have moved elsewhere
    // during the delay.
    Clock::instance().singleShot(std::chrono::milliseconds(kLeaveDelayMs), this, [this] {
        if (isVisible()) leave();
    });
}

void ModifyInviteCodePage::leave() {
    // As a route: back past this page and the one beneath it, never past the
    // last page. As a settings pane there is no route to leave: it stays.
    Router* router = Router::of(this);
    if (!router || router->currentPage() != this) return;
    // The count limits this to two steps and canPop is asked before each one, so with a single
    // page beneath this one only one pop happens. The loop uses just the local router and does not
    // rely on this page surviving the first pop.
    for (int i = 0; i < 2 && router->canPop(); ++i) router->pop();
}

}  // namespace velora
