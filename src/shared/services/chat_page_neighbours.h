#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace velora {

class ProviderContainer;

// The pieces of other features that the chat page places. Each feature fills
// its own entry when it registers its routes; until then the page leaves that
// place empty.
struct ChatPageNeighbours {
    // The group detail panel of a group chat's sidebar for the bare group id.
    using GroupPanel = std::function<QWidget*(ProviderContainer& container, const QString& groupID)>;

    GroupPanel groupDetailPanel;  // DesktopGroupDetailPage

    // Shows the chat history of a conversation over the context's window
    // (conversation id, group flag, the name for the title). The chat feature
    // fills it; the chat page and the user and group detail pages open it.
    using ChatHistory = std::function<void(QWidget* context, const QString& conversationID, bool isGroup,
                                           const QString& name)>;
    ChatHistory chatHistory;  // DesktopChatHistoryPage::show

    // The registered entries (features write into it).
    static ChatPageNeighbours& current();
    // Back to the defaults (tests).
    static void reset();

    // The group panel, or nullptr while none is registered.
    QWidget* buildGroupDetailPanel(ProviderContainer& c, const QString& groupID) const;
};

}  // namespace velora
