/*
 * Registers a factory in the shell's neighbours, so the shell gets the conversation list page
 * without naming its class; each call builds a new page.
 */
#include "app/conversation_column/conversation_page_install.h"

#include "app/conversation_column/desktop_conversation_page.h"
#include "shared/services/shell_neighbours.h"

namespace velora {

void installConversationPage() {
    ShellNeighbours::current().conversationListPage = [](ProviderContainer& container, SearchFocusController* search) {
        return new DesktopConversationPage(container, search);
    };
}

}  // namespace velora
