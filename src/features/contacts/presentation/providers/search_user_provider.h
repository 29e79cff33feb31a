#pragma once

#include "features/profile/data/api/user_api.h"
#include "domain/contacts/contact.h"
#include "platform/async/liveness.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

class DioRequest;
class ProviderContainer;

// The add-friend page's search: at most one found user.
struct SearchUserState {
    QList<Contact> results;
    bool isLoading = false;
    std::optional<QString> error;
    // The keyword of the last search as it was given (not trimmed).
    QString keyword;

    bool operator==(const SearchUserState&) const = default;
};

// The two account-service requests a search makes; the default sends them
// through the process's REST client.
struct SearchUserRequests {
    std::function<QCoro::Task<ApiOutcome<CustomerUserSearchResp>>(QString)> search;
    std::function<QCoro::Task<ApiOutcome<QJsonValue>>()> managers;

    static SearchUserRequests through(DioRequest* client);
};

// Finds one user by phone number or user name. A found user is shown only to
// an owner or manager of the signed-in account's enterprise code, or when the
// found user is one of that code's owners or managers. These are display
// rules: the server answers the same to anyone who asks.
class SearchUser : public Notifier<SearchUserState> {
    Q_OBJECT
public:
    explicit SearchUser(ProviderContainer& container, SearchUserRequests requests = SearchUserRequests::through(nullptr),
                        QObject* parent = nullptr);

    // Searches the trimmed keyword; the state keeps it as given. The newest
    // search wins: an older one that answers later changes nothing.
    QCoro::Task<> searchUsers(QString keyword);
    void clear();

    static constexpr const char* kNetworkError = "网络异常，请检查网络后重试";
    static constexpr const char* kSearchError = "搜索失败，请稍后重试";

private:
    QCoro::Task<std::optional<QString>> role();
    QCoro::Task<bool> isInManagersList(QString imUserId);

    ProviderContainer& container_;
    SearchUserRequests requests_;
    Generation searches_;
};

// Kept alive so that the last search survives while the page is closed; a
// sign-out discards it.
inline const Provider<SearchUser> searchUserProvider{
    QStringLiteral("searchUserProvider"), [](ProviderContainer& container) { return new SearchUser(container); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
