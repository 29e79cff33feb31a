/*
 * Keeps the override in one function-local static pointer that each imSdk() call reads afresh, so
 * a swap affects later calls only.
 */
#include "im/im_managers/im_sdk.h"

#include "platform/chat_sdk/chat_sdk.h"

namespace velora {

namespace {
ChatSdk*& overrideSdk() {
    static ChatSdk* sdk = nullptr;
    return sdk;
}
}  // namespace

ChatSdk& imSdk() {
    ChatSdk* sdk = overrideSdk();
    return sdk ? *sdk : ChatSdk::instance();
}

void setImSdkForTests(ChatSdk* sdk) { overrideSdk() = sdk; }

}  // namespace velora
