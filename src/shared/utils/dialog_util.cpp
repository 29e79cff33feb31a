#include "shared/utils/dialog_util.h"

#include "platform/async/signal_awaiter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

ConfirmDialog::ConfirmDialog(QWidget* window, const QString& title, const QString& content,
                             const QString& confirmText, bool isDangerous)
    : QWidget(window) {
    setObjectName(QStringLiteral("velora_confirm_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("confirmCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#confirmCard{background:white;border-radius:16px;}"));
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);

    auto* titleLabel = new QLabel(title, card_);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;color:#1A1A1A;"));
    auto* contentLabel = new QLabel(content, card_);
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
    cancel_ = new QPushButton(QStringLiteral("取消"), card_);
    cancel_->setObjectName(QStringLiteral("confirmCancel"));
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #6750A4;color:#6750A4;background:white;"
                                          "border-radius:8px;padding:10px 24px;}"));
    confirm_ = new QPushButton(confirmText, card_);
    confirm_->setObjectName(QStringLiteral("confirmOk"));
    confirm_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:white;background:%1;border-radius:8px;"
                                           "padding:10px 24px;}")
                                .arg(isDangerous ? QStringLiteral("#FF4757") : QStringLiteral("#6750A4")));
    row->addWidget(cancel_, 1);
    row->addWidget(confirm_, 1);
    col->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] { close(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { close(true); });

    card_->setFixedWidth(std::min(360, std::max(200, window->width() - 48)));
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

ConfirmDialog::~ConfirmDialog() {
    if (parent()) parent()->removeEventFilter(this);
    // A window closed under the dialog still answers its awaiting caller.
    if (!done_) {
        done_ = true;
        Q_EMIT finished(false);
    }
}

void ConfirmDialog::close(bool confirmed) {
    if (done_) return;
    done_ = true;
    hide();
    Q_EMIT finished(confirmed);
    deleteLater();
}

void ConfirmDialog::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) close(false);
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) close(false);
}

void ConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<bool>> DialogUtil::showConfirmDialog(QWidget* context, QString title, QString content,
                                                               QString confirmText, bool isDangerous,
                                                               std::function<void()> onConfirm) {
    if (!context) co_return std::nullopt;
    QWidget* window = context->window();
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(window, title, content, confirmText, isDangerous);
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    const auto answer = co_await awaitSignal(dialog.data(), &ConfirmDialog::finished);
    if (!answer.has_value() || !*answer) co_return std::nullopt;
    if (onConfirm) onConfirm();
    co_return true;
}

ConfirmDialog* DialogUtil::openDialog(QWidget* context) {
    if (!context) return nullptr;
    for (auto* d : context->window()->findChildren<ConfirmDialog*>(Qt::FindDirectChildrenOnly))
        if (d->isVisible()) return d;
    return nullptr;
}

}  // namespace velora
