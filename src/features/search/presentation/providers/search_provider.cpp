/*
 * Runs a keyword search over friends, groups and messages and keeps the outcome in one
 * SearchState. A search publishes a fresh running state, stores contact hits at once, then lets
 * the group and message scopes run side by side; further message pages are appended to the same
 * state. Each run takes a guard from runs_ and checks it after waiting and before writing, so an
 * outdated answer leaves the state alone. Friends, groups and listed conversations are read from
 * their own providers.
 */
#include "features/search/presentation/providers/search_provider.h"

#include "im/im_managers/group_manager.h"
#include "im/im_managers/search_manager.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/when_all.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace velora {

namespace {

const QString groupPrefix = QStringLiteral("group_");
const QString c2cPrefix = QStringLiteral("c2c_");

bool runsContacts(SearchType t) { return t == SearchType::all || t == SearchType::contacts; }
bool runsGroups(SearchType t) { return t == SearchType::all || t == SearchType::groups; }
bool runsMessages(SearchType t) { return t == SearchType::all || t == SearchType::messages; }

// Removes at most one prefix: "group_42" and "c2c_42" both give "42", and an id with neither comes
// back unchanged.
QString withoutPrefix(const QString& id) {
    if (id.startsWith(groupPrefix)) return id.mid(groupPrefix.size());
    if (id.startsWith(c2cPrefix)) return id.mid(c2cPrefix.size());
    return id;
}

std::optional<QString> highlightedSnippet(const std::optional<ChatMessage>& message, const QString& keyword) {
    if (!message) return std::nullopt;
    const QStringList keywords{keyword};
    return SearchManager::highlightKeywords(keywords, SearchManager::createMessageSnippet(keywords, *message));
}

QString exceptionText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

SearchState SearchState::copyWith(Changes c) const {
    SearchState next = *this;
    if (c.keyword) next.keyword = std::move(*c.keyword);
    if (c.searchType) next.searchType = *c.searchType;
    if (c.isSearching) next.isSearching = *c.isSearching;
    // Assigned without a check, unlike the other fields: a change that names no error clears the
    // old one, so a failure does not linger after the next update.
    next.error = std::move(c.error);
    if (c.matchedContacts) next.matchedContacts = std::move(*c.matchedContacts);
    if (c.matchedGroups) next.matchedGroups = std::move(*c.matchedGroups);
    if (c.messageResults) next.messageResults = std::move(*c.messageResults);
    if (c.messagesTotalCount) next.messagesTotalCount = *c.messagesTotalCount;
    if (c.messagesCurrentPage) next.messagesCurrentPage = *c.messagesCurrentPage;
    if (c.messagesHasMore) next.messagesHasMore = *c.messagesHasMore;
    return next;
}

void SearchNotifier::clearSearch() {
    // Comes before the reset, so that a run still waiting finds its guard outdated and cannot
    // write its hits into the blank state.
    runs_.invalidate();
    setState(SearchState{});
}

QCoro::Task<> SearchNotifier::switchSearchType(SearchType type) {
    // Choosing the current scope again keeps the hits and starts no new search.
    if (type == state().searchType) co_return;
    if (state().keyword.isEmpty()) {
        setState(state().copyWith({.searchType = type}));
        co_return;
    }
    // The keyword is passed by value, so the search can replace the state without losing the text
    // it was given.
    co_await search(state().keyword, type);
}

QCoro::Task<> SearchNotifier::search(QString keyword, SearchType type) {
    keyword = keyword.trimmed();
    if (keyword.isEmpty()) {
        clearSearch();
        co_return;
    }
    // Taking a new guard makes those of earlier runs false. A blank keyword never gets here;
    // clearSearch has already ended the earlier runs.
    const CallGuard guard(this, runs_.next());
    // Starts from a new state instead of copyWith, so no hits, counts or page number of the former
    // keyword remain.
    SearchState start;
    start.keyword = keyword;
    start.searchType = type;
    start.isSearching = true;
    setState(std::move(start));
    try {
        // Contacts are filtered in memory: stored at once.
        if (runsContacts(type)) setState(state().copyWith({.matchedContacts = searchContacts(keyword)}));

        // Both remaining scopes run side by side; each stores its hits when it has them.
        const std::function<QCoro::Task<>()> groups = [this, keyword, type, guard]() -> QCoro::Task<> {
            if (!runsGroups(type)) co_return;
            const auto found = co_await searchGroups(keyword, guard);
            // An empty optional means the owner is gone. The guard is tested as well, because the
            // helper still returns its hits when only a newer search has begun.
            if (!guard || !found) co_return;
            setState(state().copyWith({.matchedGroups = *found}));
        };
        const std::function<QCoro::Task<>()> messages = [this, keyword, type, guard]() -> QCoro::Task<> {
            if (!runsMessages(type)) co_return;
            const auto page = co_await searchMessages(keyword, 0, guard);
            if (!guard || !page) co_return;
            // With 20 items of a total of 45 there is more; a failed first page counts 0 of 0, so
            // no further page is offered.
            const bool more = page->items.size() < page->totalCount;
            setState(state().copyWith({.messageResults = page->items,
                                       .messagesTotalCount = page->totalCount,
                                       .messagesHasMore = more}));
        };
        std::vector<QCoro::Task<>> scopes;
        // The coroutines read their captures from the function objects, so both named objects must
        // outlive the wait below; calling a temporary lambda here would leave the captures
        // dangling. Each task starts running when it is called.
        scopes.push_back(groups());
        scopes.push_back(messages());
        co_await whenAll(std::move(scopes));
        if (!guard) co_return;
        setState(state().copyWith({.isSearching = false}));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        // A failure in one scope replaces the whole state, so hits that another scope has already
        // stored disappear with it.
        SearchState failed;
        failed.keyword = keyword;
        failed.searchType = type;
        failed.error = QStringLiteral("搜索异常: ") + exceptionText(e);
        setState(std::move(failed));
    }
}

QCoro::Task<> SearchNotifier::loadMoreMessages() {
    const SearchState& now = state();
    if (now.isSearching || !now.messagesHasMore || now.keyword.isEmpty()) co_return;
    // Keyword and page number are copied out before setState, so neither depends on the state
    // being replaced.
    const QString keyword = now.keyword;
    const int pageIndex = now.messagesCurrentPage + 1;
    const CallGuard guard(this, runs_.next());
    setState(state().copyWith({.isSearching = true}));
    try {
        const auto page = co_await searchMessages(keyword, pageIndex, guard);
        if (!guard) co_return;
        // A total of -1 marks a failed further page. Hits and page number stay as they were: if
        // page 3 fails, the current page is still 2 and the next call asks for 3 again.
        if (!page || page->totalCount < 0) {
            setState(state().copyWith({.isSearching = false}));
            co_return;
        }
        QList<MessageSearchResultItem> all = state().messageResults;
        all.append(page->items);
        // The total is the one stored by the first page. Since searchMessages skips some entries,
        // the list may never reach it, so an empty page also ends the paging: 40 of 45 asks again,
        // but not after an empty page.
        const bool more = all.size() < state().messagesTotalCount && !page->items.isEmpty();
        setState(state().copyWith({.isSearching = false,
                                   .messageResults = std::move(all),
                                   .messagesCurrentPage = pageIndex,
                                   .messagesHasMore = more}));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        // Unlike a failed first search, this keeps the hits found so far and only adds the error.
        setState(state().copyWith({.isSearching = false, .error = QStringLiteral("加载更多失败: ") + exceptionText(e)}));
    }
}

// The keyword is set on a copy of the contacts state, so the filter held by contactsProvider
// itself does not change.
QList<Contact> SearchNotifier::searchContacts(const QString& keyword) const {
    // The friend list already keeps the six searched texts of every friend.
    return container_.read(contactsProvider)->state().copyWith(std::nullopt, keyword).filteredContacts();
}

// Expects names that already contain the keyword, as rank does not check this. For "an" and the
// names Joanna, Anton, Ann the ranks are 2, 1, 1: Anton replaces Joanna, then the shorter Ann
// replaces Anton, giving index 2.
qsizetype SearchNotifier::bestMemberIndex(const QList<GroupMember>& members, const QString& keyword) {
    const QString key = keyword.toLower();
    qsizetype best = -1;
    QString bestName;
    // Lower rank wins: 0 equal, 1 prefix, 2 elsewhere.
    auto rank = [&key](const QString& name) { return name == key ? 0 : name.startsWith(key) ? 1 : 2; };
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QString name = members.at(i).displayName().toLower();
        if (best >= 0) {
            const int r = rank(name), br = rank(bestName);
            // With equal rank and equal length the earlier member stays.
            if (r > br || (r == br && name.size() >= bestName.size())) continue;
        }
        best = i;
        bestName = name;
    }
    return best;
}

