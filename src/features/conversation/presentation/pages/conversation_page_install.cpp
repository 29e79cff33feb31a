/*
 * Fills the conversationListPage slot of the current ShellNeighbours with a factory that makes a
 * new DesktopConversationPage on each call and returns the raw pointer.
 */
#include "features/conversation/presentation/pages/conversation_page_install.h"

#include "features/conversation/presentation/pages/desktop/desktop_conversation_page.h"
#include "shared/services/shell_neighbours.h"

namespace velora {

void installConversationPage() {
    ShellNeighbours::current().conversationListPage = [](ProviderContainer& container, SearchFocusController* search) {
        return new DesktopConversationPage(container, search);
    };
}

}  // namespace velora
