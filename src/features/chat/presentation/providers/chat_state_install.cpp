#include "features/chat/presentation/providers/chat_state_install.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/providers/current_chat_conversation.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/shell_neighbours.h"

#include <memory>

namespace velora {

namespace {

// The open chat of the root container at the moment of each call, for the
// notification service.
class RootChatAccess final : public NotificationChatAccess {
public:
    std::optional<QString> openConversationId() const override {
        ProviderContainer* root = ProviderContainer::root();
        if (!root) return std::nullopt;
        const QString id = root->read(currentChatConversationProvider)->currentId();
        if (id.isEmpty()) return std::nullopt;
        return id;
    }
    void reloadMessages(const QString& conversationId) override {
        ProviderContainer* root = ProviderContainer::root();
        if (!root || conversationId.isEmpty()) {
            Log::d(QStringLiteral("[Chat] no chat to reload for a notification"));
            return;
        }
        auto reloading = root->read(chatProvider, conversationId)->reloadMessages();  // runs on by itself
        Q_UNUSED(reloading);
    }
};

}  // namespace

void installChatState() {
    ShellNeighbours& neighbours = ShellNeighbours::current();
    neighbours.currentConversationId = [](ProviderContainer& container) {
        return container.read(currentChatConversationProvider)->currentId();
    };
    neighbours.clearCurrentConversation = [](ProviderContainer& container) {
        container.read(currentChatConversationProvider)->clear();
    };
    NotificationUtil::setChatAccess(std::make_shared<RootChatAccess>());
}

}  // namespace velora
