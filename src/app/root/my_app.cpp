/*
 * Turns events from the window, the tray, the hot keys and the process into lock, session and
 * window actions. The constructor builds the page tree, connects the engine and installs the
 * handlers, but leaves the tray, the hot keys and the root container to the event loop. Signing in
 * again and quitting are coroutines that hide the window first, sign out next, and navigate or
 * exit last. This object can go during a wait, so the flows that use its members afterwards check
 * a CallGuard.
 */
#include "app/root/my_app.h"

#include "app/lock/desktop_lock_overlay.h"
#include "app/lock/lock_provider.h"
#include "app/lock/lock_screen.h"
#include "app/root/font_scale_wrapper.h"
#include "app/root/root_hotkeys.h"
#include "app/root/screenshot_action.h"
#include "app/root/session_expiry_handler.h"
#include "platform/router/app_router.h"
#include "platform/router/global_key_service.h"
#include "app/windows/main_window_methods.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/desktop/global_hotkeys.h"
#include "platform/desktop/system_tray.h"
#include "platform/desktop/termination_signal.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "shared/update/desktop_update_util.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_util.h"
#include "shared/utils/platform_util.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

namespace {
AppLifecycleUtil::State lifecycleState(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycleUtil::State::Resumed;
    case Qt::ApplicationInactive: return AppLifecycleUtil::State::Inactive;
    case Qt::ApplicationHidden: return AppLifecycleUtil::State::Hidden;
    case Qt::ApplicationSuspended: return AppLifecycleUtil::State::Paused;
    }
    return AppLifecycleUtil::State::Inactive;
}

}  // namespace

