#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace velora {

class ChatBackgroundView;
class ProviderContainer;

// The chat pane of one conversation. For now it holds the conversation to
// show, the message to locate and the search keyword, over the chat
// background; the header, message list and input bar come later.
class DesktopChatPage : public QWidget {
    Q_OBJECT
public:
    DesktopChatPage(ProviderContainer* container, QString conversationID,
                    std::optional<QString> locateMessageId = std::nullopt,
                    std::optional<QString> searchKeyword = std::nullopt, QWidget* parent = nullptr);

    const QString& conversationID() const { return conversationID_; }
    const std::optional<QString>& locateMessageId() const { return locateMessageId_; }
    const std::optional<QString>& searchKeyword() const { return searchKeyword_; }
    ChatBackgroundView* background() const { return background_; }

private:
    const QString conversationID_;
    const std::optional<QString> locateMessageId_;
    const std::optional<QString> searchKeyword_;
    ChatBackgroundView* background_;
};

}  // namespace velora
