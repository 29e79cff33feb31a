#include "features/contacts/presentation/providers/contacts_state_install.h"

#include "im/im_listener/im_state_holders.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/services/shell_neighbours.h"

#include <functional>
#include <memory>

namespace velora {

namespace {

QCoro::Task<> withoutContainer(const char* what) {
    Log::w(QStringLiteral("没有主窗口的状态容器，跳过: ") + QLatin1String(what));
    co_return;
}

// Hands the IM core's refresh to the holder of the main window's container.
template <typename Port, typename Holder>
class RefreshPort final : public Port {
public:
    RefreshPort(ContainerRef source, const Provider<Holder>& provider, const char* name)
        : source_(std::move(source)), provider_(provider), name_(name) {}
    QCoro::Task<> refresh() override {
        ProviderContainer* c = source_.get();
        return c ? c->read(provider_)->refresh() : withoutContainer(name_);
    }

private:
    ContainerRef source_;
    const Provider<Holder>& provider_;
    const char* name_;
};

}  // namespace

void installContactsState(ProviderContainer* mainContainer) {
    const ContainerRef source(mainContainer);

    ImStateHolders& holders = ImStateHolders::registered();
    holders.contactList =
        std::make_shared<RefreshPort<ImContactList, ContactsNotifier>>(source, contactsProvider, "contacts.refresh");
    holders.friendRequests = std::make_shared<RefreshPort<ImFriendRequests, FriendRequests>>(
        source, friendRequestsProvider, "friendRequests.refresh");

    AuthSessionHooks::registered().loadContacts = [source]() -> QCoro::Task<> {
        ProviderContainer* c = source.get();
        return c ? c->read(contactsProvider)->loadContacts() : withoutContainer("loadContacts");
    };

    // The tab column watches from the moment the desktop shell shows, that is
    // after each sign-in. A holder that is already there was rebuilt by the
    // sign-out while the old shell still watched it, and found nobody signed
    // in: it loads for the user now signed in.
    ShellNeighbours::current().friendRequestUnread = [](ProviderContainer& container, QObject* watcher,
                                                        std::function<void(int)> onChange) {
        const bool existed = container.exists(friendRequestsProvider);
        FriendRequests* requests = container.watch(friendRequestsProvider, watcher, [onChange](FriendRequests* r) {
            if (onChange) onChange(r->state().unreadCount);
        });
        if (existed && !requests->state().isLoading) requests->refresh();
        return requests->state().unreadCount;
    };
}

}  // namespace velora
