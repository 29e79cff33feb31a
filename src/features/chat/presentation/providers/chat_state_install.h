#pragma once

namespace velora {

// Once at start-up: gives the desktop shell the open conversation and the
// way to close it, the notification service the open chat to reload, and
// the IM core the chat states it feeds.
void installChatState();

}  // namespace velora
