/*
 * Wires the IM core to sign-in, calls, the app lock and the desktop by filling registries with
 * functions and one ports object. Nothing is connected or signed in here; the functions run when
 * their hooks are called.
 */
#include "app/im/im_core.h"

#include "app/im/desktop_im_ui_ports.h"
#include "app/lock/lock_provider.h"
#include "im/im_listener/im_call_ports.h"
#include "im/im_listener/im_lock_port.h"
#include "features/auth/presentation/providers/im_auth_bridge.h"
#include "features/call/application/call_peer_heartbeat.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "features/contacts/data/api/friendship_api.h"
#include "platform/state/provider_container.h"

namespace velora {

void installImAppPorts() {
    ImCallPorts& calls = ImCallPorts::registered();
    calls.consumeIncomingMessage = &CallPeerHeartbeat::consumeIncomingMessage;
    calls.handleUserStatusChanged = &CallPeerHeartbeat::handleUserStatusChanged;
    calls.dismissActiveCallOnForceClose = &DesktopCallWindowLauncher::dismissActiveCallOnForceClose;
    // Unlocks in the container the caller passes, so none is captured here.
    ImLockPort::registered().unlock = [](ProviderContainer& container) { container.read(lockProvider)->unlock(); };
    installFriendRequestPush();
}

void installImCore(ProviderContainer* mainContainer) {
    installImAuthBridge();
    installImSessionHooks(mainContainer);
    installImAppPorts();
    // Ownership of the ports object moves to ImUiPorts.
    ImUiPorts::install(std::make_unique<DesktopImUiPorts>());
}

}  // namespace velora
