#pragma once

#include "platform/desktop/local_notifications.h"
#include "platform/windows/method_call.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

class UserStorage;

// What the notification service reaches outside itself, one small seam each.
// Tray and window calls give an error text on failure, nothing on success.

// The tray icon.
class NotificationTray {
public:
    virtual ~NotificationTray() = default;
    virtual std::optional<QString> setIcon(const QString& assetPath) = 0;
    virtual std::optional<QString> setToolTip(const QString& text) = 0;
};

// The main window's router, reached through the root navigator key.
class NotificationNavigator {
public:
    virtual ~NotificationNavigator() = default;
    // Whether the navigator key has a mounted context; nothing else is asked without one.
    virtual bool hasContext() const = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void push(const QString& location) = 0;
    virtual void replace(const QString& location) = 0;
};

// The notification sound (the shared audio player's notification player).
class NotificationSound {
public:
    virtual ~NotificationSound() = default;
    // Starts the sound; never waits for it.
    virtual void play() = 0;
};

// The host's dock-badge channel.
class NotificationBadgeChannel {
public:
    virtual ~NotificationBadgeChannel() = default;
    virtual QCoro::Task<MethodReply> setBadgeCount(qint64 count) = 0;
};

// The main window and the window registry.
class NotificationWindow {
public:
    virtual ~NotificationWindow() = default;
    // Whether the main window has the focus; nothing when that cannot be read.
    virtual std::optional<bool> isFocused() const = 0;
    // Shows the main window and gives it the focus.
    virtual std::optional<QString> restore() = 0;
    virtual bool isMediaPreviewOpen() const = 0;
};

// The chat view of the root state container. The chat feature registers it
// (NotificationUtil::setChatAccess); until then no conversation counts as open.
class NotificationChatAccess {
public:
    virtual ~NotificationChatAccess() = default;
    // The conversation open in the chat view, or nothing.
    virtual std::optional<QString> openConversationId() const = 0;
    virtual void reloadMessages(const QString& conversationId) = 0;
};

// The user's settings and the installation's flags the service reads.
class NotificationPreferences {
public:
    virtual ~NotificationPreferences() = default;
    virtual bool isSoundEnabled() const = 0;
    virtual bool hasPromptedPermission() const = 0;
    virtual void setPromptedPermission() = 0;
};

struct NotificationPorts {
    std::shared_ptr<LocalNotifications> notifications;
    std::shared_ptr<NotificationTray> tray;
    std::shared_ptr<NotificationNavigator> navigator;
    std::shared_ptr<NotificationSound> sound;
    std::shared_ptr<NotificationBadgeChannel> badge;
    std::shared_ptr<NotificationWindow> window;
    std::shared_ptr<NotificationPreferences> preferences;
    // Opens the desktop's notification settings; false when it could not.
    std::function<bool()> openSettings;

    // The real ones: freedesktop notifications on the session bus, the system
    // tray, the app router, the shared audio player, the host's badge channel
    // on the main window, the window registry and the user storage.
    static NotificationPorts desktop();
    // Preferences kept in `storage` (the desktop ports use the process's storage).
    static std::shared_ptr<NotificationPreferences> storagePreferences(UserStorage& storage);
};

}  // namespace velora
