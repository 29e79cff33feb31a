#pragma once

#include <QString>

#include <functional>

namespace velora {

class ChatMessage;
class ProviderContainer;

// What the features below the chat do to the chat holder of a conversation.
// The chat feature's holder fills it as soon as it is part of the program
// (no holder can exist before); until then each call does nothing.
struct ChatHolders {
    // A holder that exists takes a new title (a remark or group name changed).
    std::function<void(ProviderContainer& container, const QString& conversationID, const QString& showName)>
        updateShowName;
    // The holder (made when missing) drops its messages (the history was cleared).
    std::function<void(ProviderContainer& container, const QString& conversationID)> clearMessages;
    // A holder that exists shows a message sent from elsewhere.
    std::function<void(ProviderContainer& container, const QString& conversationID, const ChatMessage& message)>
        addMessage;
    // The chat is no longer the open one: a holder that exists stops its
    // refresh and, with `clearHighlight`, drops the highlight of a located message.
    std::function<void(ProviderContainer& container, const QString& conversationID, bool clearHighlight)> leave;

    static ChatHolders& current();
};

}  // namespace velora