QCoro::Task<std::optional<QList<GroupSearchResult>>> SearchNotifier::searchGroups(QString keyword, CallGuard guard) {
    co_await container_.read(groupsProvider)->loadGroups(false);
    if (!guard.alive()) co_return std::nullopt;
    // Held as a copy, because the indexes collected below must still mean the same groups after
    // the members have been awaited, even if the provider's list changes meanwhile.
    const QList<Group> groups = container_.read(groupsProvider)->state().groups;
    QHash<QString, QString> fullRemarks;
    for (const Contact& c : container_.read(contactsProvider)->state().contacts()) {
        const QString full = c.fullRemark();
        if (!full.isEmpty()) fullRemarks.insert(c.userID, full);
    }
    const QString key = keyword.toLower();

    // Members are fetched, all at once, only for the groups that did not match by name or id.
    std::vector<bool> matched;
    std::vector<QCoro::Task<QList<GroupMember>>> fetches;
    // Runs parallel to fetches and leads back to the group. If groups 0 and 2 of four match by
    // themselves, it holds 1 and 3, so the second member list belongs to group 3.
    std::vector<qsizetype> fetchedGroup;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const Group& g = groups.at(i);
        const QString name = g.groupName.isEmpty() ? g.groupID : g.groupName;
        const bool hit = name.toLower().contains(key) || g.groupID.toLower().contains(key);
        matched.push_back(hit);
        if (!hit) {
            fetches.push_back(GroupManager::getAllMembers(g.groupID));
            fetchedGroup.push_back(i);
        }
    }
    const std::vector<QList<GroupMember>> memberLists = co_await whenAll(std::move(fetches));
    if (!guard.alive()) co_return std::nullopt;

    QHash<qsizetype, GroupMember> bestOf;
    for (size_t f = 0; f < memberLists.size(); ++f) {
        QList<GroupMember> hits;
        for (const GroupMember& m : memberLists[f]) {
            const auto remark = fullRemarks.constFind(m.userID);
            // The friend's remark is put on the member before the comparison, so displayName is
            // asked with it in place, both here and in bestMemberIndex.
            const GroupMember member =
                remark == fullRemarks.cend() ? m : m.copyWith(GroupMember::Changes{.remark = *remark});
            if (member.displayName().toLower().contains(key)) hits.append(member);
        }
        // No matching member gives -1, and the group is then left out of the results.
        const qsizetype best = bestMemberIndex(hits, keyword);
        if (best >= 0) bestOf.insert(fetchedGroup[f], hits.at(best));
    }
    QList<GroupSearchResult> results;
    // A second pass over the groups keeps their order, whether a group matched by itself or
    // through a member.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (matched[static_cast<size_t>(i)]) {
            results.append(GroupSearchResult{groups.at(i), {}, true});
        } else if (const auto m = bestOf.constFind(i); m != bestOf.cend()) {
            results.append(GroupSearchResult{groups.at(i), {*m}, false});
        }
    }
    co_return results;
}

