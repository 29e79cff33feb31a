#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"

#include "features/settings/presentation/widgets/chat_background_view.h"

#include <QVBoxLayout>

namespace velora {

DesktopChatPage::DesktopChatPage(ProviderContainer* container, QString conversationID,
                                 std::optional<QString> locateMessageId, std::optional<QString> searchKeyword,
                                 QWidget* parent)
    : QWidget(parent),
      conversationID_(std::move(conversationID)),
      locateMessageId_(std::move(locateMessageId)),
      searchKeyword_(std::move(searchKeyword)),
      background_(new ChatBackgroundView(container, this)) {
    setObjectName(QStringLiteral("desktopChatPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(background_);
}

}  // namespace velora
