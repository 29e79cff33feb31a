/*
 * Starts the application's windows: installAppEntry registers the routes and gives the
 * multi-window hub one coroutine for the main window and one for the secondary kinds. For a kind
 * it knows, a coroutine sizes the engine through applyLook, gives it a root widget and reports
 * success as a bool. The main start also installs the state hooks before MyApp is built, and waits
 * for a first frame before it removes the splash. Engines are held through QPointer and checked
 * again after waits, since one can be destroyed while a coroutine is suspended.
 */
#include "app/entry/app_entry.h"

#include "app/entry/window_kinds.h"
#include "app/root/font_scale_wrapper.h"
#include "app/root/my_app.h"
#include "app/shell/desktop_shell.h"
#include "app/splash/splash_page.h"
#include "app/windows/image_editor_app.h"
#include "app/windows/media_preview_app.h"
#include "app/windows/settings_app.h"
#include "app/im/im_core.h"
#include "app/lock/set_lock_password_manager.h"
#include "core/storage/user_storage.h"
#include "features/auth/auth_routes.h"
#include "features/chat/presentation/providers/chat_state_install.h"
#include "features/chat/routes/chat_routes.h"
#include "app/conversation_column/conversation_page_install.h"
#include "features/conversation/presentation/providers/conversation_state_install.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "app/contacts_column/contacts_list_page_install.h"
#include "features/notification/presentation/pages/notification_routes.h"
#include "features/contacts/presentation/providers/contacts_state_install.h"
#include "features/contacts/presentation/providers/group_state_install.h"
#include "features/contacts/routes/contacts_routes.h"
#include "features/profile/presentation/pages/profile_install.h"
#include "features/profile/routes/profile_routes.h"
#include "features/search/presentation/pages/search_routes.h"
#include "features/search/presentation/providers/search_state_install.h"
#include "features/settings/presentation/account_pages/account_pages_install.h"
#include "features/settings/presentation/pages/desktop_shortcut_settings_content.h"
#include "features/settings/routes/settings_routes.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"
#include "platform/windows/method_channel.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/ui_turn.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/window_controller_extention.h"
#include "shared/services/global_audio_player.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_util.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/utils/platform_util.h"
#include "shared/widgets/window_controls.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace velora {

namespace {
// 2000 MiB, that is 2000 × 1,048,576 bytes; it is passed to the image cache together with the
// image count below.
constexpr qint64 kImageCacheBytes = 2'097'152'000;
constexpr int kImageCacheImages = 20'000;
const QColor kMainBackground(0xF5, 0xF5, 0xF5);
// Null until startMainWindow sets it, and null again once the widget is destroyed. The early-close
// handler reads it to learn whether the root application exists yet.
QPointer<MyApp> theMainApp;

// The design size is not set as it stands: PlatformUtil::scaledSize derives the size from it and
// the minimum, for settings from 800 by 700 and 600 by 450. Centering comes last because the
// position depends on the final size.
void applyLook(Engine& engine, WindowKind kind) {
    const WindowLook look = windowLook(kind);
    engine.setMinimumSize(look.minimumSize);
    engine.setSize(PlatformUtil::scaledSize(look.designSize.width(), look.designSize.height(),
                                            look.minimumSize.width(), look.minimumSize.height()));
    engine.setTitle(look.title);
    engine.center();
}

// The secondary windows' page, built in one place.
QWidget* settingsContent(ProviderContainer& container) {
    return new FontScaleWrapper(container, new SettingsApp(container));
}

// Compares only when both ids are present. A mismatch is logged as a warning and the window still
// opens.
void noteMainWindowId(const WindowStart& start) {
    // Every window runs in this process, so the main window id is one value
    // set by the main window itself; a secondary window's argument is only
    // checked against it.
    const auto& known = DesktopWindowManager::instance().mainWindowId();
    if (start.mainWindowId && known && *start.mainWindowId != *known)
        Log::w(QStringLiteral("[Entry] mainWindowId argument ") + *start.mainWindowId +
               QStringLiteral(" differs from the main window ") + *known);
}

// Waits until the window has drawn the content once (at once for a hidden window).
QCoro::Task<> firstFrame(QPointer<Engine> engine) {
    co_await nextUiTurn();
    // The engine may be gone after the wait, hence the check. repaint() paints at once, where
    // update() would only queue a paint, so the content is drawn when the coroutine ends.
    if (engine && engine->isVisible() && engine->root()) engine->window()->repaint();
}
}  // namespace

MyApp* mainApp() { return theMainApp.data(); }

void installAppEntry() {
    UserStorage::instance().init();
    PlatformUtil::initScreenInfo();

    // Every route before the router is first built.
    registerSplashRoute();
    registerAuthRoutes();
    registerDesktopShellRoutes();
    registerChatRoutes();
    installProfilePages();
    registerProfileRoutes();
    registerSettingsRoutes();
    installSettingsAccountPages();
    LockPasswordDialogSlot::registered().show = SetLockPasswordManager::show;
    registerNotificationRoutes();
    registerContactsRoutes();
    installGroupPages();
    registerUserPageRoutes();
    registerSearchRoutes();
    registerGroupRoutes();

    MultiWindow::instance().setMainWindowEntry(startMainWindow);
    // The three kinds share one entry, which tells them apart by the "type" in the engine's
    // arguments.
    for (WindowType type : {WindowType::settings, WindowType::mediaPreview, WindowType::imageEditor})
        DesktopWindowManager::registerWindowKind(type, startSecondaryWindow);
}

