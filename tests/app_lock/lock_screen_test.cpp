/*
 * Checks the lock overlay in a shown window: locking through the lock provider puts a LockScreen
 * over the page, a right password or unlock() takes it away, and the relogin link hands over to a
 * callback. The fixture owns the provider container, the window and a virtual clock; tests change
 * the state through lock() and type through attempt(). The lock state changes at once but the
 * screen may go a little later, so tests wait for screen() to become null. Keys are sent to the
 * native window, so that they take the path of real ones through the application's event filters.
 */
#include "lock_fixture.h"

#include "app/lock/desktop_lock_overlay.h"
#include "app/lock/lock_icon.h"
#include "app/lock/lock_provider.h"
#include "app/lock/lock_screen.h"
#include "features/settings/presentation/providers/shortcut_settings_provider.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/services/window_controller_extention.h"
#include "test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace velora::test {
namespace {

// Records the key presses that reach a window before any view (as the
// desktop shell watches them).
class KeyRecorder : public QObject {
public:
    // Qt calls the application's most recently installed event filter first, so a filter added
    // after this one can swallow a key before it is recorded.
    explicit KeyRecorder(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers a key to the QWindow and then to a widget inside it. Matching the window
        // handle records the key once, at the earlier stage.
        if (event->type() == QEvent::KeyPress && watched == window_->windowHandle())
            keys.append(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    QList<int> keys;

private:
    QWidget* window_;
};

// The state of the application at the moment relogin was called. The flags start as false, so a
// step that was skipped or came too late shows up.
struct ReloginSeen {
    int calls = 0;
    bool mainHidden = false;
    bool windowsForgotten = false;
    bool passwordRemoved = false;
    bool lockShortcutOff = false;
};

// Takes its snapshot inside the callback, because checks made after the test's wait could not tell
// whether a step came before or after relogin. The record is shared, and the QPointer is null once
// the container is gone.
QCoro::Task<> recordRelogin(std::shared_ptr<ReloginSeen> seen, QPointer<ProviderContainer> container) {
    ++seen->calls;
    Engine* main = MultiWindow::instance().mainWindow();
    // Stays false when there is no main window, so a missing engine doesn't pass for a hidden one.
    seen->mainHidden = main && !main->isVisible();
    seen->windowsForgotten = !DesktopWindowManager::instance().isOpen(WindowType::settings);
    seen->passwordRemoved = !UserStorage::instance().hasLockPasswordForUser(QStringLiteral("u1"));
    // Reads the stored settings, so the change must have been saved. If the list holds no lock
    // shortcut, the flag stays false and the test fails.
    for (const ShortcutItem& item : ShortcutSettingsNotifier::readStored(UserStorage::instance()).shortcuts)
        if (item.type == ShortcutType::lock) seen->lockShortcutOff = !item.enabled;
    // The root application's relogin unlocks before it signs out.
    if (container) container->read(lockProvider)->unlock();
    co_return;
}

QCoro::Task<bool> bareWindow(Engine* engine) {
    WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
    engine->setRoot(new QWidget);
    co_return true;
}

// A page (a line edit holding some text) under the lock overlay in a window.
class LockOverlayTest : public SignedInFixture {
protected:
    void SetUp() override {
        SignedInFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QLineEdit;
        page->setText(QStringLiteral("draft"));
        // The callback holds its own reference to the record and only a guarded pointer to the
        // container, so it doesn't depend on the fixture object itself.
        auto relogin = [seen = seen, guard = QPointer<ProviderContainer>(&container)]() {
            return recordRelogin(seen, guard);
        };
        overlay = new DesktopLockOverlay(container, page, relogin);
        // The layout makes the overlay a child of the window, so resetting the window deletes it
        // and leaves the raw overlay pointer dangling.
        layout->addWidget(overlay);
        window->show();
    }
    void TearDown() override {
        // The window goes first, while the container and the clock used by its overlay still
        // exist; those are members and end after TearDown.
        window.reset();
        SignedInFixture::TearDown();
    }

    LockNotifier* lock() { return container.read(lockProvider); }
    LockScreen* screen() const { return overlay->lockScreen(); }
    // Returns when the verification has finished, so the error text and the lock state can be read
    // straight away.
    void attempt(const QString& text) {
        ASSERT_TRUE(screen());
        screen()->input()->setText(text);
        run(screen()->verify());
    }

    // Declared first, so it is destroyed last, and in place before SetUp builds anything that
    // might start a timer.
    ScopedVirtualClock clock;
    ProviderContainer container;
    std::shared_ptr<ReloginSeen> seen = std::make_shared<ReloginSeen>();
    std::unique_ptr<QWidget> window;
    QLineEdit* page = nullptr;
    DesktopLockOverlay* overlay = nullptr;
};

TEST_F(LockOverlayTest, WrongPasswordsKeepItLockedTheRightOneUnlocksThePageUnchanged) {
    storePassword(QStringLiteral(" secret "));
    EXPECT_FALSE(screen());
    lock()->lock();
    ASSERT_TRUE(screen());
    EXPECT_TRUE(screen()->isVisible());
    EXPECT_EQ(screen()->geometry(), overlay->rect());
    EXPECT_FALSE(page->isEnabled());
    // The lock picture is the 136 × 136 asset, not the drawn fallback.
    EXPECT_FALSE(screen()->findChild<LockIcon*>());
    bool picture = false;
    for (const QLabel* label : screen()->findChildren<QLabel*>())
        picture = picture || (label->size() == QSize(136, 136) && !label->pixmap().isNull());
    EXPECT_TRUE(picture);
    // What the window shows later (a dialog, say) stays under the lock screen.
    auto* dialog = new QWidget(window.get());
    dialog->setGeometry(window->rect());
    dialog->show();
    waitUntil([&] { return false; }, 20);
    // childAt() gives the topmost widget at the centre. The dialog was added later and covers the
    // window, so the lock screen must have come back above it. isAncestorOf() is false for the
    // widget itself, so the point has to hit one of the lock screen's children.
    EXPECT_TRUE(screen()->isAncestorOf(window->childAt(window->rect().center())));
    EXPECT_EQ(screen()->unlockButton()->text(), QStringLiteral("解锁"));
    EXPECT_EQ(screen()->reloginButton()->text(), QStringLiteral("忘记密码？重新登录"));

    attempt(QStringLiteral("   "));  // spaces only: nothing happens
    EXPECT_EQ(screen()->errorText(), QString());
    EXPECT_EQ(screen()->input()->text(), QStringLiteral("   "));

    // A prefix, a change of case and an inner space: only spaces at the ends are forgiven.
    for (const QString& wrong : {QStringLiteral("secre"), QStringLiteral("Secret"), QStringLiteral("se cret")}) {
        attempt(wrong);
        ASSERT_TRUE(screen()) << wrong.toStdString();
        EXPECT_TRUE(lock()->isLocked());
        EXPECT_EQ(screen()->errorText(), QStringLiteral("密码错误，请重试"));
        EXPECT_EQ(screen()->input()->text(), QString());
        EXPECT_FALSE(screen()->isVerifying());
    }

    attempt(QStringLiteral("secret"));  // stored with spaces, typed without
    EXPECT_FALSE(lock()->isLocked());
    waitUntil([&] { return !screen(); });
    EXPECT_FALSE(screen());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(page->text(), QStringLiteral("draft"));
}

TEST_F(LockOverlayTest, WithoutAStoredPasswordOnlyTheForgotPasswordLinkLeaves) {
    lock()->lock();
    attempt(QStringLiteral("anything"));
    EXPECT_TRUE(lock()->isLocked());
    EXPECT_EQ(screen()->errorText(), QStringLiteral("密码错误，请重试"));
}

TEST_F(LockOverlayTest, WhileLockedKeysReachOnlyTheLockScreen) {
    KeyRecorder shell(window.get());  // installed first, like the shell
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    lock()->lock();
    screen()->input()->clearFocus();  // whatever took it meanwhile, it comes back
    // The lock screen takes the focus after this delay, so keys sent earlier could miss the field.
    clock->advance(std::chrono::milliseconds(LockScreen::kFocusDelayMs));
    ASSERT_TRUE(screen()->input()->hasFocus());

    QTest::keyClick(window->windowHandle(), Qt::Key_A);
    QTest::keyClick(window->windowHandle(), Qt::Key_B);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    // Even Escape and Ctrl+F, which leave no text in the field, must not get as far as the
    // recorder.
    EXPECT_TRUE(shell.keys.isEmpty());
    EXPECT_EQ(screen()->input()->text(), QStringLiteral("ab"));
    EXPECT_EQ(page->text(), QStringLiteral("draft"));

    lock()->unlock();
    waitUntil([&] { return !screen(); });
    // The same key now gets through, which shows that the list above was empty because of the lock
    // and not because the recorder sees nothing.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(shell.keys, QList<int>{Qt::Key_Escape});
}

// Another window in front (or none, once it is hidden): the keys that reach
// the locked window still go to its password field.
TEST_F(LockOverlayTest, KeysTypedIntoTheLockedWindowReachTheFieldWhileAnotherWindowIsActive) {
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    lock()->lock();
    clock->advance(std::chrono::milliseconds(LockScreen::kFocusDelayMs));
    // focusWidget() names the focus within this window even while another window is active;
    // hasFocus() would be false here.
    ASSERT_EQ(window->focusWidget(), screen()->input());
    QTest::keyClick(window->windowHandle(), Qt::Key_A);
    other.hide();
    QTest::keyClick(window->windowHandle(), Qt::Key_B);
    EXPECT_EQ(screen()->input()->text(), QStringLiteral("ab"));
    EXPECT_EQ(page->text(), QStringLiteral("draft"));
}

TEST_F(LockOverlayTest, ForgotPasswordHidesClosesRemovesThenRelogsIn) {
    Engine* main = MultiWindow::instance().createMainWindow();
    ASSERT_TRUE(main);
    main->show();
    DesktopWindowManager::registerWindowKind(WindowType::settings, bareWindow);
    run(DesktopWindowManager::instance().open(WindowType::settings));
    ASSERT_TRUE(DesktopWindowManager::instance().isOpen(WindowType::settings));
    storePassword(QStringLiteral("secret"));
    lock()->lock();

    QTest::mouseClick(screen()->reloginButton(), Qt::LeftButton);
    // The click starts steps that may finish later, hence the wait. recordRelogin() never suspends
    // between counting and returning, so once calls is 1 its flags are filled in too.
    ASSERT_TRUE(waitUntil([&] { return seen->calls == 1; }));
    // Every step had run when the root application's relogin started.
    EXPECT_TRUE(seen->mainHidden);
    EXPECT_TRUE(seen->windowsForgotten);
    EXPECT_TRUE(seen->passwordRemoved);
    EXPECT_TRUE(seen->lockShortcutOff);
    EXPECT_FALSE(lock()->isLocked());
    waitUntil([&] { return !screen(); });
    EXPECT_FALSE(screen());
}

}  // namespace
}  // namespace velora::test
