#pragma once

#include "features/call/application/active_call_termination_result.h"

#include <QCoroTask>

#include <functional>

namespace velora {

// Ends the running call of this platform: hangs up, then shuts the call
// window down.
class ActiveCallTerminator {
public:
    using HangUp = std::function<void()>;
    using IsCallActive = std::function<bool()>;
    using Shutdown = std::function<QCoro::Task<>()>;

    ActiveCallTerminator(HangUp hangUp, IsCallActive isCallActive, Shutdown shutdown);

    // Without `force`, does nothing (skipped) while no call is active;
    // otherwise hangs up, waits for the shutdown and answers desktopShutdown.
    QCoro::Task<ActiveCallTerminationResult> terminateIfNeeded(bool force);

private:
    HangUp hangUp_;
    IsCallActive isCallActive_;
    Shutdown shutdown_;
};

// The terminator of this platform: nothing to hang up, the call kit's call
// state as the active-call test, the call window launcher's shutdown.
ActiveCallTerminator createPlatformActiveCallTerminator();

}  // namespace velora
