/*
 * Hands out the process-wide instances and lets a logout succeed after one trip through the event
 * loop, without contacting any service.
 */
#include "platform/chat_sdk/call_engine_stub.h"

#include "platform/chat_sdk/sdk_awaiters.h"

namespace velora {

CallEngine& CallEngine::instance() {
    static CallEngine engine;
    return engine;
}

void CallEngine::removeObserver(CallObserver* /*observer*/) {}

CallKit& CallKit::instance() {
    static CallKit kit;
    return kit;
}

QCoro::Task<SdkCode> CallKit::logout() {
    SdkPostedResume resume;
    co_await resume;
    co_return SdkCode{};
}

}  // namespace velora
