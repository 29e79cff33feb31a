/*
 * Loads the friend applications, counts those that wait for an answer, and passes the user's
 * decisions on to the service. Accepting or rejecting does not edit the list locally: after a
 * success the list is loaded again, and an acceptance then also refreshes the contact list. Loads
 * draw tickets from one shared counter, so only the newest may store its answer.
 */
#include "features/contacts/presentation/providers/friend_requests_provider.h"

#include "im/im_managers/friendship_manager.h"
#include "im/im_managers/im_sdk.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "platform/async/next_frame.h"
#include "platform/state/provider_container.h"

#include <algorithm>

namespace velora {

FriendRequestsState FriendRequestsState::copyWith(std::optional<QList<ContactApplication>> newApplications,
                                                  std::optional<bool> newIsLoading,
                                                  std::optional<int> newUnreadCount) const {
    FriendRequestsState next = *this;
    if (newApplications) next.applications = std::move(*newApplications);
    if (newIsLoading) next.isLoading = *newIsLoading;
    if (newUnreadCount) next.unreadCount = *newUnreadCount;
    return next;
}

FriendRequests::FriendRequests(ProviderContainer* container, QObject* parent)
    : Notifier<FriendRequestsState>(FriendRequestsState{}, parent), container_(container) {
    // Deferred, so that the load does not change the state from within the constructor.
    microtask(this, [this] { loadApplications(); });
}

int FriendRequests::countUnread(const QList<ContactApplication>& applications) {
    return int(std::count_if(applications.begin(), applications.end(),
                             [](const ContactApplication& a) { return a.type == 1; }));
}

QCoro::Task<> FriendRequests::loadApplications() {
    // The ticket is drawn before the session check, so even a call without a session supersedes an
    // older load, whose answer then cannot refill the emptied list.
    const CallGuard guard(this, loads_.next());
    // No chat session: the holder was rebuilt by a sign-out for a view of
    // the session that ended (the tab column's badge until the window
    // leaves the shell). Nobody's requests to load, and nothing to report.
    if (!imSdk().client().isLoggedIn()) {
        // isLoading starts out true, so it has to be cleared here too or the view would go on
        // waiting.
        setState(FriendRequestsState{{}, false, 0});
        co_return;
    }
    setState(state().copyWith(std::nullopt, true));
    QList<ContactApplication> applications = co_await FriendshipManager::getFriendApplicationList();
    if (!guard) co_return;  // gone, or a newer load decides the list
    // Counted before the list is moved away below. List, count and loading flag then change in one
    // step, so watchers do not see a new list with an old count.
    const int unread = countUnread(applications);
    setState(state().copyWith(std::move(applications), false, unread));
}

QCoro::Task<bool> FriendRequests::acceptApplication(QString userID) {
    // Takes no ticket, so the reload below, which draws one, does not invalidate this guard.
    const CallGuard guard(this);
    const bool ok = co_await FriendshipManager::acceptApplication(userID);
    // A success is still reported as true when the notifier has gone meanwhile; only the reloads
    // are skipped.
    if (!ok || !guard) co_return ok;
    co_await loadApplications();
    if (!guard) co_return true;
    // container_ is a QPointer and turns null when the container is destroyed; it is also null
    // when none was given.
    if (container_) container_->read(contactsProvider)->refresh();  // not awaited
    co_return true;
}

QCoro::Task<bool> FriendRequests::rejectApplication(QString userID) {
    const CallGuard guard(this);
    const bool ok = co_await FriendshipManager::rejectApplication(userID);
    if (ok && guard) co_await loadApplications();
    co_return ok;
}

// Hands back the service's task directly: no state changes and no reload follows, so the list does
// not show the new application until a later load.
QCoro::Task<bool> FriendRequests::applyApplication(QString addWording, QString remark, QString userID) {
    return FriendshipManager::applyApplication(std::move(addWording), std::move(remark), std::move(userID));
}

QString buildDefaultFriendGreeting(const std::optional<QString>& nickname) {
    // An absent nickname leaves the quotes empty, and " Lin " gives 我是"Lin".
    return QStringLiteral("我是\"") + nickname.value_or(QString()).trimmed() + QLatin1Char('"');
}

}  // namespace velora