MyApp::MyApp(ProviderContainer& container, Engine& engine, QWidget* parent)
    : QWidget(parent), container_(container), engine_(&engine) {
    setObjectName(QStringLiteral("myApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FontScaleWrapper(container_, buildAppContent(), this));

    // Lifecycle, window close and focus.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MyApp::onApplicationStateChanged);
    connect(&engine, &Engine::closeRequested, this, [this] { onCloseRequested(); });
    engine.window()->installEventFilter(this);

    // The main window's method handler for the secondary windows.
    // The handler can outlive this application; the hooks check it is there.
    MainWindowMethodHooks hooks;
    const QPointer<MyApp> app(this);
    hooks.setFontSize = [app](double scale) {
        if (app) app->container_.read(fontSizeProvider)->setFontSize(scale);
    };
    hooks.reregisterHotkeys = [app] {
        if (app) app->reregisterHotKeys();
    };
    hooks.setHotkeysPaused = [app](bool paused) {
        if (app && app->hotKeys_) app->hotKeys_->setPaused(paused);
    };
    installMainWindowMethodHandler(container_, engine, std::move(hooks));

    // Zero timers fire once control is back in the event loop, after the constructor has ended.
    // Until then hotKeys_ is null, which is why the pause hook above tests it.
    QTimer::singleShot(0, this, [this] { setUpTray(); });
    QTimer::singleShot(0, this, [this] { setUpHotKeys(); });

    sessionExpiry_ = new SessionExpiryHandler(SessionExpirySteps::standard([this] { return logout(); }), this);
    sessionExpiry_->install();
    new TerminationSignal([this] { onTerminationSignal(); }, this);

    // The container is held weakly: if it is gone when the timer fires, the root becomes null
    // instead of a dangling pointer.
    QPointer<ProviderContainer> root(&container_);
    QTimer::singleShot(0, this, [root] { ProviderContainer::setRoot(root.data()); });
}

MyApp::~MyApp() {
    // Clears the root only while it is this container; another one set in the meantime stays.
    if (ProviderContainer::root() == &container_) ProviderContainer::setRoot(nullptr);
}

QWidget* MyApp::buildAppContent() {
    // Also fills router_, so router() has its answer once the constructor is done.
    router_ = AppRouter::router(this);
    // Every page shows under the app lock.
    return new DesktopLockOverlay(container_, router_->view(), [this] { return relogin(); });
}

void MyApp::firstFrameDrawn() {
    if (updateCheckScheduled_) return;
    updateCheckScheduled_ = true;
    Clock::instance().singleShot(Clock::Ms(kUpdateCheckDelayMs), this, [this] { runUpdateCheck(); });
}

QCoro::Task<> MyApp::runUpdateCheck() {
    // The context is looked up after the delay, not when the check was scheduled. With no context
    // the check is dropped, and the flag set in firstFrameDrawn() keeps it from being scheduled
    // again.
    QWidget* context = GlobalKeyService::navigatorKey().currentContext();
    if (!context) co_return;
    co_await DesktopUpdateUtil::checkAndPrompt(context, true);
}

void MyApp::setUpTray() {
    SystemTray& tray = SystemTray::instance();
    // The unique connection keeps a repeated set-up from handling one click twice.
    connect(&tray, &SystemTray::menuItemClicked, this, &MyApp::onTrayItem, Qt::UniqueConnection);
    if (auto error = tray.setIcon(kTrayIcon)) Log::w(QStringLiteral("[MainApp] Failed to setup system tray: ") + *error);
    // onTrayItem() compares with these keys, so a key changed here must change there too.
    const QList<TrayMenuItem> items{
        TrayMenuItem{QStringLiteral("show_window"), QStringLiteral("normal"), QStringLiteral("打开窗口"), false},
        TrayMenuItem{QString(), QStringLiteral("separator"), QString(), true},
        TrayMenuItem{QStringLiteral("exit_app"), QStringLiteral("normal"), QStringLiteral("退出"), false},
    };
    if (auto error = tray.setContextMenu(items)) Log::w(QStringLiteral("[MainApp] Failed to setup system tray: ") + *error);
}

void MyApp::setUpHotKeys() {
    QPointer<MyApp> self(this);
    HotKeyActions actions;
    actions.screenshot = [] { takeInteractiveScreenshot(); };
    actions.lock = [self] {
        if (self) self->lockApp();
    };
    actions.showHideWindow = [self] {
        if (self) self->toggleMainWindow();
    };
    hotKeys_ = std::make_unique<RootHotKeys>(GlobalHotKeys::instance(), std::move(actions));
    reregisterHotKeys();
}

void MyApp::reregisterHotKeys() {
    // A request that comes before setUpHotKeys() can be ignored: that method reads the stored
    // configuration itself when it runs.
    if (!hotKeys_) return;
    hotKeys_->apply(UserStorage::instance().getShortcutConfig());
}

void MyApp::toggleMainWindow() {
    if (!engine_) return;
    // A minimised window is out of sight: the key brings it back.
    if (engine_->isVisible() && !engine_->isMinimized())
        engine_->hide();
    else
        engine_->focus();
}

QCoro::Task<> MyApp::lockApp() {
    const CallGuard guard(this);
    // The secondary windows close before the password is looked up, so they go even when there is
    // none and the app stays unlocked.
    co_await DesktopWindowManager::instance().closeAll();
    if (!guard) co_return;
    // Reloaded after the wait and before the test, so that the decision rests on the storage as it
    // is now.
    UserStorage::instance().reload();
    if (UserStorage::instance().hasLockPassword()) container_.read(lockProvider)->lock();
}

QCoro::Task<> MyApp::logout() {
    QPointer<AuthNotifier> auth(container_.read(authProvider));
    co_await auth->logout();
}

QCoro::Task<> MyApp::relogin() {
    const CallGuard guard(this);
    if (engine_) engine_->hide();
    // Every page shows under the lock, so it is lifted here; otherwise the login page would come
    // up behind the lock screen. The window is already hidden, so the unlocked page is not shown
    // meanwhile.
    container_.read(lockProvider)->unlock();
    co_await DesktopAuthWindowUtil::prepareForAuthNavigation();
    if (!guard) co_return;
    co_await logout();
    if (!guard) co_return;
    if (Router* router = GlobalKeyService::navigatorKey().currentRouter()) router->go(QStringLiteral("/login"));
    co_await DesktopAuthWindowUtil::restoreAfterAuthNavigation();
}

QCoro::Task<> MyApp::exitApp() {
    if (exiting_) co_return;  // the first one ends the process
    exiting_ = true;
    if (engine_) engine_->hide();
    // The exit waits for the sign-out to end. Nothing after the wait touches a member, so no guard
    // is needed.
    co_await logout();
    QCoreApplication::exit(0);
}

void MyApp::onTerminationSignal() {
    // A second signal does not wait for the sign-out that the first one began.
    if (terminating_) {
        QCoreApplication::exit(0);
        return;
    }
    terminating_ = true;
    Log::i(QStringLiteral("[MainApp] SIGTERM: signing out and quitting"));
    // A sign-out that cannot reach the server does not hold the end up.
    Clock::instance().singleShot(Clock::Ms(kTerminateGraceMs), this, [] { QCoreApplication::exit(0); });
    // If a quit from the tray is already under way, this call returns at once, and the timer set
    // above still limits the remaining wait to 5 s.
    exitApp();
}

void MyApp::onTrayItem(const QString& key) {
    if (key == QLatin1String("show_window")) {
        if (engine_) engine_->focus();
    } else if (key == QLatin1String("exit_app")) {
        exitApp();
    }
}

void MyApp::onApplicationStateChanged(Qt::ApplicationState state) {
    AppLifecycleUtil::updateState(lifecycleState(state));  // logs the change
    if (state != Qt::ApplicationActive || !engine_) return;
    // An activation while the window is hidden, for example after a close that only hid it, brings
    // it back before new notices are looked for.
    if (!engine_->isVisible()) engine_->focus();
    // Notices published while the app was in the background (failures are logged there).
    container_.read(systemNotificationProvider)->checkAndNotifyNewNotifications();
}

bool MyApp::closeEndsApplication() {
    // The sign-in window keeps no session behind it, and without a tray
    // nothing could bring a hidden window back.
    return !container_.read(authProvider)->state().isLoggedIn || !SystemTray::isTrayAvailable();
}

QCoro::Task<> MyApp::onCloseRequested() {
    if (closeEndsApplication()) {
        co_await exitApp();
        co_return;
    }
    const CallGuard guard(this);
    co_await DesktopWindowManager::instance().closeAll();
    if (!guard) co_return;
    // The window hides 300 ms after the secondary windows have closed. The guard is tested again
    // because this object can go during this wait as well.
    co_await Clock::instance().sleep(Clock::Ms(kCloseHideDelayMs));
    if (!guard) co_return;
    NotificationUtil::clearDesktopUnread();
    if (engine_) engine_->hide();
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    if (engine_ && watched == engine_->window() && event->type() == QEvent::WindowActivate) {
        // Each activation starts its own 2 s timer, and the count is cleared even if the window
        // has lost the focus again by then.
        Clock::instance().singleShot(Clock::Ms(kClearUnreadOnFocusMs), this, [] { NotificationUtil::clearDesktopUnread(); });
    }
    // The activation is only observed; the base class's answer lets it travel on to the window.
    return QWidget::eventFilter(watched, event);
}

}  // namespace velora
