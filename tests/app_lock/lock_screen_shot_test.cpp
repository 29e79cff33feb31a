// Draws the lock screen over the signed-in shell (or the set-password
// dialog) and saves it as a PNG at
// $VELORA_SHOT (run with --gtest_also_run_disabled_tests, under Xvfb or
// offscreen) so that the look can be checked by eye.
#include "lock_fixture.h"

#include "app/lock/desktop_lock_overlay.h"
#include "app/lock/lock_provider.h"
#include "app/lock/lock_password_dialog.h"
#include "app/lock/lock_screen.h"
#include "app/lock/set_lock_password_manager.h"
#include "platform/router/app_router.h"
#include "app/shell/desktop_shell.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "test_util.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace velora::test {
namespace {

// The overlay takes a relogin callback; this one finishes at once, as the picture is taken without
// using the relogin link.
QCoro::Task<> noRelogin() { co_return; }

using LockScreenShot = SignedInFixture;

TEST_F(LockScreenShot, DISABLED_SavesTheLockScreenOverTheShell) {
    const QString path = qEnvironmentVariable("VELORA_SHOT");
    if (path.isEmpty()) GTEST_SKIP() << "VELORA_SHOT names no file";
    ScopedVirtualClock clock;
    auto* container = new ProviderContainer;
    QWidget window;
    // Makes the window the container's owner, so the container is deleted with it when the test
    // ends.
    container->setParent(&window);
    ProviderContainer::setRoot(container);
    window.resize(968, 711);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    // The routes are registered before the router is built from the configuration, so that it can
    // go to /conversation.
    registerDesktopShellRoutes();
    Router* router = new Router(AppRouter::config(), &window);
    auto* overlay = new DesktopLockOverlay(*container, router->view(), noRelogin);
    layout->addWidget(overlay);
    router->go(QStringLiteral("/conversation"));
    window.show();
    // The condition is never true, so the whole timeout passes and the shell has time to load and
    // be laid out.
    waitUntil([] { return false; }, 300);

    container->read(lockProvider)->lock();
    // The fixture stores no lock password, so this attempt fails and brings up the error text. A
    // failed attempt empties the field, so new text is set afterwards for the picture to show
    // both.
    overlay->lockScreen()->input()->setText(QStringLiteral("wrong"));
    run(overlay->lockScreen()->verify());
    overlay->lockScreen()->input()->setText(QStringLiteral("abc"));
    waitUntil([] { return false; }, 300);
    ASSERT_TRUE(window.grab().save(path));
    // The root pointer and the registered routes would outlive this test, so both are dropped
    // while the container still exists.
    ProviderContainer::setRoot(nullptr);
    AppRouter::clearRegistrations();
}

TEST_F(LockScreenShot, DISABLED_SavesTheSetPasswordDialog) {
    const QString path = qEnvironmentVariable("VELORA_SHOT");
    if (path.isEmpty()) GTEST_SKIP() << "VELORA_SHOT names no file";
    QWidget window;
    window.resize(520, 560);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    auto result = SetLockPasswordManager::show(&window);
    SetLockPasswordManager::current()->passwordField()->setText(QStringLiteral("abcd"));
    // Real time runs here, unlike in the test above, so the wait also lets the dialog's delayed
    // focus happen before the picture is taken.
    waitUntil([] { return false; }, 400);
    ASSERT_TRUE(window.grab().save(path));
    SetLockPasswordManager::hide();
}

}  // namespace
}  // namespace velora::test
