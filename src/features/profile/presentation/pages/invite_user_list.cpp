/*
 * Holds the invited users and keeps them in step with the server. InviteUserRequests bundles the
 * four requests as functions, so the list itself knows neither the HTTP client nor the chat SDK. A
 * load fetches a page, merges and sorts it, publishes it, then asks for the avatars and publishes
 * again. Successful role changes end in a refresh. isLoading_ lets one load run at a time, and
 * after every wait a CallGuard is checked before members are touched.
 */
#include "features/profile/presentation/pages/invite_user_list.h"

#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace velora {

namespace {

// These helpers take the api by value, so the coroutine frame shares ownership of it until the
// answer is in, even if the functions that started the request are gone by then.
QCoro::Task<ApiOutcome<QJsonValue>> fetchUsers(std::shared_ptr<UserApi> api, int page) {
    co_return co_await api->getEnterpriseCodeUsers(page);
}

QCoro::Task<ApiOutcome<bool>> putRole(std::shared_ptr<UserApi> api, qint64 id, QString role) {
    co_return co_await api->updateEnterpriseUserRole(id, std::move(role));
}

QCoro::Task<ApiOutcome<bool>> putRoles(std::shared_ptr<UserApi> api, QList<qint64> ids, QString role) {
    co_return co_await api->batchUpdateEnterpriseUserRole(std::move(ids), std::move(role));
}

QCoro::Task<SdkResult<QList<SdkUserFullInfo>>> chatProfiles(QStringList userIds) {
    co_return co_await ChatSdk::instance().base().getUsersInfo(std::move(userIds));
}

}  // namespace

// One UserApi is shared by the three account requests. The initialisers are positional and must
// keep the field order of InviteUserRequests. The lambdas are plain functions that start a
// coroutine, so no running request reads their captures.
InviteUserRequests InviteUserRequests::through(DioRequest* client) {
    auto api = std::make_shared<UserApi>(client);
    return InviteUserRequests{
        [api](int page) { return fetchUsers(api, page); },
        [api](qint64 id, QString role) { return putRole(api, id, std::move(role)); },
        [api](QList<qint64> ids, QString role) { return putRoles(api, std::move(ids), std::move(role)); },
        [](QStringList userIds) { return chatProfiles(std::move(userIds)); },
    };
}

// Stable, so [a, owner b, c] becomes [b, a, c].
QList<InvitedUser> ownersFirst(QList<InvitedUser> users) {
    std::stable_partition(users.begin(), users.end(), [](const InvitedUser& u) { return u.isOwner(); });
    return users;
}

InviteUserList::InviteUserList(InviteUserRequests requests, QObject* parent)
    : Notifier<QList<InvitedUser>>({}, parent), requests_(std::move(requests)) {}

// currentPage_ is the next page to ask for, not the last one held. With a total of 23, page 1
// leaves 10 users, currentPage_ 2 and hasMore_ true; page 3 brings the list to 23 and hasMore_
// turns false.
QCoro::Task<> InviteUserList::loadUsers(bool loadMore) {
    if (isLoading_) {
        // A refresh that would be lost here is the one after a role change:
        // keep it for the end of the running load.
        if (!loadMore) refreshPending_ = true;
        co_return;
    }
    if (loadMore && !hasMore_) co_return;
    const CallGuard guard(this);
    isLoading_ = true;
    // A failed refresh puts these back, so that the next page asked is the
    // one after those held (not page 1 again, which would repeat it).
    const int pageBefore = currentPage_;
    const bool moreBefore = hasMore_;
    if (!loadMore) {
        currentPage_ = 1;
        hasMore_ = true;
    }
    auto request = requests_.users(currentPage_);
    const ApiOutcome<QJsonValue> answer = co_await request;
    if (!guard) co_return;
    std::optional<InvitedUserPage> page;
    if (answer.ok() && answer.value) page = InvitedUserPage::fromJson(*answer.value);
    if (!page) {
        Log::e(QStringLiteral("获取邀请用户失败: ") +
               (answer.error ? answer.error->message : QStringLiteral("答复不是对象")));
        currentPage_ = pageBefore;
        hasMore_ = moreBefore;
    } else {
        total_ = page->total;
        // Sorting covers the joined list, so an owner who arrives on a later page still moves to
        // the front.
        QList<InvitedUser> next = loadMore ? state() + page->list : page->list;
        next = ownersFirst(std::move(next));
        hasMore_ = next.size() < total_;
        ++currentPage_;
        const bool any = !next.isEmpty();
        setState(std::move(next));
        // The names are already published here, without waiting for the avatars. isLoading_ stays
        // set meanwhile, so no other load can replace the list under fillAvatars.
        if (any) {
            auto avatars = fillAvatars();
            co_await avatars;
            if (!guard) co_return;
        }
    }
    // Both flags are cleared before the kept refresh starts: with isLoading_ set it would turn
    // back at once, and with refreshPending_ set it would start yet another one.
    isLoading_ = false;
    if (refreshPending_) {
        refreshPending_ = false;
        auto again = loadUsers(false);
        co_await again;
        co_return;  // the refresh told its end
    }
    Q_EMIT loadEnded();
}

