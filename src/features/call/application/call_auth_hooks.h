#pragma once

#include "features/call/application/active_call_termination_result.h"

#include <QCoroTask>

namespace velora {

// What call support asks of the main window's sign-in holder: its guarded
// active-call termination and its call-active flag. The sign-in holder
// registers itself; until it does, nothing is registered.
class CallAuthHooks {
public:
    virtual ~CallAuthHooks() = default;
    // Ends the running call unless another termination is under way
    // (answers skipped then).
    virtual QCoro::Task<ActiveCallTerminationResult> terminateActiveCallIfNeeded() = 0;
    // True while a call rings or runs.
    virtual bool isCallActive() const = 0;

    static CallAuthHooks* instance() { return instance_; }
    // nullptr unregisters.
    static void install(CallAuthHooks* hooks) { instance_ = hooks; }

private:
    static inline CallAuthHooks* instance_ = nullptr;
};

}  // namespace velora
