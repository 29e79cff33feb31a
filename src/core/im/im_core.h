#pragma once

// The IM core's start-up: call installImCore() once in the main window's
// engine, with the main window's state container, before the sign-in holder
// is first read. It registers the sign-in side of the IM core (sign-out
// state, sign-out and the user's profile) and the IM core's hooks into
// sign-in and sign-out. Without a container the hooks use the root state
// container (ProviderContainer::setRoot) of the moment they run.
#include "core/im/im_listener/im_session_hooks.h"
#include "features/auth/presentation/providers/im_auth_bridge.h"

namespace velora {

inline void installImCore(ProviderContainer* mainContainer = nullptr) {
    installImAuthBridge();
    installImSessionHooks(mainContainer);
}

}  // namespace velora
