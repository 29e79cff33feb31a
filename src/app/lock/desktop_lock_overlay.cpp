#include "app/lock/desktop_lock_overlay.h"

#include "app/lock/lock_provider.h"
#include "app/lock/lock_screen.h"
#include "features/settings/presentation/providers/shortcut_settings_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

namespace velora {

namespace {

// While locked, the window's keys go to the lock screen alone: the shell and
// every other view of the window see none of them (the shell watches the
// native window's keys before any view, so this filter, installed later,
// answers first).
class LockedKeyFilter : public QObject {
public:
    explicit LockedKeyFilter(DesktopLockOverlay* overlay) : QObject(overlay), overlay_(overlay) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        LockScreen* screen = overlay_->lockScreen();
        if (!screen || !overlay_->isVisible()) return false;
        auto* handle = qobject_cast<QWindow*>(watched);
        QWidget* top = overlay_->window();
        if (!handle || !top || top->windowHandle() != handle) return false;
        // The keys that reach this window go to the view holding its focus,
        // whether or not the desktop counts the window as the active one.
        QWidget* focus = top->focusWidget();
        if (focus && screen->isAncestorOf(focus)) {
            if (type == QEvent::ShortcutOverride) return false;  // no shortcut of the window takes it
            QApplication::sendEvent(focus, event);
        }
        return true;
    }

private:
    DesktopLockOverlay* overlay_;
};

QCoro::Task<> nothingToDo() { co_return; }

}  // namespace

DesktopLockOverlay::DesktopLockOverlay(ProviderContainer& container, QWidget* child,
                                       std::function<QCoro::Task<>()> relogin, QWidget* parent)
    : QWidget(parent), container_(container), child_(child), relogin_(std::move(relogin)) {
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    LockNotifier* lock = container_.watch(lockProvider, this, [this](LockNotifier* n) { sync(n->isLocked()); });
    sync(lock->isLocked());
}

DesktopLockOverlay::~DesktopLockOverlay() {
    // The lock screen lives in the window, not in this overlay.
    delete screen_.data();
}

void DesktopLockOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

void DesktopLockOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeScreen();
}

void DesktopLockOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A page under the router's top page keeps its overlay, but only the
    // shown one covers the window.
    if (screen_) screen_->hide();
}

bool DesktopLockOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (screen_ && watched == screen_->parentWidget()) {
        if (event->type() == QEvent::Resize) {
            placeScreen();
        } else if (event->type() == QEvent::ChildAdded) {
            // Whatever the window gets later (a dialog, a toast) stays under the lock.
            QPointer<DesktopLockOverlay> self(this);
            QTimer::singleShot(0, this, [self]() {
                if (self) self->placeScreen();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopLockOverlay::placeScreen() {
    if (!screen_) return;
    QWidget* top = window();
    if (screen_->parentWidget() != top) {  // locked before this overlay was put into its window
        screen_->parentWidget()->removeEventFilter(this);
        screen_->setParent(top);
        top->installEventFilter(this);
    }
    screen_->setGeometry(top->rect());
    screen_->setVisible(isVisible());
    screen_->raise();
}

void DesktopLockOverlay::sync(bool locked) {
    if (locked == static_cast<bool>(screen_)) return;
    if (!locked) {
        delete keyFilter_;
        if (child_) child_->setEnabled(true);
        if (QWidget* top = screen_->parentWidget()) top->removeEventFilter(this);
        screen_->deleteLater();
        screen_->hide();
        screen_ = nullptr;
        return;
    }
    ProviderContainer* container = &container_;
    QPointer<ProviderContainer> guard(container);
    auto unlock = [guard]() {
        if (guard) guard->read(lockProvider)->unlock();
    };
    auto disableLockShortcut = [guard]() -> QCoro::Task<> {
        if (!guard) return nothingToDo();
        return guard->read(shortcutSettingsProvider)->disableLockShortcut();
    };
    // The lock screen fills the whole window, above the page and above
    // anything else the window shows (dialogs, toasts).
    QWidget* top = window();
    screen_ = new LockScreen(unlock, relogin_, top, disableLockShortcut);
    top->installEventFilter(this);
    placeScreen();
    // The page keeps its state, but neither the focus nor Tab reaches it.
    if (child_) child_->setEnabled(false);
    keyFilter_ = new LockedKeyFilter(this);
    qApp->installEventFilter(keyFilter_);
}

}  // namespace velora
