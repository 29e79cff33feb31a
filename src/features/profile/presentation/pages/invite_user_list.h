#pragma once

#include "features/profile/data/api/user_api.h"
#include "features/profile/data/models/invited_user.h"
#include "platform/chat_sdk/sdk_result.h"
#include "platform/chat_sdk/sdk_user.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace velora {

class DioRequest;

// The requests the users list makes: the account service's pages and role
// changes, and the chat service's profiles (for avatars). The default sends
// them through a UserApi of its own and the process's chat SDK.
struct InviteUserRequests {
    std::function<QCoro::Task<ApiOutcome<QJsonValue>>(int page)> users;
    std::function<QCoro::Task<ApiOutcome<bool>>(qint64 id, QString role)> updateRole;
    std::function<QCoro::Task<ApiOutcome<bool>>(QList<qint64> ids, QString role)> batchUpdateRole;
    std::function<QCoro::Task<SdkResult<QList<SdkUserFullInfo>>>(QStringList userIds)> usersInfo;

    static InviteUserRequests through(DioRequest* client);
};

// The users bound to the signed-in account's enterprise code, page by page
// (10 a page), owners first; a search over them; role changes one at a time
// or in a batch. Loads never fail towards the caller: a failure keeps what
// was held.
class InviteUserList : public Notifier<QList<InvitedUser>> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit InviteUserList(InviteUserRequests requests = InviteUserRequests::through(nullptr),
                            QObject* parent = nullptr);

    // The first page again (a refresh) or the next page. A call made while a
    // load runs returns at once; a refresh asked meanwhile runs when that
    // load ends (its caller does not wait for it).
    QCoro::Task<> loadUsers(bool loadMore = false);
    QCoro::Task<> loadMore() { return loadUsers(true); }
    QCoro::Task<> refresh() { return loadUsers(false); }

    // Stored as given; watchers redraw although the list is unchanged.
    void setSearchQuery(const QString& text);
    const QString& searchQuery() const { return searchQuery_; }
    // The held users whose lower-cased display name contains the lower-cased
    // query, or whose phone as stored contains it; all of them for an empty
    // query. List order.
    QList<InvitedUser> filteredUsers() const;

    // The request, then a refresh on success. A failure is handed back.
    QCoro::Task<ApiOutcome<bool>> updateUserRole(qint64 id, QString role);
    QCoro::Task<ApiOutcome<bool>> batchUpdateUserRole(QList<qint64> ids, QString role);

    int currentPage() const { return currentPage_; }
    qint64 total() const { return total_; }
    bool hasMore() const { return hasMore_; }
    bool isLoading() const { return isLoading_; }

Q_SIGNALS:
    // A load and the refresh kept for its end are over.
    void loadEnded();

private:
    QCoro::Task<> fillAvatars();

    InviteUserRequests requests_;
    QString searchQuery_;
    int currentPage_ = 1;
    qint64 total_ = 0;
    bool hasMore_ = true;
    bool isLoading_ = false;
    bool refreshPending_ = false;
};

// Owners first, each group in its order.
QList<InvitedUser> ownersFirst(QList<InvitedUser> users);

// Dropped with the users page: the next visit starts again at page 1.
inline const Provider<InviteUserList> inviteUserListProvider{
    QStringLiteral("inviteUserListProvider"), [](ProviderContainer&) { return new InviteUserList; },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

}  // namespace velora
