/*
 * Forwards what the IM core asks of its surroundings to the router, toast, window and notification
 * helpers. The virtual methods hold the defaults, and instance() chooses between the default
 * object and one set for tests.
 */
#include "core/im/im_listener/im_ui_ports.h"

#include "app/routes/global_key_service.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "shared/utils/notification_util.h"
#include "shared/utils/toast_utils.h"

#include <QWidget>

namespace velora {

namespace {
// The pointer is not owned: whoever sets it must keep the object alive until it is unset.
ImUiPorts*& testPorts() {
    static ImUiPorts* ports = nullptr;
    return ports;
}
}  // namespace

QWidget* ImUiPorts::navigatorContext() const { return GlobalKeyService::navigatorKey().currentContext(); }

QString ImUiPorts::currentPath() const {
    Router* router = GlobalKeyService::navigatorKey().currentRouter();
    return router ? router->currentPath() : QString();
}

void ImUiPorts::go(const QString& location) {
    // Without a router the request is dropped, not kept for later.
    if (Router* router = GlobalKeyService::navigatorKey().currentRouter()) router->go(location);
}

void ImUiPorts::showCenterToast(QWidget* context, const QString& text) { ToastUtils::showCenterToast(context, text); }

QCoro::Task<> ImUiPorts::prepareForAuthNavigation() { return DesktopAuthWindowUtil::prepareForAuthNavigation(); }

QCoro::Task<> ImUiPorts::restoreAfterAuthNavigation() { return DesktopAuthWindowUtil::restoreAfterAuthNavigation(); }

std::optional<bool> ImUiPorts::isMainWindowFocused() const {
    Engine* engine = MultiWindow::instance().mainWindow();
    // An absent engine or window gives nullopt, so a caller can tell "unknown" from "not focused".
    if (!engine || !engine->window()) return std::nullopt;
    return engine->window()->isActiveWindow();
}

QCoro::Task<> ImUiPorts::showNotification(QString title, QString body, QString payload, bool banner) {
    return NotificationUtil::showNotification(std::move(title), std::move(body), std::move(payload), banner);
}

void ImUiPorts::onNotificationClick(const QString& payload) { NotificationUtil::onNotificationClick(payload); }

ImUiPorts& ImUiPorts::instance() {
    static ImUiPorts desktop;
    // Looked up on each call; a reference kept from before setForTests still names the earlier
    // object.
    ImUiPorts* ports = testPorts();
    return ports ? *ports : desktop;
}

void ImUiPorts::setForTests(ImUiPorts* ports) { testPorts() = ports; }

}  // namespace velora
