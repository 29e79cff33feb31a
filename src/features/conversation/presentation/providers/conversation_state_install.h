#pragma once

namespace velora {

// Once at start-up, before the main window's sign-in holder is first read:
// lets the IM core feed the conversation list of the root state container,
// gives the desktop shell the unread total and lets sign-out close the
// floating notice view.
void installConversationState();

}  // namespace velora
