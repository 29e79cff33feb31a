#pragma once

#include "shared/notifications/notification_ports.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>

namespace velora {

// The notification service of the main window: posts banners for incoming
// messages, friend requests and new system notices (one banner per 300 ms at
// most, a single one standing at a time), keeps the tray tool-tip listing what
// arrived since the user last looked, flashes the tray icon while the main
// window is unfocused, plays the notification sound, sends the unread total to
// the dock badge, asks once per installation for notification permission and
// routes a click on a notification to its page.
//
// All state is static and belongs to the main window; secondary windows never
// initialise the service, so calls there only log.
class NotificationUtil {
public:
    static inline const QString kNormalIcon = QStringLiteral("assets/images/logo.png");
    static inline const QString kFlashIcon = QStringLiteral("assets/images/flash_icon.png");
    static constexpr qint64 kBannerIntervalMs = 300;
    static constexpr int kFlashIntervalMs = 500;
    // Longest tool-tip in UTF-16 code units; longer ones end in "...".
    static constexpr int kToolTipMaxLength = 127;

    // Once per engine: sets the notification facility up with the click
    // handler and the flash icon. False (and still uninitialised, so a later
    // call tries again) when the facility failed; later calls do nothing.
    static QCoro::Task<bool> initialize();
    static bool isInitialized();

    // Handles one notification: a banner unless `banner` is false or the last
    // banner was less than 300 ms ago; the tool-tip list, the sound (when the
    // setting is on and no media preview is open) and flashing (when the main
    // window is unfocused) in every case. Before initialize() only logs.
    static QCoro::Task<> showNotification(QString title, QString body, QString payload, bool banner = true);

    // Stops flashing, withdraws the posted notifications, empties the list
    // and resets the tool-tip.
    static QCoro::Task<> cancelAll();
    // Stops flashing, empties the list and resets the tool-tip; posted
    // notifications stay.
    static void clearDesktopUnread();

    // Sends max(total, 0) to the host's dock badge; failures are only logged.
    static QCoro::Task<> setAppBadgeCount(qint64 total);

    // A click that arrives from the offline push or the friend-request
    // fallback: opens (or reloads) the chat, or pushes the friend requests.
    static void onNotificationClick(const QString& payload);

    // Asks for permission and, once per installation, offers the way to the
    // system's notification settings over `context`.
    static QCoro::Task<> maybePromptNotificationPermission(QPointer<QWidget> context);
    static QCoro::Task<bool> requestPermissions();
    // Opens the desktop's notification settings; false when it could not.
    static bool openSystemNotificationSettings();
    // The same, and when nothing opens them, tells the person over `context`
    // where to turn notifications on by hand.
    static void openSystemNotificationSettingsOrSay(QWidget* context);

    // The chat feature's view of the open conversation (nullptr: none registered).
    static void setChatAccess(std::shared_ptr<NotificationChatAccess> access);

    // The tool-tip text for `count` entries, the last being (title, body).
    static QString toolTipText(qint64 count, const QString& lastTitle, const QString& lastBody);
    // A text longer than 127 code units becomes its first 124 and "...".
    static QString truncate(const QString& text);

    // What the service holds now.
    static qint64 desktopUnreadCount();
    static bool isFlashing();

    // Tests: replaces the outside world (the desktop's ports are used until then).
    static void setPorts(NotificationPorts ports);
    // Tests: forgets every state, stops the flash timer and drops the ports.
    static void resetForTest();

private:
    static void handleDesktopNotificationClick(const QString& payload);
    static QCoro::Task<> showDesktopNotification(QString title, QString body, QString payload, bool banner);
    static void updateTrayTooltip();
    static void startFlashing();
    static void stopFlashing();
    static void restoreNormalIcon();
};

}  // namespace velora