// Asks for the profiles of all held users, not just those of the new page. A failure is logged and
// leaves the published list as it is.
QCoro::Task<> InviteUserList::fillAvatars() {
    const CallGuard guard(this);
    QStringList ids;
    for (const InvitedUser& u : state())
        if (const QString id = u.userId(); !id.isEmpty()) ids.append(id);
    if (ids.isEmpty()) co_return;
    auto request = requests_.usersInfo(ids);
    const SdkResult<QList<SdkUserFullInfo>> profiles = co_await request;
    if (!guard) co_return;
    if (!profiles.hasData()) {
        Log::w(QStringLiteral("获取邀请用户头像失败: ") + profiles.desc);
        co_return;
    }
    QHash<QString, QString> faces;
    for (const SdkUserFullInfo& p : *profiles.data)
        if (!p.userID.isEmpty()) faces.insert(p.userID, p.faceUrl);
    QList<InvitedUser> next = state();
    for (InvitedUser& u : next) {
        // A user without a profile or with an empty face keeps the faceUrl already held.
        const QString face = faces.value(u.userId());
        if (!u.userId().isEmpty() && !face.isEmpty()) u.faceUrl = face;
    }
    setState(std::move(next));
}

void InviteUserList::setSearchQuery(const QString& text) {
    searchQuery_ = text;
    // The query is not part of the state, so this empty update is what tells the watchers. It must
    // follow the assignment, because filteredUsers reads searchQuery_.
    updateState([](QList<InvitedUser>&) {});
}

QList<InvitedUser> InviteUserList::filteredUsers() const {
    if (searchQuery_.isEmpty()) return state();
    const QString query = searchQuery_.toLower();
    QList<InvitedUser> out;
    for (const InvitedUser& u : state())
        if (u.displayName().toLower().contains(query) || (u.phone && u.phone->contains(query))) out.append(u);
    return out;
}

// The outcome handed back is that of the role change alone; a refresh that fails afterwards does
// not alter it. If a load is running, the refresh is only noted and the caller gets its answer
// before the list is renewed.
QCoro::Task<ApiOutcome<bool>> InviteUserList::updateUserRole(qint64 id, QString role) {
    const CallGuard guard(this);
    auto request = requests_.updateRole(id, role);
    ApiOutcome<bool> done = co_await request;
    if (!guard || !done.ok()) co_return done;
    auto again = refresh();
    co_await again;
    co_return done;
}

QCoro::Task<ApiOutcome<bool>> InviteUserList::batchUpdateUserRole(QList<qint64> ids, QString role) {
    const CallGuard guard(this);
    auto request = requests_.batchUpdateRole(ids, role);
    ApiOutcome<bool> done = co_await request;
    if (!guard || !done.ok()) co_return done;
    auto again = refresh();
    co_await again;
    co_return done;
}

}  // namespace velora
