#pragma once

#include <functional>

namespace velora {

class ProviderContainer;

// The app lock, which sits above the IM core: a forced sign-out unlocks it
// first, so the sign-in pages are not hidden behind the lock screen. The
// start-up installs it; unset, nothing is unlocked.
struct ImLockPort {
    std::function<void(ProviderContainer& container)> unlock;

    static ImLockPort& registered();
};

}  // namespace velora
