/*
 * Covers its window with a dark backdrop and a card that asks for the lock password. verify()
 * hashes the entry off the UI thread against the stored record, then either calls the unlock
 * callback or shows an error and empties the field. relogin() is the way out for a forgotten
 * password: it hides the main window, closes the others, removes the stored password and hands
 * over to the sign-in callback. Both are coroutines that the screen may not outlive, so each takes
 * care which members it touches after a wait. Deletions in the field also reset the input method
 * through a brief loss of focus.
 */
#include "app/lock/lock_screen.h"

#include "app/lock/lock_icon.h"
#include "app/lock/lock_password_hash.h"
#include "core/storage/user_storage.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "platform/logging/log_util.h"
#include "shared/widgets/inputs/desktop_centered_input.h"
#include "shared/widgets/shell_assets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kCardWidth = 320;
const QColor kAccent(0x1E, 0x6F, 0xFF);

QWidget* lockImage(QWidget* parent) {
    initShellAssets();
    const QPixmap image(QStringLiteral(":/assets/icons/setting_lock.png"));
    // A missing image gives a null pixmap, and the drawn padlock takes its place.
    if (image.isNull()) return new LockIcon(48, QColor(0x33, 0x33, 0x33), parent);
    auto* label = new QLabel(parent);
    label->setFixedSize(136, 136);
    label->setPixmap(image.scaled(136, 136, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}
}  // namespace

LockScreen::LockScreen(std::function<void()> onUnlock, AsyncStep onRelogin, QWidget* parent,
                       AsyncStep disableLockShortcut)
    : QWidget(parent),
      onUnlock_(std::move(onUnlock)),
      onRelogin_(std::move(onRelogin)),
      disableLockShortcut_(std::move(disableLockShortcut)) {
    setObjectName(QStringLiteral("LockScreen"));
    // Together with mousePressEvent(), this keeps mouse events from passing on to the parent
    // widget.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("LockScreenCard"));
    card->setFixedWidth(kCardWidth);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#LockScreenCard { background: white; border-radius: 12px; }"));

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 24);
    column->setSpacing(0);
    column->addWidget(lockImage(card), 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* title = new QLabel(QStringLiteral("Velora已锁定"), card);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* subtitle = new QLabel(QStringLiteral("请输入锁定密码解锁"), card);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: #666666; font-size: 13px;"));
    column->addWidget(subtitle);
    column->addSpacing(24);

    DesktopCenteredInput::Params params;
    params.hintText = QStringLiteral("请输入密码");
    params.height = 44;
    params.fontSize = 14;
    params.letterSpacing = 4;
    params.obscureText = true;  // one "●" per character; no input method, no suggestions
    params.autofocus = true;
    params.onChanged = [this](const QString& text) { onUnlockInputChanged(text); };
    params.onSubmitted = [this](const QString&) { verify(); };
    input_ = new DesktopCenteredInput(params, card);
    // The filter sees Backspace and Delete before the field does; onChanged reports only after the
    // text has changed.
    input_->lineEdit()->installEventFilter(this);
    column->addWidget(input_);

    error_ = new QLabel(card);
    error_->setTextFormat(Qt::PlainText);
    error_->setStyleSheet(QStringLiteral("color: #E53935; font-size: 12px;"));
    error_->hide();
    column->addSpacing(6);
    column->addWidget(error_);
    column->addSpacing(18);

    unlock_ = new QPushButton(QStringLiteral("解锁"), card);
    unlock_->setFixedHeight(44);
    unlock_->setCursor(Qt::PointingHandCursor);
    unlock_->setStyleSheet(QStringLiteral("QPushButton { background: #1E6FFF; color: white; border: none;"
                                          " border-radius: 8px; font-size: 15px; }"
                                          "QPushButton:disabled { background: #8FB5FF; }"));
    auto* buttonRow = new QHBoxLayout(unlock_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new BusySpinner(18, Qt::white, unlock_);
    spinner_->hide();
    buttonRow->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(unlock_, &QPushButton::clicked, this, [this]() { verify(); });
    column->addWidget(unlock_);
    column->addSpacing(12);

    relogin_ = new QPushButton(QStringLiteral("忘记密码？重新登录"), card);
    relogin_->setFlat(true);
    relogin_->setCursor(Qt::PointingHandCursor);
    relogin_->setStyleSheet(QStringLiteral("QPushButton { color: #1E6FFF; border: none; font-size: 13px; }"));
    connect(relogin_, &QPushButton::clicked, this, [this]() { relogin(); });
    column->addWidget(relogin_, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();

    focusInputSoon();
}

void LockScreen::focusInputSoon() {
    QPointer<LockScreen> self(this);
    Clock::instance().singleShot(std::chrono::milliseconds(kFocusDelayMs), this, [self]() {
        // A timer that fires before the screen is visible does nothing; showEvent() starts
        // another, so the field gets the focus in either order.
        if (self && self->isVisible()) self->input()->setFocus(Qt::OtherFocusReason);
    });
}

void LockScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A screen made before it is shown takes the keys once it is there.
    focusInputSoon();
}

QLineEdit* LockScreen::input() const { return input_->lineEdit(); }

// isHidden() tells whether the label itself was hidden, so an error is reported even while the
// screen as a whole is not on display.
QString LockScreen::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void LockScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An alpha of 230 out of 255 leaves about a tenth of the page's brightness showing through.
    p.fillRect(rect(), QColor(0, 0, 0, 230));
}

void LockScreen::mousePressEvent(QMouseEvent* event) { event->accept(); }

bool LockScreen::eventFilter(QObject* watched, QEvent* event) {
    // Deleting characters resets the input connection; the key itself still
    // reaches the field.
    if (watched == input_->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) resetImeConnection();
    }
    return QWidget::eventFilter(watched, event);
}

