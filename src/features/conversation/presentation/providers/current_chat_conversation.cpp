#include "features/conversation/presentation/providers/current_chat_conversation.h"

#include "shared/services/chat_holders.h"

namespace velora {

void CurrentChatConversation::setConversationId(const QString& conversationID) {
    const QString old = currentId();
    if (old == conversationID) return;
    // Only a chat that exists has anything to stop; the notices entry never has one.
    if (!old.isEmpty())
        if (const auto& leave = ChatHolders::current().leave) leave(container_, old, /*clearHighlight=*/true);
    setState(CurrentConversationInfo{conversationID, state().conversationID});
}

void CurrentChatConversation::clear() {
    const QString old = currentId();
    if (!old.isEmpty())
        if (const auto& leave = ChatHolders::current().leave) leave(container_, old, /*clearHighlight=*/false);
    setState(CurrentConversationInfo{});
}

}  // namespace velora
