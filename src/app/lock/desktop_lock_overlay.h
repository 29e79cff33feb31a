#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace velora {

class LockNotifier;
class LockScreen;
class ProviderContainer;

// Wraps a page of the main window: shows `child` while unlocked and, while
// `lockProvider` is true, the lock screen over the whole window (above the
// page and anything else the window shows). The page keeps its state while
// locked but takes neither focus nor keys. `relogin` is the root
// application's sign-out-and-sign-in-again operation, run by the lock
// screen's forgot-password link.
class DesktopLockOverlay : public QWidget {
    Q_OBJECT
public:
    DesktopLockOverlay(ProviderContainer& container, QWidget* child, std::function<QCoro::Task<>()> relogin,
                       QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The lock screen while locked, else nullptr.
    LockScreen* lockScreen() const { return screen_; }

    ~DesktopLockOverlay() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync(bool locked);
    void placeScreen();

    ProviderContainer& container_;
    QPointer<QWidget> child_;
    std::function<QCoro::Task<>()> relogin_;
    QPointer<LockScreen> screen_;
    QPointer<QObject> keyFilter_;
};

}  // namespace velora