// Built once per page of answers, so each hit finds its conversation by id without scanning the
// list.
QHash<QString, Conversation> SearchNotifier::listedConversations() const {
    QHash<QString, Conversation> byId;
    for (const Conversation& c : container_.read(conversationProvider)->state().conversations)
        byId.insert(c.conversationID, c);
    return byId;
}

QCoro::Task<std::optional<SearchNotifier::MessagePage>> SearchNotifier::searchMessages(QString keyword,
                                                                                      int pageIndex,
                                                                                      CallGuard guard) {
    const std::optional<SdkMessageSearchResult> answer = co_await SearchManager::searchAllMessages(QStringList(keyword), pageIndex);
    if (!guard.alive()) co_return std::nullopt;
    // A failed search: no entries; -1 tells a further page that nothing came.
    if (!answer) {
        MessagePage failed;
        failed.totalCount = pageIndex == 0 ? 0 : -1;
        co_return failed;
    }
    const QHash<QString, Conversation> listed = listedConversations();
    std::vector<QCoro::Task<MessageSearchResultItem>> items;
    for (const SdkMessageSearchResultItem& item : answer->messageSearchResultItems) {
        if (item.conversationID.isEmpty()) continue;
        // toResultItem takes the first message of an entry that counts one hit, so such an entry
        // must not arrive with an empty list.
        if (item.messageCount == 1 && item.messageList.isEmpty()) continue;
        std::optional<Conversation> conversation;
        if (const auto found = listed.constFind(item.conversationID); found != listed.cend()) conversation = *found;
        items.push_back(toResultItem(item, keyword, std::move(conversation)));
    }
    MessagePage page;
    page.totalCount = answer->totalCount;
    // The tasks have been running since they were created; awaiting them in turn keeps the
    // service's order, whichever finishes first.
    for (auto& item : items) page.items.append(co_await std::move(item));
    if (!guard.alive()) co_return std::nullopt;
    co_return page;
}

