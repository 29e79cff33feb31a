/*
 * Runs the local search behind one conversation's history and turns its answers into
 * ChatHistoryState. Setting a filter or member, or changing the keyword, advances query_;
 * searchMessages asks the SDK for one page, keeps the hits that fit the filter and publishes them
 * through setState. isLoading admits a single request at a time, query_ tells whether its answer
 * is still wanted, and rerun_ remembers a fresh search that was turned away meanwhile. After the
 * wait the state is read anew, as the setters may have changed it.
 */
#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"

#include "im/im_managers/search_manager.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_search.h"
#include "platform/logging/log_util.h"

#include <exception>
#include <optional>

namespace velora {

namespace {

bool present(const std::optional<QString>& value) { return value && !value->isEmpty(); }

}  // namespace

ChatHistory::ChatHistory(QString conversationID, QObject* parent)
    : Notifier<ChatHistoryState>(ChatHistoryState{}, parent), conversationID_(std::move(conversationID)) {}

void ChatHistory::setSearchKeyword(QString keyword) {
    // Compared before the move below gives `keyword` away; handing over the same text again leaves
    // a running request's answer valid.
    if (keyword != state().searchKeyword) queryChanged();
    setState(state().copyWith({.searchKeyword = std::move(keyword)}));
}

void ChatHistory::setFilterType(FilterType filter) {
    queryChanged();
    // isLoading is left alone: if a request still runs, the search below only sets rerun_, and the
    // old request starts the new one when it ends.
    setState(state().copyWith({.filterType = filter,
                               .messages = QList<ChatMessage>(),
                               .hasMore = true,
                               .currentPage = 0,
                               .clearSelectedMember = true}));
    searchMessages(true);  // runs on by itself
}

void ChatHistory::setSelectedMember(QString userID, QString displayName) {
    queryChanged();
    setState(state().copyWith({.filterType = FilterType::member,
                               .selectedMemberID = std::move(userID),
                               .selectedMemberName = std::move(displayName),
                               .messages = QList<ChatMessage>(),
                               .hasMore = true,
                               .currentPage = 0}));
    searchMessages(true);  // runs on by itself
}

QCoro::Task<> ChatHistory::loadMore() {
    if (state().isLoading || !state().hasMore) co_return;
    co_await searchMessages(false);
}

// All three lists hold 2, so the SDK's type match alone cannot separate these filters; fitsFilter
// then looks at the content of each hit.
QList<int> ChatHistory::getMessageType(FilterType filter) {
    switch (filter) {
    case FilterType::file:
        return {2, 6};
    case FilterType::image:
        return {2, 3};
    case FilterType::video:
        return {2, 5};
    case FilterType::all:
    case FilterType::member:
        break;
    }
    return {};
}

bool ChatHistory::fitsFilter(FilterType filter, const ChatMessage& message) {
    switch (filter) {
    case FilterType::video:
        return present(message.videoUrl());
    case FilterType::file:
        return present(message.fileUrl());
    case FilterType::image:
        return message.richTextHasImage() || present(message.imageUrl());
    case FilterType::all:
    case FilterType::member:
        break;
    }
    return true;
}

QCoro::Task<> ChatHistory::searchMessages(bool clear) {
    if (state().isLoading) {
        // A fresh search waits for the running request; a further page does not.
        if (clear) rerun_ = true;
        co_return;
    }
    if (!clear && !state().hasMore) co_return;
    rerun_ = false;

    const ChatHistoryState& now = state();
    // Nothing to search by: the list is emptied without asking the SDK, and hasMore goes false so
    // that loadMore stops too. The file, image and video filters run even with an empty keyword.
    if ((now.filterType == FilterType::member && !present(now.selectedMemberID)) ||
        (now.filterType == FilterType::all && now.searchKeyword.isEmpty())) {
        setState(now.copyWith({.messages = QList<ChatMessage>(), .isLoading = false, .hasMore = false}));
        co_return;
    }

    const int page = clear ? 0 : now.currentPage;
    const FilterType filter = now.filterType;
    const quint64 query = query_;
    // currentPage moves on only with a good answer, so after a failure loadMore asks for the same
    // page again.
    setState(now.copyWith({.isLoading = true, .currentPage = page}));

    // The notifier may be gone when the answer arrives; the guard is tested before a member is
    // touched again.
    const CallGuard guard(this);
    bool stale = false;
    bool chain = false;
    std::optional<QString> failure;
    try {
        if (conversationID_.isEmpty()) {
            setState(state().copyWith({.isLoading = false, .error = kEmptyConversationError}));
            co_return;
        }
        const QStringList keywords =
            state().searchKeyword.isEmpty() ? QStringList() : QStringList{state().searchKeyword};
        SearchManager::LocalSearchOptions options;
        options.conversationID = conversationID_;
        options.messageTypeList = getMessageType(filter);
        options.pageIndex = page;
        if (filter == FilterType::member) options.userIDList = {state().selectedMemberID.value_or(QString())};
        const std::optional<SdkMessageSearchResult> answer =
            co_await SearchManager::searchLocalMessages(keywords, kPageSize, std::move(options));
        if (!guard) co_return;
        if (query != query_) {
            stale = true;
        } else if (!answer) {
            failure = kSearchFailedError;
        } else {
            QList<ChatMessage> kept = clear ? QList<ChatMessage>() : state().messages;
            for (const SdkMessageSearchResultItem& item : answer->messageSearchResultItems) {
                for (const SdkMessage& sdkMessage : item.messageList) {
                    ChatMessage message = ChatMessage::fromSdkMessage(sdkMessage);
                    if (fitsFilter(filter, message)) kept.append(std::move(message));
                }
            }
            // Counts the hits the SDK has gone through, not those kept: with totalCount 45, page 1
            // gives 40 < 45 and more is true, page 2 gives 60 and ends it. If only 7 hits fit so
            // far, chain asks for the next page.
            const bool more = qint64(page + 1) * kPageSize < answer->totalCount;
            chain = more && kept.size() < kPageSize;
            setState(state().copyWith(
                {.messages = std::move(kept), .isLoading = false, .hasMore = more, .currentPage = page + 1}));
        }
    } catch (const std::exception& e) {
        if (!guard) co_return;
        stale = query != query_;
        failure = kSearchErrorPrefix + QString::fromUtf8(e.what());
        Log::e(QStringLiteral("[ChatHistory] ") + *failure);
    }

    if (stale) {
        // The answer belongs to an older filter, member or keyword: it only
        // ends the request, and the newest search asked for runs now.
        setState(state().copyWith({.isLoading = false, .error = state().error}));
        // A keyword change alone sets no rerun_, so the old list stays until a search is asked
        // for.
        if (!rerun_) co_return;
        rerun_ = false;
        co_await searchMessages(true);
        co_return;
    }
    // Asked again for the same query while it ran: the answer stands.
    rerun_ = false;
    if (failure) {
        setState(state().copyWith({.isLoading = false, .error = failure}));
        co_return;
    }
    // isLoading is already false here, so the nested call passes its own check and appends to the
    // list just published.
    if (chain) co_await searchMessages(false);
}

}  // namespace velora
