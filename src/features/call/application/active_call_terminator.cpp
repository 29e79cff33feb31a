/*
 * Ends a call through three injected functions: a test for a running call, a hang-up and an
 * awaited shutdown. The factory at the end binds them for this platform.
 */
#include "features/call/application/active_call_terminator.h"

#include "features/call/application/call_state_store.h"
#include "features/call/application/desktop_call_window_launcher.h"

namespace velora {

namespace {
void hangUpNothing() {}
// CallStateStore::currentCall answers an empty record, so this is false and the platform's
// terminator acts only when forced.
bool platformCallActive() { return CallStateStore::currentCall().hasCall(); }
}  // namespace

ActiveCallTerminator::ActiveCallTerminator(HangUp hangUp, IsCallActive isCallActive, Shutdown shutdown)
    : hangUp_(std::move(hangUp)), isCallActive_(std::move(isCallActive)), shutdown_(std::move(shutdown)) {}

QCoro::Task<ActiveCallTerminationResult> ActiveCallTerminator::terminateIfNeeded(bool force) {
    // With force the test is not even called.
    if (!force && !isCallActive_()) co_return ActiveCallTerminationResult::skipped;
    hangUp_();
    Shutdown shutdown = shutdown_;  // the terminator may go while this waits
    co_await shutdown();
    co_return ActiveCallTerminationResult::desktopShutdown;
}

ActiveCallTerminator createPlatformActiveCallTerminator() {
    return ActiveCallTerminator(&hangUpNothing, &platformCallActive, &DesktopCallWindowLauncher::shutdown);
}

}  // namespace velora
