#include "features/chat/presentation/providers/chat_state_install.h"

#include "features/chat/presentation/providers/current_chat_conversation.h"
#include "platform/state/provider_container.h"
#include "shared/services/shell_neighbours.h"

namespace velora {

void installChatState() {
    ShellNeighbours& neighbours = ShellNeighbours::current();
    neighbours.currentConversationId = [](ProviderContainer& container) {
        return container.read(currentChatConversationProvider)->currentId();
    };
    neighbours.clearCurrentConversation = [](ProviderContainer& container) {
        container.read(currentChatConversationProvider)->clear();
    };
}

}  // namespace velora
