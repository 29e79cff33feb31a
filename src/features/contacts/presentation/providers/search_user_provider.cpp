/*
 * Searches for one user by keyword and decides whether the signed-in user gets to see the match. A
 * search reads the own role, sends the request and, unless the role is manager or owner, keeps the
 * match only if it appears in the list of managers. A new search, a blank keyword or clear() makes
 * earlier searches out of date, and searchUsers tests its guard after each wait, so an old answer
 * cannot overwrite a newer state.
 */
#include "features/contacts/presentation/providers/search_user_provider.h"

#include "features/profile/data/models/invited_user.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"

#include <QJsonArray>
#include <QPointer>

namespace velora {

SearchUserRequests SearchUserRequests::through(DioRequest* client) {
    // Each lambda copies the client pointer, not the client, so the client must outlive the
    // requests made through it.
    return SearchUserRequests{
        [client](QString keyword) -> QCoro::Task<ApiOutcome<CustomerUserSearchResp>> {
            co_return co_await UserApi(client).searchUser(std::move(keyword));
        },
        [client]() -> QCoro::Task<ApiOutcome<QJsonValue>> { co_return co_await UserApi(client).getEnterpriseCodeManagers(); },
    };
}

SearchUser::SearchUser(ProviderContainer& container, SearchUserRequests requests, QObject* parent)
    : Notifier<SearchUserState>(SearchUserState{}, parent), container_(container), requests_(std::move(requests)) {}

void SearchUser::clear() {
    searches_.invalidate();
    setState(SearchUserState{});
}

QCoro::Task<std::optional<QString>> SearchUser::role() {
    // Held weakly, since the status may be destroyed while fetch is waiting. A missing role is
    // returned as absent, which searchUsers handles like a role without the right to see everyone.
    QPointer<EnterpriseCodeStatus> status = container_.read(enterpriseCodeStatusProvider);
    if (!status) co_return std::nullopt;
    if (!status->state().current) {
        co_await status->fetch();
        if (!status) co_return std::nullopt;
    }
    const auto& current = status->state().current;
    co_return current ? current->role : std::nullopt;
}

QCoro::Task<bool> SearchUser::isInManagersList(QString imUserId) {
    const ApiOutcome<QJsonValue> answer = co_await requests_.managers();
    // A failed or malformed answer gives false, so a match is hidden rather than shown when the
    // list cannot be read.
    if (!answer.ok()) {
        Log::w(QStringLiteral("读取企业号管理员失败: ") + answer.error->message);
        co_return false;
    }
    if (!answer.value || !answer.value->isArray()) {
        Log::w(QStringLiteral("读取企业号管理员失败: 不是列表"));
        co_return false;
    }
    for (const QJsonValue& entry : answer.value->toArray()) {
        const std::optional<InvitedUser> user = InvitedUser::fromJson(entry);
        if (user && user->userId() == imUserId) co_return true;
    }
    co_return false;
}

QCoro::Task<> SearchUser::searchUsers(QString keyword) {
    const QString trimmed = keyword.trimmed();
    if (trimmed.isEmpty()) {
        searches_.invalidate();
        setState(SearchUserState{{}, false, std::nullopt, keyword});
        co_return;
    }
    const CallGuard guard(this, searches_.next());
    {
        // Starts from the current state, so earlier results stay until the new ones arrive.
        SearchUserState next = state();
        next.isLoading = true;
        next.keyword = keyword;
        setState(std::move(next));
    }
    using Finish = std::function<void(QList<Contact>, std::optional<QString>)>;
    // Capturing by reference holds because keyword lives in the coroutine frame and finish is
    // called only from here, after a guard test.
    const Finish finish = [this, &keyword](QList<Contact> results, std::optional<QString> error) {
        setState(SearchUserState{std::move(results), false, std::move(error), keyword});
    };

    const std::optional<QString> myRole = co_await role();
    if (!guard.ok()) co_return;
    // The trimmed text is sent while the state keeps the typed one: for " bob " the service gets
    // "bob".
    const ApiOutcome<CustomerUserSearchResp> found = co_await requests_.search(trimmed);
    if (!guard.ok()) co_return;
    if (!found.ok()) {
        const ApiError& e = *found.error;
        Log::w(QStringLiteral("搜索用户失败: ") + e.message);
        // Every failed request (no answer, an error status, a refused envelope)
        // reads as a network failure; only an answer of the wrong shape does not.
        finish({}, QString::fromUtf8(e.isRequestError() ? kNetworkError : kSearchError));
        co_return;
    }
    if (!found.value || !found.value->found || !found.value->imUserId) {
        finish({}, std::nullopt);
        co_return;
    }
    const CustomerUserSearchResp& r = *found.value;
    Contact contact;
    contact.userID = *r.imUserId;
    contact.nickName = r.nickname.value_or(QString());
    contact.faceUrl = r.avatar.value_or(QString());
    if (r.username && !r.username->isEmpty()) contact.customInfo.insert(QStringLiteral("UserName"), *r.username);

    // An absent role equals neither text and falls through to the managers check.
    if (myRole == QStringLiteral("MANAGER") || myRole == QStringLiteral("OWNER")) {
        finish({contact}, std::nullopt);
        co_return;
    }
    const bool visible = co_await isInManagersList(contact.userID);
    if (!guard.ok()) co_return;
    finish(visible ? QList<Contact>{contact} : QList<Contact>{}, std::nullopt);
}

}  // namespace velora
