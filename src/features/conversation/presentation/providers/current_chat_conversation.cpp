/*
 * Moves a chat between open, set aside and closed. The outgoing chat goes to the leave hook, where
 * one is set, before the state changes. The set-aside id is kept outside the state, so listeners
 * of the state see no chat open.
 */
#include "features/conversation/presentation/providers/current_chat_conversation.h"

#include "features/conversation/presentation/providers/conversation_provider.h"
#include "shared/services/chat_holders.h"

namespace velora {

void CurrentChatConversation::setConversationId(const QString& conversationID) {
    setAside_.clear();
    const QString old = currentId();
    if (old == conversationID) return;
    // Only a chat that exists has anything to stop; the notices entry never has one.
    if (!old.isEmpty())
        if (const auto& leave = ChatHolders::current().leave) leave(container_, old, /*clearHighlight=*/true);
    // From A to B this gives {B, A}; a first open gives {B, none}.
    setState(CurrentConversationInfo{conversationID, state().conversationID});
}

void CurrentChatConversation::clear() {
    setAside_.clear();
    close();
}

void CurrentChatConversation::setAside() {
    const QString open = currentId();
    if (open.isEmpty()) return;  // nothing open: what was set aside before stays
    close();
    // Stored after close() has emptied the state, from the copy taken above.
    setAside_ = open;
}

QString CurrentChatConversation::reopenId() const {
    if (!currentId().isEmpty()) return currentId();
    // With no list to look the id up in, nothing can be brought back.
    if (setAside_.isEmpty() || !container_.exists(conversationProvider)) return {};
    return container_.read(conversationProvider)->findById(setAside_) ? setAside_ : QString();
}

void CurrentChatConversation::close() {
    const QString old = currentId();
    if (!old.isEmpty())
        if (const auto& leave = ChatHolders::current().leave) leave(container_, old, /*clearHighlight=*/false);
    setState(CurrentConversationInfo{});
}

}  // namespace velora
