#pragma once

namespace velora {

// Once at start-up: the desktop shell's list column shows the conversation
// list page on the conversation side.
void installConversationPage();

}  // namespace velora
