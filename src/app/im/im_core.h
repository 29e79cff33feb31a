#pragma once

// The IM core's start-up: call installImCore() once in the main window's
// engine, with the main window's state container, before the sign-in holder
// is first read. It registers the sign-in side of the IM core (sign-out
// state, sign-out and the user's profile), the IM core's hooks into sign-in
// and sign-out, its reach into the desktop (navigator, toasts, focus,
// notifications) and the ports of installImAppPorts(). Without a container
// the hooks use the root state container (ProviderContainer::setRoot) of the
// moment they run.
#include "app/im/im_session_hooks.h"

namespace velora {

// The IM core's ports into the subsystems above it: call support (heartbeats,
// status changes, a peer's force-close), the app lock (unlocked before a
// forced sign-out) and the contacts feature's friend-request push.
void installImAppPorts();

void installImCore(ProviderContainer* mainContainer = nullptr);

}  // namespace velora
