#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velora {

class BusySpinner;
class DesktopCenteredInput;

// The screen over the main window while the app is locked: a dark backdrop
// with a card asking for the lock password. A right password runs `onUnlock`;
// the forgot-password link hides the window, switches the lock shortcut off
// (`disableLockShortcut`), closes and forgets the secondary windows, removes
// the lock password and runs `onRelogin` (the root application's sign-out and
// sign-in again). Unlimited attempts, no delay.
class LockScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFocusDelayMs = 300;

    using AsyncStep = std::function<QCoro::Task<>()>;

    LockScreen(std::function<void()> onUnlock, AsyncStep onRelogin, QWidget* parent = nullptr,
               AsyncStep disableLockShortcut = {});

    QLineEdit* input() const;
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* reloginButton() const { return relogin_; }
    // The error text under the input ("" when none).
    QString errorText() const;
    bool isVerifying() const { return verifying_; }

    // Checks the typed password (Enter and the button run this).
    QCoro::Task<> verify();
    // The forgot-password flow.
    QCoro::Task<> relogin();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusInputSoon();
    void setVerifying(bool verifying);
    void clearUnlockInput();
    void onUnlockInputChanged(const QString& text);
    void resetImeConnection();

    std::function<void()> onUnlock_;
    AsyncStep onRelogin_;
    AsyncStep disableLockShortcut_;
    DesktopCenteredInput* input_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* unlock_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QPushButton* relogin_ = nullptr;
    bool verifying_ = false;
    bool resettingInput_ = false;
    bool reloginRunning_ = false;
    QString lastText_;
};

}  // namespace velora
