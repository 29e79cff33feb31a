#pragma once

#include "im/im_managers/contact_application.h"
#include "platform/async/liveness.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// Every friend application of the signed-in user, received and sent, newest
// first, and how many received ones wait for an answer (type 1).
struct FriendRequestsState {
    QList<ContactApplication> applications;
    bool isLoading = true;  // from creation until the first load ends, and during every load
    int unreadCount = 0;

    FriendRequestsState copyWith(std::optional<QList<ContactApplication>> applications = std::nullopt,
                                 std::optional<bool> isLoading = std::nullopt,
                                 std::optional<int> unreadCount = std::nullopt) const;

    bool operator==(const FriendRequestsState&) const = default;
};

// The friend applications of the main window. The first load starts right
// after creation; a newer load supersedes an older one, whose answer is then
// dropped.
class FriendRequests : public Notifier<FriendRequestsState> {
    Q_OBJECT
public:
    // `container` holds the contact list that an accepted application refreshes.
    explicit FriendRequests(ProviderContainer* container = nullptr, QObject* parent = nullptr);

    QCoro::Task<> loadApplications();
    QCoro::Task<> refresh() { return loadApplications(); }
    // Accepts the user's application, reloads the list and then starts a
    // refresh of the contact list (not awaited). False, without a request,
    // for an empty id, and on any failure (state untouched).
    QCoro::Task<bool> acceptApplication(QString userID);
    // Refuses the user's application and reloads on success.
    QCoro::Task<bool> rejectApplication(QString userID);
    // Sends a friend application with its greeting and remark.
    QCoro::Task<bool> applyApplication(QString addWording, QString remark, QString userID);

    static int countUnread(const QList<ContactApplication>& applications);

private:
    QPointer<ProviderContainer> container_;
    Generation loads_;
};

// Kept alive once read; a sign-out discards it.
inline const Provider<FriendRequests> friendRequestsProvider{
    QStringLiteral("friendRequestsProvider"), [](ProviderContainer& c) { return new FriendRequests(&c); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

// The greeting a new friend application carries unless the user edits it:
// 我是"<nickname trimmed>".
QString buildDefaultFriendGreeting(const std::optional<QString>& nickname);

}  // namespace velora