// False for a null engine, for arguments of the wrong type and for a failed custom initialisation.
// The look is applied before the root is set, and focus is requested last.
QCoro::Task<bool> startSecondaryWindow(Engine* engineArg) {
    QPointer<Engine> engine(engineArg);
    if (!engine) co_return false;
    Log::d(QStringLiteral("[Entry] window ") + engine->id() + QStringLiteral(" arguments: ") + engine->arguments());
    const auto read = readWindowStart(engine->arguments());
    if (const auto* error = std::get_if<WindowStartError>(&read)) {
        Log::e(QStringLiteral("[Entry] bad creation arguments: ") + error->message);
        co_return false;
    }
    // The error alternative has already returned above, so std::get cannot throw here.
    const WindowStart start = std::get<WindowStart>(read);
    if (!WindowControllerExtension::doCustomInitialize(WindowController::of(*engine))) co_return false;
    noteMainWindowId(start);

    switch (start.kind) {
    case WindowKind::settings: {
        applyLook(*engine, start.kind);
        // The settings window gets a state container of its own, while the preview and editor
        // roots are built without one.
        auto* container = new ProviderContainer(engine->window());
        engine->setRoot(settingsContent(*container));
        engine->focus();
        co_return true;
    }
    case WindowKind::mediaPreview: {
        MediaStorageService::init();
        applyLook(*engine, start.kind);
        engine->setRoot(new MediaPreviewApp(start.mediaList, start.currentIndex, start.conversationID,
                                            start.restrictToSameMediaType));
        engine->focus();
        co_return true;
    }
    case WindowKind::imageEditor:
        applyLook(*engine, start.kind);
        engine->setRoot(new ImageEditorApp(start.imagePath));
        engine->focus();
        co_return true;
    // Reached for text that is no JSON object (main) or for an unknown "type" (none). No look or
    // root is set, yet the start counts as successful.
    case WindowKind::main:
    case WindowKind::none:
        break;
    }
    co_return true;
}

// False means that the engine was null or vanished during one of the waits.
QCoro::Task<bool> startMainWindow(Engine* engineArg) {
    QPointer<Engine> engine(engineArg);
    if (!engine) co_return false;
    // A close before the root application handles closes hides the window,
    // and the start-up then leaves it hidden.
    auto closedDuringStart = std::make_shared<bool>(false);
    const QMetaObject::Connection earlyClose =
        QObject::connect(engine.data(), &Engine::closeRequested, engine.data(), [closedDuringStart, engine] {
            *closedDuringStart = true;
            // Once theMainApp is set, a close is still recorded in the flag, but hiding the window
            // is no longer done here. The flag is shared because this handler can run while the
            // coroutine is suspended.
            if (engine && !theMainApp) engine->hide();
        });
    // Set before the first wait, so that a secondary window opened meanwhile has an id to check
    // its argument against.
    DesktopWindowManager::instance().setMainWindowId(engine->id());
    WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));

    NetworkImageCache::instance().setMemoryLimits(kImageCacheBytes, kImageCacheImages);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        Log::d(QStringLiteral("[Entry] device pixel ratio: ") + QString::number(screen->devicePixelRatio()));

    if (!(engine->window()->windowFlags() & Qt::FramelessWindowHint)) {
        // Qt hides a window whose flags change, so a visible one must be shown again; a hidden one
        // stays hidden.
        const bool wasVisible = engine->isVisible();
        engine->window()->setWindowFlag(Qt::FramelessWindowHint, true);
        if (wasVisible) engine->show();
    }
    // Without the window manager's frame, the window's own edges resize it.
    installResizeEdges(engine->window());
    applyLook(*engine, WindowKind::main);
    engine->setBackgroundColor(kMainBackground);

    MediaStorageService::init();
    co_await NotificationUtil::initialize();
    // The code below uses the engine's window, so a start whose engine died during the wait has to
    // end here.
    if (!engine) co_return false;

    // The hooks that take a container and MyApp share this one, so both work on the same state.
    auto* container = new ProviderContainer(engine->window());
    // Before the sign-in holder is first read: it copies the IM core's and
    // the contacts' hooks.
    installContactsState(container);
    installImCore(container);
    installConversationState();
    installConversationPage();
    installContactsListPage();
    installSearchState();
    installChatState();
    installGroupsState(container);
    auto* app = new MyApp(*container, *engine);
    theMainApp = app;
    engine->setRoot(app);

    co_await firstFrame(engine);
    if (!engine) co_return false;
    // The voice and notification sound players are made after the first frame.
    QTimer::singleShot(0, [] {
        GlobalAudioPlayer::instance();
        GlobalAudioPlayer::initNotificationPlayer();
    });

    const MethodChannel splash(QStringLiteral("com.velora/splash"), engine);
    auto removing = splash.invokeMethod(QStringLiteral("removeSplash"));
    const MethodReply reply = co_await removing;
    // A failed reply does not end the start; the window is still shown.
    if (!reply.ok()) Log::d(QStringLiteral("[Entry] removeSplash: ") + reply.describe());
    if (!engine) co_return false;
    // Disconnected only after the last wait, so a close during an earlier wait is still recorded.
    // Nothing suspends between here and the test of the flag.
    QObject::disconnect(earlyClose);
    if (!*closedDuringStart) {
        engine->show();
        engine->focus();
    }
    // Called even when the window stays hidden after an early close.
    if (theMainApp) theMainApp->firstFrameDrawn();
    co_return true;
}

}  // namespace velora