// The parameters are taken by value because the task can still be running after the loop variables
// it was made from are gone.
QCoro::Task<MessageSearchResultItem> SearchNotifier::toResultItem(SdkMessageSearchResultItem item, QString keyword,
                                                                  std::optional<Conversation> conversation) {
    MessageSearchResultItem out;
    out.conversationID = item.conversationID;
    out.isGroupChat = item.conversationID.startsWith(groupPrefix);
    out.messageCount = item.messageCount;
    if (conversation) {
        out.conversationName = conversation->showName;
        out.faceUrl = conversation->faceUrl;
    }
    const bool named = out.conversationName && !out.conversationName->isEmpty();

    // A single hit came with the answer, so no further request is needed.
    if (item.messageCount == 1) {
        const ChatMessage hit = ChatMessage::fromSdkMessage(item.messageList.first());
        // A conversation that is not listed or has no name falls back to the bare id for a group
        // and to the sender's nickname otherwise.
        if (!named)
            out.conversationName =
                out.isGroupChat ? withoutPrefix(item.conversationID) : hit.senderNickname().value_or(QString());
        out.message = hit;
        out.highlightedText = highlightedSnippet(hit, keyword);
        out.messages = {hit};
        co_return out;
    }

    if (!named) out.conversationName = withoutPrefix(item.conversationID);
    QList<ChatMessage> hits;
    QSet<QString> taken;
    const int wanted = item.messageCount;
    int pageIndex = 0;
    try {
        // Every page at the one size: the service starts page i at i × size,
        // so a shorter last page asked at its own size would start inside the
        // pages already read. Of what comes, only the number wanted is kept,
        // each hit once (a hit that arrives meanwhile shifts the pages by one).
        // A page that brings no hit not already taken ends the pages too.
        while (hits.size() < wanted) {
            const auto answer = co_await SearchManager::searchConversationMessages(
                item.conversationID, QStringList(keyword), pageIndex, kConversationPageSize);
            if (!answer) break;
            int sent = 0;
            const qsizetype before = hits.size();
            for (const SdkMessageSearchResultItem& part : answer->messageSearchResultItems)
                for (const SdkMessage& m : part.messageList) {
                    // Counts every message received, even repeats and those beyond the wanted
                    // number, so a full page with one repeat is not mistaken for the last, shorter
                    // one.
                    ++sent;
                    // Messages without an id cannot be compared, so they are never dropped as
                    // repeats.
                    if (hits.size() >= wanted || (!m.msgID.isEmpty() && taken.contains(m.msgID))) continue;
                    taken.insert(m.msgID);
                    hits.append(ChatMessage::fromSdkMessage(m));
                }
            ++pageIndex;
            // For 45 wanted hits the pages bring 20, 20 and 5, and the short third page ends the
            // loop; for 40, the loop condition ends it after two.
            if (sent < kConversationPageSize || hits.size() == before) break;
        }
    } catch (const std::exception& e) {
        // The exception stops here, so one conversation that cannot be read keeps the hits it
        // already has and does not fail the whole search.
        Log::e(QStringLiteral("获取会话 ") + item.conversationID + QStringLiteral(" 的详细消息失败: ") +
               exceptionText(e));
    }
    // Newest first: by time, then by the message's place in its chat (its
    // sequence); hits that tie on both keep the service's order.
    std::stable_sort(hits.begin(), hits.end(), [](const ChatMessage& a, const ChatMessage& b) {
        if (a.timestamp() != b.timestamp()) return a.timestamp() > b.timestamp();
        return a.seqNumber() > b.seqNumber();
    });
    // Relies on the sort above: the first hit is the newest and supplies the snippet. Without hits
    // both stay unset, while messageCount keeps the service's number.
    if (!hits.isEmpty()) out.message = hits.first();
    out.highlightedText = highlightedSnippet(out.message, keyword);
    out.messages = std::move(hits);
    co_return out;
}

}  // namespace velora
