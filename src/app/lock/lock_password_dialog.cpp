/*
 * Asks for a new lock password twice, checks the two entries, and stores a hash of it for the
 * current user. The confirm button and Enter in the second field both lead to save(), a coroutine
 * that hashes, stores, tells the main window and then closes through finish(). The close button
 * and a press beside the card reach finish() by way of cancel(). finish() lets just the first
 * outcome through, so a cancel during a save wins over the result that arrives later. The dialog
 * is hidden at the end, not deleted; its lifetime is left to its owner.
 */
#include "app/lock/lock_password_dialog.h"

#include "app/lock/lock_icon.h"
#include "app/lock/lock_password_hash.h"
#include "core/storage/user_storage.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "platform/logging/log_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velora {

namespace {
constexpr int kOpenMs = 200;
constexpr int kFocusDelayMs = 150;

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #333333; font-size: 13px;"));
    return label;
}

DesktopCenteredInput* passwordInput(const QString& hint, QWidget* parent) {
    DesktopCenteredInput::Params params;
    params.hintText = hint;
    params.height = 35;
    params.letterSpacing = 4;
    params.obscureText = true;  // one "●" per character; no input method, no suggestions
    return new DesktopCenteredInput(params, parent);
}
}  // namespace

LockPasswordDialog::LockPasswordDialog(std::function<void(bool)> onOutcome, QWidget* parent)
    : QWidget(parent), onOutcome_(std::move(onOutcome)) {
    setObjectName(QStringLiteral("LockPasswordDialog"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("LockPasswordCard"));
    card_->setFixedWidth(340);
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#LockPasswordCard { background: white; border-radius: 12px; }"));

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("设置锁定密码"), card_);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 16px; font-weight: 600;"));
    column->addWidget(title);
    column->addSpacing(20);
    column->addWidget(fieldLabel(QStringLiteral("密码"), card_));
    column->addSpacing(6);
    password_ = passwordInput(QStringLiteral("请输入密码（至少4位）"), card_);
    column->addWidget(password_);
    column->addSpacing(14);
    column->addWidget(fieldLabel(QStringLiteral("确认密码"), card_));
    column->addSpacing(6);
    confirmInput_ = passwordInput(QStringLiteral("请再次输入密码"), card_);
    column->addWidget(confirmInput_);
    column->addSpacing(22);

    confirm_ = new QPushButton(QStringLiteral("确认"), card_);
    confirm_->setFixedSize(139, 30);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(QStringLiteral("QPushButton { background: #1E6FFF; color: white; border: none;"
                                           " border-radius: 6px; font-size: 13px; }"
                                           "QPushButton:disabled { background: #8FB5FF; }"));
    // The layout inside the button keeps the spinner centred where the caption stands; setSaving()
    // swaps the two.
    auto* buttonRow = new QHBoxLayout(confirm_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new BusySpinner(14, Qt::white, confirm_);
    spinner_->hide();
    buttonRow->addWidget(spinner_, 0, Qt::AlignCenter);
    column->addWidget(confirm_, 0, Qt::AlignHCenter);

    close_ = new QPushButton(QStringLiteral("×"), card_);
    close_->setFixedSize(24, 24);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QPushButton { background: #F0F0F0; color: #666666; border: none;"
                                         " border-radius: 12px; font-size: 16px; }"));

    connect(confirm_, &QPushButton::clicked, this, [this]() { save(); });
    connect(close_, &QPushButton::clicked, this, [this]() { cancel(); });
    connect(password_->lineEdit(), &QLineEdit::returnPressed, this,
            [this]() { confirmInput_->lineEdit()->setFocus(Qt::OtherFocusReason); });
    connect(confirmInput_->lineEdit(), &QLineEdit::returnPressed, this, [this]() { save(); });

    // Opening: the backdrop darkens and the card fades in.
    fade_ = new QGraphicsOpacityEffect(card_);
    fade_->setOpacity(0);
    card_->setGraphicsEffect(fade_);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kOpenMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // One value from 0 to 1 drives both the card's opacity and the backdrop that paintEvent()
    // draws.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        fade_->setOpacity(progress_);
        update();
    });
    // The card deletes its effect when it is replaced, so fade_ is cleared along with it. The last
    // valueChanged, which uses fade_, has been delivered by the time finished is emitted.
    connect(animation_, &QVariantAnimation::finished, this, [this]() {
        // An opaque card needs no effect (which would also blur its text).
        if (progress_ >= 1.0) card_->setGraphicsEffect(nullptr), fade_ = nullptr;
    });
    animation_->start();

    if (parent) {
        // The event filter reports later resizes of the parent only, so the first geometry is set
        // by hand.
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    QPointer<LockPasswordDialog> self(this);
    Clock::instance().singleShot(std::chrono::milliseconds(kFocusDelayMs), this, [self]() {
        // A field the user has clicked into meanwhile keeps the keys.
        if (!self || self->passwordField()->hasFocus() || self->confirmField()->hasFocus()) return;
        self->passwordField()->setFocus(Qt::OtherFocusReason);
    });
}

