/*
 * Connects the chat features to the desktop shell, the notification service and the IM core.
 * installChatState fills in four callbacks for the shell and registers two adapter objects. The
 * adapters keep no state; their calls look up the root container and the chat afresh, and do
 * nothing or return a neutral value if there is no root container. The shell's callbacks work on
 * the container they are handed instead.
 */
#include "features/chat/presentation/providers/chat_state_install.h"

#include "im/im_listener/im_state_holders.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/shell_neighbours.h"

#include <algorithm>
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
        // The provider says that no chat is open with empty text; callers of this interface get
        // nothing instead, so they need not test for an empty id.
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
        // Unlike RootChatStates, this does not ask first whether the chat exists. An empty id is
        // turned away above, since it names no chat.
        auto reloading = root->read(chatProvider, conversationId)->reloadMessages();  // runs on by itself
        Q_UNUSED(reloading);
    }
};

// The chat states of the root container for the IM core. Only a chat that
// exists takes an event: a fresh one is not loaded and would ignore it.
class RootChatStates final : public ImChatStates {
public:
    QString currentConversationID() const override {
        ProviderContainer* root = ProviderContainer::root();
        return root ? root->read(currentChatConversationProvider)->currentId() : QString();
    }
    // False means either that no such chat is living or that the chat did not take the message;
    // the caller cannot tell the two apart.
    bool addMessage(const QString& conversationID, const SdkMessage& message, bool isMarkAsRead) override {
        ChatNotifier* chat = living(conversationID);
        return chat && chat->addMessage(message, isMarkAsRead);
    }
    bool addParsedMessage(const QString& conversationID, const ChatMessage& message) override {
        ChatNotifier* chat = living(conversationID);
        return chat && chat->addMessage(message);
    }
    QCoro::Task<> syncNewMessages(const QString& conversationID) override {
        ChatNotifier* chat = living(conversationID);
        // The caller gets a task it can await in either case; without a chat it is one that
        // finishes at once.
        return chat ? chat->syncNewMessages() : nothing();
    }
    void linkLost(const QString& conversationID) override {
        if (ChatNotifier* chat = living(conversationID)) chat->linkLost();
    }
    bool followsMessage(const QString& conversationID, const QString& msgID) const override {
        const ChatNotifier* chat = living(conversationID);
        return chat && chat->followsMessage(msgID);
    }
    // Without a living chat the message comes back unchanged, its placeholder status not repaired.
    ChatMessage fixPlaceholderMessageStatus(const QString& conversationID, const ChatMessage& message) override {
        ChatNotifier* chat = living(conversationID);
        return chat ? chat->fixPlaceholderMessageStatus(message) : message;
    }
    void clearUploadProgress(const QString& conversationID, const QString& msgID) override {
        ProviderContainer* root = ProviderContainer::root();
        // Upload progress has its own provider, so its existence is checked for itself rather than
        // through living.
        if (!root || msgID.isEmpty() || !root->exists(chatUploadProgressProvider, conversationID)) return;
        root->read(chatUploadProgressProvider, conversationID)->removeProgress(msgID);
    }
    void updateMessageStatus(const QString& conversationID, const QString& msgID,
                             const ImMessageStatusUpdate& update) override {
        if (ChatNotifier* chat = living(conversationID)) chat->updateMessageStatus(msgID, update);
    }
    void updateMessageReadCounts(const QString& conversationID, const QString& msgID, bool isPeerRead, int readCount,
                                 int unreadCount) override {
        if (ChatNotifier* chat = living(conversationID))
            chat->updateMessageReadCounts(msgID, isPeerRead, readCount, unreadCount);
    }

private:
    static QCoro::Task<> nothing() { co_return; }
    // The gate for the chat events above: it gives nothing without a root container, for an empty
    // id, or for a chat that does not exist. exists is asked before read, so that an event does
    // not bring a chat into being. The pointer is used within the call and not kept.
    static ChatNotifier* living(const QString& conversationID) {
        ProviderContainer* root = ProviderContainer::root();
        if (!root || conversationID.isEmpty() || !root->exists(chatProvider, conversationID)) return nullptr;
        return root->read(chatProvider, conversationID);
    }
};

}  // namespace

void installChatState() {
    ShellNeighbours& neighbours = ShellNeighbours::current();
    // The shell gets reopenId, not the currentId that the two adapters use.
    neighbours.currentConversationId = [](ProviderContainer& container) {
        return container.read(currentChatConversationProvider)->reopenId();
    };
    neighbours.setCurrentConversation = [](ProviderContainer& container, const QString& conversationID) {
        container.read(currentChatConversationProvider)->setConversationId(conversationID);
    };
    neighbours.clearCurrentConversation = [](ProviderContainer& container) {
        container.read(currentChatConversationProvider)->clear();
    };
    neighbours.setAsideCurrentConversation = [](ProviderContainer& container) {
        container.read(currentChatConversationProvider)->setAside();
    };
    NotificationUtil::setChatAccess(std::make_shared<RootChatAccess>());
    ImStateHolders::registered().chatStates = std::make_shared<RootChatStates>();
}

}  // namespace velora
