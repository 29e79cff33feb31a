#pragma once

#include "domain/conversation/conversation.h"
#include "features/search/presentation/providers/search_state.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_search.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

namespace velora {

class ProviderContainer;

// The global search over the friends, the joined groups (by name, id or a
// member's name) and the local message history. Every search and every
// further page takes a new generation: an answer that arrives after a newer
// search, a clear or a scope switch is dropped. Each scope stores its hits as
// soon as it has them; isSearching stays true until all of them are in.
class SearchNotifier : public Notifier<SearchState> {
    Q_OBJECT
public:
    // Every page of one conversation's hits is asked at this size: the
    // service starts page i at i × size.
    static constexpr int kConversationPageSize = 20;

    explicit SearchNotifier(ProviderContainer& container, QObject* parent = nullptr)
        : Notifier<SearchState>(SearchState{}, parent), container_(container) {}

    // A blank keyword resets the state (scope back to `all`).
    QCoro::Task<> search(QString keyword, SearchType type = SearchType::all);
    // The next page of conversations with message hits; nothing while a
    // search runs, after the last page or without a keyword.
    QCoro::Task<> loadMoreMessages();
    void clearSearch();
    // Searches the keyword again in the new scope; without a keyword only the
    // scope changes.
    QCoro::Task<> switchSearchType(SearchType type);

    // Of several members whose lower-cased display names hold the lower-cased
    // keyword: an equal name first, then one that begins with it, then the
    // shorter one, then the earlier one. Empty input gives -1.
    static qsizetype bestMemberIndex(const QList<GroupMember>& members, const QString& keyword);

private:
    QList<Contact> searchContacts(const QString& keyword) const;
    QCoro::Task<std::optional<QList<GroupSearchResult>>> searchGroups(QString keyword, CallGuard guard);
    struct MessagePage {
        QList<MessageSearchResultItem> items;
        int totalCount = 0;
    };
    // nothing when the owner is gone; an empty page for a failed search.
    QCoro::Task<std::optional<MessagePage>> searchMessages(QString keyword, int pageIndex, CallGuard guard);
    QCoro::Task<MessageSearchResultItem> toResultItem(SdkMessageSearchResultItem item, QString keyword,
                                                      std::optional<Conversation> conversation);
    QHash<QString, Conversation> listedConversations() const;

    ProviderContainer& container_;
    Generation runs_;
};

// Kept alive once read; a sign-out discards it.
inline const Provider<SearchNotifier> searchProvider{
    QStringLiteral("searchProvider"), [](ProviderContainer& container) { return new SearchNotifier(container); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