void LockScreen::setVerifying(bool verifying) {
    verifying_ = verifying;
    unlock_->setEnabled(!verifying);
    unlock_->setText(verifying ? QString() : QStringLiteral("解锁"));
    spinner_->setVisible(verifying);
}

QCoro::Task<> LockScreen::verify() {
    const QString password = input_->lineEdit()->text().trimmed();
    // The disabled button does not stop Enter in the field, so verifying_ is what prevents a
    // second check from starting while one runs.
    if (password.isEmpty() || verifying_) co_return;
    setVerifying(true);
    error_->clear();
    error_->hide();

    const CallGuard guard(this);
    // With no stored record, matches stays false and the user sees the wrong-password message: a
    // missing password never unlocks.
    const QString record = UserStorage::instance().getLockPasswordAsync().value_or(QString());
    bool matches = false;
    if (!record.isEmpty()) {
        auto checking = LockPasswordHash::verifyAsync(password, record);
        matches = co_await checking;
    }
    // The screen can be destroyed while the hash is computed; from here on members are used, so
    // this test must come first.
    if (!guard) co_return;
    if (matches) {
        // The busy state is reset before the callback, since unlocking may remove this screen and
        // nothing of it may be used afterwards.
        setVerifying(false);
        if (onUnlock_) onUnlock_();
        co_return;
    }
    setVerifying(false);
    error_->setText(QStringLiteral("密码错误，请重试"));
    error_->show();
    clearUnlockInput();
    input_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// The flag keeps the change caused by clear() from setting off a focus reset; verify() gives the
// field the focus itself afterwards. Emptying lastText_ makes the next character typed count as
// growth, not as a deletion.
void LockScreen::clearUnlockInput() {
    resettingInput_ = true;
    input_->lineEdit()->clear();
    input_->lineEdit()->setCursorPosition(0);
    resettingInput_ = false;
    lastText_.clear();
}

// Catches deletions made without Backspace or Delete, such as cutting with the mouse: going from 4
// characters to 3 resets, while replacing one character by another does not. After a Backspace
// that removes text, this is a second reset, following the one from the event filter.
void LockScreen::onUnlockInputChanged(const QString& text) {
    const bool shorter = text.size() < lastText_.size();
    lastText_ = text;
    if (shorter) resetImeConnection();
}

void LockScreen::resetImeConnection() {
    // Taking the focus away and giving it back drops whatever an input method
    // still holds of the password.
    if (resettingInput_) return;
    // Guards against a nested reset while the focus moves. The focus is handed back only if the
    // field had it, so a reset never takes it from another widget.
    resettingInput_ = true;
    QLineEdit* edit = input_->lineEdit();
    if (edit->hasFocus()) {
        edit->clearFocus();
        edit->setFocus(Qt::OtherFocusReason);
    }
    resettingInput_ = false;
}

// After the first wait this uses only its local copies and application-wide services, which is why
// it needs no CallGuard. A member read added further down would need one, as the screen may be
// gone by then.
QCoro::Task<> LockScreen::relogin() {
    if (reloginRunning_) co_return;
    reloginRunning_ = true;
    // The callback outlives this screen: unlocking for the sign-in pages
    // removes the screen while the sign-out still runs.
    const AsyncStep onRelogin = onRelogin_;
    const AsyncStep disableLockShortcut = disableLockShortcut_;

    // The window is hidden first, so the page behind the lock is not seen during the steps that
    // follow. A missing window is logged and the sequence goes on.
    if (Engine* main = MultiWindow::instance().mainWindow())
        main->hide();
    else
        Log::w(QStringLiteral("[LockScreen] hide window failed: no main window"));

    // Both callbacks may be empty; an empty one is skipped and the remaining steps still run.
    if (disableLockShortcut) {
        auto disabling = disableLockShortcut();
        co_await disabling;
    }

    auto closing = DesktopWindowManager::instance().destroyAll();
    co_await closing;

    UserStorage& storage = UserStorage::instance();
    // This has to come before onRelogin(), which signs the user out: the id of the current user
    // decides whose password is removed. A failed removal is logged and does not hold up the
    // sign-in.
    if (const std::optional<QString> userId = storage.getCurrentUserId(); userId && !userId->isEmpty()) {
        if (!storage.removeLockPasswordForUser(*userId))
            Log::w(QStringLiteral("[LockScreen] removing the lock password failed"));
    }
    if (onRelogin) {
        auto signingOut = onRelogin();
        co_await signingOut;
    }
}

}  // namespace velora
