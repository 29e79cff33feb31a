/*
 * Gives the IM core one access point to the window around it, with do-nothing defaults in the base
 * class. instance() looks for the test ports, then the installed ones, then a plain ImUiPorts.
 */
#include "im/im_listener/im_ui_ports.h"

namespace velora {

namespace {
// Returned by reference so that setForTests can replace the pointer; the test keeps ownership.
ImUiPorts*& testPorts() {
    static ImUiPorts* ports = nullptr;
    return ports;
}
std::unique_ptr<ImUiPorts>& installedPorts() {
    static std::unique_ptr<ImUiPorts> ports;
    return ports;
}
}  // namespace

QWidget* ImUiPorts::navigatorContext() const { return nullptr; }

QString ImUiPorts::currentPath() const { return {}; }

void ImUiPorts::go(const QString&) {}

void ImUiPorts::showCenterToast(QWidget*, const QString&) {}

QCoro::Task<> ImUiPorts::prepareForAuthNavigation() { co_return; }

QCoro::Task<> ImUiPorts::restoreAfterAuthNavigation() { co_return; }

std::optional<bool> ImUiPorts::isMainWindowFocused() const { return std::nullopt; }

QCoro::Task<> ImUiPorts::showNotification(QString, QString, QString, bool) { co_return; }

void ImUiPorts::onNotificationClick(const QString&) {}

ImUiPorts& ImUiPorts::instance() {
    static ImUiPorts none;
    if (ImUiPorts* ports = testPorts()) return *ports;
    if (const auto& ports = installedPorts()) return *ports;
    return none;
}

// Replacing the ports destroys the former ones, so a reference from instance() must not be kept
// across this call.
void ImUiPorts::install(std::unique_ptr<ImUiPorts> ports) { installedPorts() = std::move(ports); }

void ImUiPorts::setForTests(ImUiPorts* ports) { testPorts() = ports; }

}  // namespace velora
