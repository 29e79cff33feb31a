#pragma once

namespace velora {

// Once at start-up: gives the desktop shell the open conversation and the
// way to close it, and the notification service the open chat to reload.
void installChatState();

}  // namespace velora
