/*
 * Connects the conversation list to the IM core, the desktop shell and sign-out by filling in
 * their registered hooks. Calls from the IM core go through a stateless adapter that looks up the
 * root container's notifier each time, while the shell watches the list in the container it passes
 * in.
 */
#include "features/conversation/presentation/providers/conversation_state_install.h"

#include "im/im_listener/im_state_holders.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/providers/webview_pip_manager.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/services/shell_neighbours.h"

#include <memory>

namespace velora {

namespace {

// The list of the root container at the moment of each call: sign-out
// replaces the holder, and the window may not have recorded its container yet.
ConversationNotifier* rootList(const char* what) {
    ProviderContainer* root = ProviderContainer::root();
    if (!root) {
        Log::d(QStringLiteral("会话列表不可用(无根状态容器)，跳过: ") + QLatin1String(what));
        return nullptr;
    }
    return root->read(conversationProvider);
}

// A task that finishes at once, so that a caller can await the load even when there is no root
// container.
QCoro::Task<> nothing() { co_return; }

class RootConversationList final : public ImConversationList {
public:
    QCoro::Task<> loadConversations(bool force) override {
        ConversationNotifier* list = rootList("loadConversations");
        return list ? list->loadConversations(force) : nothing();
    }
    void addConversations(const QList<SdkConversation>& conversations) override {
        // Without a root container the reported conversations are dropped, not queued for later.
        if (ConversationNotifier* list = rootList("addConversations")) list->addConversations(conversations);
    }
    void updateUnreadCount() override {
        if (ConversationNotifier* list = rootList("updateUnreadCount")) list->updateUnreadCount();
    }
    void markLocalAt(const QString& conversationID) override {
        if (ConversationNotifier* list = rootList("markLocalAt")) list->markLocalAt(conversationID);
    }
    void updateUserRemark(const QString& userID, const QString& remark) override {
        if (ConversationNotifier* list = rootList("updateUserRemark")) list->updateUserRemark(userID, remark);
    }
    std::optional<Conversation> listed(const QString& conversationID) const override {
        ConversationNotifier* list = rootList("listed");
        // An empty result means either that the id is not listed or that there is no root
        // container; the caller cannot tell which.
        return list ? list->findById(conversationID) : std::nullopt;
    }
};

}  // namespace

void installConversationState() {
    // The adapter holds no notifier, so this one registration stays valid when sign-out replaces
    // the list.
    ImStateHolders::registered().conversationList = std::make_shared<RootConversationList>();
    ShellNeighbours::current().conversationUnread = [](ProviderContainer& container, QObject* watcher,
                                                       std::function<void(int)> onChange) {
        ConversationNotifier* list =
            container.watch(conversationProvider, watcher, [onChange](ConversationNotifier* notifier) {
                // Runs on each state change, not just on a new total, so the same number may be
                // reported several times in a row.
                if (onChange) onChange(notifier->state().totalUnreadCount);
            });
        // The total at the time of the call, so that the shell has a number to show before the
        // first change arrives.
        return list->state().totalUnreadCount;
    };
    AuthSessionHooks::registered().closeFloatingNotice = [] { WebViewPipManager::instance().close(); };
}

}  // namespace velora
