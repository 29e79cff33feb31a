/*
 * Connects the notification service's seams to the running desktop application. Each adapter is a
 * thin forwarder that looks up its singleton, router or main window at the time of the call, so
 * the ports can be built before those exist and follow them when they change. The exception is the
 * preferences adapter, which holds a reference to the storage it was given. desktop() assembles
 * the full set, and a missing router or window becomes a no-op, an empty value or an error text
 * instead of a crash.
 */
#include "shared/notifications/notification_ports.h"

#include "platform/router/global_key_service.h"
#include "core/storage/user_storage.h"
#include "shared/services/global_audio_player.h"
#include "platform/desktop/freedesktop_notifications.h"
#include "platform/desktop/notification_settings_launcher.h"
#include "platform/desktop/system_tray.h"
#include "platform/router/router.h"
#include "platform/windows/method_channel.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"

#include <QJsonObject>
#include <QWidget>

namespace velora {

namespace {
constexpr auto kBadgeChannel = "com.velora/app_badge";

// Passes the tray's result through unchanged: an error text on failure, nothing on success.
class DesktopTray final : public NotificationTray {
public:
    std::optional<QString> setIcon(const QString& assetPath) override {
        return SystemTray::instance().setIcon(assetPath);
    }
    std::optional<QString> setToolTip(const QString& text) override {
        return SystemTray::instance().setToolTip(text);
    }
};

// The router may be absent, so every call fetches it afresh and checks it. Without one, canPop()
// is false, which ends a loop that pops until nothing is left, and the navigation calls do
// nothing.
class RouterNavigator final : public NotificationNavigator {
public:
    bool hasContext() const override { return router() != nullptr; }
    bool canPop() const override { return router() && router()->canPop(); }
    void pop() override {
        if (Router* r = router()) r->pop();
    }
    void push(const QString& location) override {
        if (Router* r = router()) r->push(location);
    }
    void replace(const QString& location) override {
        if (Router* r = router()) r->replace(location);
    }

private:
    static Router* router() { return GlobalKeyService::navigatorKey().currentRouter(); }
};

class PlayerSound final : public NotificationSound {
public:
    void play() override { GlobalAudioPlayer::playNotification(); }
};

class HostBadgeChannel final : public NotificationBadgeChannel {
public:
    QCoro::Task<MethodReply> setBadgeCount(qint64 count) override {
        // The channel is made for each call, so it addresses whichever main window is current
        // then.
        const MethodChannel channel(QString::fromLatin1(kBadgeChannel), MultiWindow::instance().mainWindow());
        return channel.invokeMethod(QStringLiteral("setBadgeCount"), QJsonObject{{QStringLiteral("count"), count}});
    }
};

class MainWindow final : public NotificationWindow {
public:
    std::optional<bool> isFocused() const override {
        Engine* engine = MultiWindow::instance().mainWindow();
        // Having no engine or no window yet is reported as unknown, not as unfocused; the caller
        // decides what that means.
        if (!engine || !engine->window()) return std::nullopt;
        return engine->window()->isActiveWindow();
    }
    std::optional<QString> restore() override {
        Engine* engine = MultiWindow::instance().mainWindow();
        // Only the engine is checked here, unlike in isFocused(), and success means that the focus
        // request was made, not that the focus was confirmed.
        if (!engine) return QStringLiteral("没有主窗口");
        engine->focus();
        return std::nullopt;
    }
    bool isMediaPreviewOpen() const override {
        return DesktopWindowManager::instance().isOpen(WindowType::mediaPreview);
    }
};

// The storage is borrowed, not owned, so it must outlive every holder of this adapter. Settings
// are read on each call, so a changed sound setting counts from the next notification.
class StoragePreferences final : public NotificationPreferences {
public:
    explicit StoragePreferences(UserStorage& storage) : storage_(storage) {}
    bool isSoundEnabled() const override { return storage_.isDesktopNotificationSoundEnabled(); }
    bool hasPromptedPermission() const override { return storage_.hasPromptedNotificationPermission(); }
    void setPromptedPermission() override { storage_.setHasPromptedNotificationPermission(); }

private:
    UserStorage& storage_;
};
}  // namespace

// Takes the storage as an argument so that preferences can be backed by one other than the
// process-wide instance.
std::shared_ptr<NotificationPreferences> NotificationPorts::storagePreferences(UserStorage& storage) {
    return std::make_shared<StoragePreferences>(storage);
}

// Fills every member of the struct. The adapters are shared pointers, so a copy of the result
// refers to the same objects and keeps them alive.
NotificationPorts NotificationPorts::desktop() {
    NotificationPorts ports;
    ports.notifications = std::make_shared<FreedesktopNotifications>();
    ports.tray = std::make_shared<DesktopTray>();
    ports.navigator = std::make_shared<RouterNavigator>();
    ports.sound = std::make_shared<PlayerSound>();
    ports.badge = std::make_shared<HostBadgeChannel>();
    ports.window = std::make_shared<MainWindow>();
    ports.preferences = storagePreferences(UserStorage::instance());
    ports.openSettings = [] { return NotificationSettingsLauncher::open(); };
    return ports;
}

}  // namespace velora
