#pragma once

namespace velora {

// Once at start-up: gives the desktop shell the open conversation and the
// way to close it.
void installChatState();

}  // namespace velora
