#pragma once

namespace velora {

class ChatSdk;

// The SDK the IM managers talk to: the process-wide one, unless a test has
// put its own in place (nullptr restores the process-wide one).
ChatSdk& imSdk();
void setImSdkForTests(ChatSdk* sdk);

}  // namespace velora
