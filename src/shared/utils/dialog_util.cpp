/*
 * Builds a modal confirmation card and turns its answer into an awaitable result. The two buttons
 * end the card through finish(), and showConfirmDialog awaits the finished signal; only a true
 * answer runs the callback and yields true. Cancelling, a missing answer and a null context all
 * give nullopt, so a caller cannot tell them apart.
 */
#include "shared/utils/dialog_util.h"

#include "platform/async/signal_awaiter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

ConfirmDialog::ConfirmDialog(QWidget* window, const QString& title, const QString& content,
                             const QString& confirmText, bool isDangerous)
    : WindowCard(window, Options{.cardName = QStringLiteral("confirmCard")}) {
    setObjectName(QStringLiteral("velora_confirm_dialog"));
    QWidget* box = card();
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);

    auto* titleLabel = new QLabel(title, box);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    // Plain text stops QLabel from detecting rich text, so markup characters in a caller's title
    // or content appear as typed.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;color:#1A1A1A;"));
    auto* contentLabel = new QLabel(content, box);
    contentLabel->setObjectName(QStringLiteral("confirmContent"));
    contentLabel->setTextFormat(Qt::PlainText);
    contentLabel->setAlignment(Qt::AlignCenter);
    contentLabel->setWordWrap(true);
    contentLabel->setStyleSheet(QStringLiteral("font-size:15px;color:#757575;"));
    col->addWidget(titleLabel);
    col->addSpacing(16);
    col->addWidget(contentLabel);
    col->addSpacing(24);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("取消"), box);
    cancel_->setObjectName(QStringLiteral("confirmCancel"));
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #6750A4;color:#6750A4;background:white;"
                                          "border-radius:8px;padding:10px 24px;}"));
    confirm_ = new QPushButton(confirmText, box);
    confirm_->setObjectName(QStringLiteral("confirmOk"));
    // isDangerous changes only this background, red instead of purple; the answer is handled the
    // same way.
    confirm_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:white;background:%1;border-radius:8px;"
                                           "padding:10px 24px;}")
                                .arg(isDangerous ? QStringLiteral("#FF4757") : QStringLiteral("#6750A4")));
    row->addWidget(cancel_, 1);
    row->addWidget(confirm_, 1);
    col->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(true); });
    placeCard();
}

// The texts and the callback are taken by value because the coroutine can outlive the caller's
// arguments: onConfirm is first used after the wait.
QCoro::Task<std::optional<bool>> DialogUtil::showConfirmDialog(QWidget* context, QString title, QString content,
                                                               QString confirmText, bool isDangerous,
                                                               std::function<void()> onConfirm) {
    if (!context) co_return std::nullopt;
    QWidget* window = context->window();
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(window, title, content, confirmText, isDangerous);
    dialog->present();
    const auto answer = co_await awaitSignal(dialog.data(), &ConfirmDialog::finished);
    // No value means that the wait ended without an answer, which counts as a refusal. Testing
    // has_value() first keeps *answer from being read in that case.
    if (!answer.has_value() || !*answer) co_return std::nullopt;
    // Runs before the result is handed over, so its direct effects are in place when the awaiting
    // caller continues.
    if (onConfirm) onConfirm();
    co_return true;
}

ConfirmDialog* DialogUtil::openDialog(QWidget* context) {
    if (!context) return nullptr;
    return WindowCard::openIn<ConfirmDialog>(context);
}

}  // namespace velora
