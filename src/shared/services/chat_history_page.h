#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace velora {

class ProviderContainer;

// Builds the narrow chat-history page of a conversation, which the group
// pages open by their "/chat_history/:conversationID" route. The chat
// feature's page registers it as soon as it is part of the program; until
// then the route shows an empty page.
using NarrowChatHistoryBuilder =
    std::function<QWidget*(ProviderContainer* container, const QString& conversationID, bool isGroup)>;
void registerNarrowChatHistoryPage(NarrowChatHistoryBuilder builder);
const NarrowChatHistoryBuilder& narrowChatHistoryPage();

}  // namespace velora