QLineEdit* LockPasswordDialog::passwordField() const { return password_->lineEdit(); }
QLineEdit* LockPasswordDialog::confirmField() const { return confirmInput_->lineEdit(); }

void LockPasswordDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The alpha follows the animation: 0 at the start, and 255 * 0.6 = 153 once it has ended.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.6 * progress_)));
}

// The card is in no layout, so it is sized and centred here: in a window 800 wide its left edge is
// (800 - 340) / 2 = 230. The close button floats over the card's column at x = 340 - 24 - 10 = 306
// and is raised to stay above it.
void LockPasswordDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    close_->move(card_->width() - close_->width() - 10, 10);
    close_->raise();
}

void LockPasswordDialog::mousePressEvent(QMouseEvent* event) {
    // A tap beside the card cancels, also while saving; on the card nothing.
    event->accept();
    if (!card_->geometry().contains(event->position().toPoint())) cancel();
}

// The parent's event is only observed; the base class's result is returned, so the parent still
// handles its own resize.
bool LockPasswordDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LockPasswordDialog::setSaving(bool saving) {
    saving_ = saving;
    confirm_->setEnabled(!saving);
    confirm_->setText(saving ? QString() : QStringLiteral("确认"));
    spinner_->setVisible(saving);
    close_->setEnabled(!saving);
}

void LockPasswordDialog::cancel() { finish(false); }

// finished_ is set before the callback runs, so a cancel() or save() made from inside it does
// nothing. The callback is called through a local copy, which stays valid even if it destroys this
// dialog.
void LockPasswordDialog::finish(bool outcome) {
    if (finished_) return;
    finished_ = true;
    hide();
    if (auto callback = onOutcome_) callback(outcome);
}

QCoro::Task<> LockPasswordDialog::save() {
    // Enter in the confirmation field gets here even while the button is disabled, so the flags
    // must be tested too.
    if (saving_ || finished_) co_return;
    const QString password = passwordField()->text().trimmed();
    const QString confirmation = confirmField()->text().trimmed();
    QWidget* context = parentWidget() ? parentWidget() : this;
    // The length is that of the trimmed text: "abc" followed by two spaces counts as 3 and is
    // refused. The hash trims in the same way, so what is checked here is what gets hashed.
    if (password.size() < kMinLength) {
        ToastUtils::showCenterToast(context, QStringLiteral("密码不能少于4位"));
        co_return;
    }
    if (password != confirmation) {
        ToastUtils::showCenterToast(context, QStringLiteral("两次输入的密码不一致"));
        co_return;
    }
    setSaving(true);
    // Both are taken before the first co_await, because the dialog or its parent may be gone when
    // the coroutine resumes. Up to the test of the guard below, the code uses locals and
    // application-wide services, no members; keep it so, since storing goes on after a cancel.
    const CallGuard guard(this);
    QPointer<QWidget> toastContext(context);

    // Without a signed-in user there is nobody to keep the password for:
    // nothing is stored and the dialog reports no success.
    const std::optional<QString> userId = UserStorage::instance().getCurrentUserId();
    bool stored = false;
    QString record;
    if (userId && !userId->isEmpty()) {
        auto hashing = LockPasswordHash::createAsync(password);
        record = co_await hashing;
        // createAsync() reports failure as an empty record, which must not be stored. The user id
        // was read before the hashing, so the record goes to the user who started the save.
        stored = !record.isEmpty() && UserStorage::instance().setLockPasswordForUser(*userId, record);
        if (!stored) Log::w(QStringLiteral("[LockScreen] Failed to store the lock password"));
    } else {
        Log::w(QStringLiteral("[LockScreen] No signed-in user; lock password not stored"));
    }

    if (stored) {
        if (const auto mainId = DesktopWindowManager::instance().mainWindowId()) {
            const QJsonObject update{{QStringLiteral("hash"), record}, {QStringLiteral("userId"), *userId}};
            auto telling = WindowController(*mainId).invokeMethod(QStringLiteral("lockPasswordUpdated"), update);
            const MethodReply reply = co_await telling;
            // A failed message is only logged: the password is already stored, so the save still
            // counts as a success.
            if (!reply.ok())
                Log::w(QStringLiteral("[LockScreen] Failed to broadcast lock password: ") + reply.describe());
        }
    }
    // The guard comes first in the test, as finished_ may be read only while the dialog exists.
    if (!guard || finished_) co_return;  // cancelled meanwhile: stored all the same, no toast
    setSaving(false);
    // The callback may destroy the dialog, so the line after this uses only locals. When nothing
    // was stored, the dialog closes with false and shows no toast.
    finish(stored);
    if (stored && toastContext) ToastUtils::showCenterToast(toastContext, QStringLiteral("锁定密码设置成功"));
}

}  // namespace velora
