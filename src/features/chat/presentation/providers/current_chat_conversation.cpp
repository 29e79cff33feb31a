/*
 * Tracks which conversation is open and the one before it, and stops the heartbeat of the chat
 * being left through its notifier in the container.
 */
#include "features/chat/presentation/providers/current_chat_conversation.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "platform/state/provider_container.h"

namespace velora {

void CurrentChatConversation::setConversationId(const QString& conversationID) {
    const QString old = currentId();
    if (old == conversationID) return;
    // Only a chat that exists has anything to stop; the notices entry never has one.
    if (!old.isEmpty() && container_.exists(chatProvider, old)) {
        ChatNotifier* chat = container_.read(chatProvider, old);
        chat->stopHeartbeat();
        if (!chat->state().targetMessageId.value_or(QString()).isEmpty()) chat->clearHighlight();
    }
    // The outgoing id is read before the new state replaces it: going from A to B stores {B, A}.
    setState(CurrentConversationInfo{conversationID, state().conversationID});
}

void CurrentChatConversation::clear() {
    const QString old = currentId();
    if (!old.isEmpty() && container_.exists(chatProvider, old)) container_.read(chatProvider, old)->stopHeartbeat();
    // Both ids are dropped here, so no previous conversation survives a clear.
    setState(CurrentConversationInfo{});
}

}  // namespace velora
