/*
 * Carries the IM core's requests to the desktop by forwarding them to the global navigator key,
 * the main window, or the toast, sign-in window and notification helpers. The router and the main
 * engine are looked up at the time of each call and not stored, so a call made while there is none
 * finds null.
 */
#include "app/im/desktop_im_ui_ports.h"

#include "platform/router/global_key_service.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "shared/notifications/notification_util.h"
#include "shared/utils/toast_utils.h"

#include <QWidget>

namespace velora {

QWidget* DesktopImUiPorts::navigatorContext() const { return GlobalKeyService::navigatorKey().currentContext(); }

// An empty path stands for "no router at the moment".
QString DesktopImUiPorts::currentPath() const {
    Router* router = GlobalKeyService::navigatorKey().currentRouter();
    return router ? router->currentPath() : QString();
}

// Without a router the request is dropped, not kept for later.
void DesktopImUiPorts::go(const QString& location) {
    if (Router* router = GlobalKeyService::navigatorKey().currentRouter()) router->go(location);
}

void DesktopImUiPorts::showCenterToast(QWidget* context, const QString& text) {
    ToastUtils::showCenterToast(context, text);
}

QCoro::Task<> DesktopImUiPorts::prepareForAuthNavigation() { return DesktopAuthWindowUtil::prepareForAuthNavigation(); }

QCoro::Task<> DesktopImUiPorts::restoreAfterAuthNavigation() {
    return DesktopAuthWindowUtil::restoreAfterAuthNavigation();
}

// nullopt means there is no main window to ask, which callers can tell from false, a window that
// exists but is not active.
std::optional<bool> DesktopImUiPorts::isMainWindowFocused() const {
    Engine* engine = MultiWindow::instance().mainWindow();
    if (!engine || !engine->window()) return std::nullopt;
    return engine->window()->isActiveWindow();
}

QCoro::Task<> DesktopImUiPorts::showNotification(QString title, QString body, QString payload, bool banner) {
    return NotificationUtil::showNotification(std::move(title), std::move(body), std::move(payload), banner);
}

void DesktopImUiPorts::onNotificationClick(const QString& payload) { NotificationUtil::onNotificationClick(payload); }

}  // namespace velora
