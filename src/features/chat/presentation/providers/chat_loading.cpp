// Loading a chat's history: the first load with the unread divider, older
// pages, the call-bookkeeping filter and the revoked-quote correction.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/payload_json.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"

#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace velora {

namespace {

const QString kLog = QStringLiteral("[Chat] ");

QSet<QString> idsOf(const QList<ChatMessage>& messages) {
    QSet<QString> ids;
    ids.reserve(messages.size());
    for (const ChatMessage& m : messages) ids.insert(m.msgId());
    return ids;
}

// A heartbeat payload, whether held as an SDK element or directly.
bool isHeartbeatPayload(const ChatMessage& message) {
    if (!message.customData()) return false;
    const std::optional<QJsonObject> payload = customPayload(*message.customData());
    return payload && CallHeartbeatData::isHeartbeatCustomData(*payload);
}

}  // namespace

// ---------------------------------------------------------------- helpers

QString ChatNotifier::userIDForSdk() const {
    const QString prefix = QString::fromUtf16(c2cConversationPrefix);
    return conversationID_.startsWith(prefix) ? conversationID_.mid(prefix.size()) : QString();
}

QString ChatNotifier::profileUserId() const {
    return container_.read(userInfoProvider)->state().userId.value_or(QString()).trimmed();
}

QString ChatNotifier::ownUserId() const {
    const QString fromProfile = profileUserId();
    if (!fromProfile.isEmpty()) return fromProfile;
    const std::optional<LoginResponse> login = UserStorage::instance().getLoginInfo();
    return login ? login->userId.trimmed() : QString();
}

ReadCursor ChatNotifier::readCursor() const {
    return ReadCursor{getGroupID().has_value(), readTimestamp_.value_or(0), readSequence_.value_or(0),
                      state().unreadCount};
}

QCoro::Task<SdkResult<QList<SdkMessage>>> ChatNotifier::fetchHistory(int count, int getType,
                                                                     std::optional<QString> anchor) {
    return imSdk().messages().getHistoryMessageList(count, getType, userIDForSdk(), getGroupID().value_or(QString()),
                                                     anchor.value_or(QString()));
}

QList<ChatMessage> ChatNotifier::convertSorted(const QList<SdkMessage>& batch) {
    QList<ChatMessage> messages;
    messages.reserve(batch.size());
    SharedTexts shared;
    for (const SdkMessage& m : batch) messages.append(ChatMessage::fromSdkMessage(m, &shared));
    sortMessages(messages);
    return messages;
}

QList<ChatMessage> ChatNotifier::filterSelfConversationCallMessages(const QList<ChatMessage>& messages) const {
    const QString ownId = ownUserId();
    QList<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        if (isHeartbeatPayload(m)) continue;
        if (m.customData() &&
            CallMessageFilter::isSelfConversationCallMessage(m.conversationID(), ownId, *m.customData())) {
            Log::d(kLog + QStringLiteral("hiding a call record of the self conversation: ") + m.msgId());
            continue;
        }
        kept.append(m);
    }
    return kept;
}

QList<ChatMessage> ChatNotifier::freshOlder(const QList<ChatMessage>& page, const QList<ChatMessage>& current) {
    const QSet<QString> known = idsOf(current);
    const QSet<QString>& deleted = state().locallyDeletedMessageIds;
    QList<ChatMessage> fresh;
    QSet<QString> taken;
    for (const ChatMessage& m : page) {
        if (known.contains(m.msgId()) || deleted.contains(m.msgId()) || taken.contains(m.msgId())) continue;
        taken.insert(m.msgId());
        fresh.append(fixPlaceholderMessageStatus(m));
    }
    sortMessages(fresh);
    return fresh;
}

// ---------------------------------------------------------------- plain setters

void ChatNotifier::clearMessages() {
    ChatState next = state().copyWith(
        {.messages = QList<ChatMessage>{}, .searchKeyword = QString(), .hasLoaded = false,
         .clearTargetMessageId = true, .clearOriginMessageId = true});
    next.highlightTime.reset();
    setState(std::move(next));
}

void ChatNotifier::updateShowName(const QString& name) { setState(state().copyWith({.showName = name})); }

void ChatNotifier::setUnreadInfo(int unreadCount, std::optional<qint64> readTimestamp,
                                 std::optional<qint64> readSequence) {
    readTimestamp_ = readTimestamp;
    readSequence_ = readSequence;
    setState(state().copyWith({.unreadCount = unreadCount}));
}

// ---------------------------------------------------------------- first load

QCoro::Task<> ChatNotifier::reloadMessages() { co_await loadMessages(conversationID_); }

QCoro::Task<> ChatNotifier::fetchConversationInfo(QString conversationID) {
    const CallGuard guard(this);
    const SdkResult<SdkConversation> result = co_await imSdk().conversations().getConversation(conversationID);
    if (!guard) co_return;
    if (!result.hasData()) {
        Log::w(kLog + QStringLiteral("conversation info of ") + conversationID + QStringLiteral(" failed: ") +
               result.desc);
        co_return;
    }
    if (!result.data->showName.isEmpty()) setState(state().copyWith({.showName = result.data->showName}));
}

QCoro::Task<> ChatNotifier::loadMessages(QString conversationID) {
    const CallGuard guard(this);
    released_ = false;
    // Until this load reaches the oldest unread message, nothing is marked
    // read. A later load, a locate or the chat left ends it where it waits,
    // without touching the chat's state.
    unreadReached_ = false;
    readUpTo_.reset();
    const quint64 generation = ++listGeneration_;
    const auto current = [&guard, this, generation] { return guard && generation == listGeneration_; };
    // Pushes before the list is loaded wait for it (takeMessage).
    if (firstLoadsRunning_++ == 0) {
        arrivedDuringLoad_.emplace();
        arrivalMissedDuringLoad_ = false;
        markHeldForLoad_ = false;
    }
    const auto loadEnded = qScopeGuard([chat = QPointer<ChatNotifier>(this)] {
        if (chat && --chat->firstLoadsRunning_ == 0) chat->arrivedDuringLoad_.reset();
    });
    if (state().showName.isEmpty()) {
        auto fetching = fetchConversationInfo(conversationID);  // runs on by itself
        Q_UNUSED(fetching);
    }
    setState(state().copyWith({.isLoading = true, .hasMore = true}));
    try {
        const PageOnItsWay onItsWay(this);
        QList<ChatMessage> collected;
        std::optional<QString> anchor;
        bool full = true;
        bool historyCame = true;
        while (collected.size() < firstLoadBatch && full) {
            const SdkResult<QList<SdkMessage>> page = co_await fetchHistory(firstLoadBatch, SDK_GET_CLOUD_OLDER_MSG, anchor);
            if (!current()) co_return;
            if (!page.hasData()) {
                Log::w(kLog + QStringLiteral("history of ") + conversationID + QStringLiteral(" failed: ") + page.desc);
                full = false;
                historyCame = false;
                break;
            }
            full = page.data->size() >= firstLoadBatch;
            const QList<ChatMessage> batch = convertSorted(*page.data);
            if (batch.isEmpty()) break;
            anchor = batch.first().msgId();
            collected = filterSelfConversationCallMessages(batch) + collected;
        }
        if (getGroupID()) {
            collected = co_await loadMessageReadReceipts(collected);
            if (!current()) co_return;
        }
        collected = co_await syncRevokedQuotesWithSdk(collected);
        if (!current()) co_return;
        if (!historyCame && collected.isEmpty()) {
            // Nothing came: no load. The chat says so, and loads as a first
            // load does when the link is back or the person tries again.
            loadFailed_ = true;
            ChatState failed = state().copyWith({.isLoading = false,
                                                 .error = QStringLiteral("加载消息失败"),
                                                 .hasLoaded = false,
                                                 .isSeekingFirstUnread = false});
            setState(std::move(failed));
            co_return;
        }

        // Everything below reads the list as it is now: sends that started,
        // failed or were revoked during the waits above stay, and so do
        // messages that arrived meanwhile, which the page may lack.
        const ChatState now = state();
        QSet<QString> collectedIds = idsOf(collected);
        const QList<ChatMessage> fetched = collected;
        for (const ChatMessage& m : now.messages) {
            if (collectedIds.contains(m.msgId())) continue;
            // A send answered or a message taken in during the load is newer than all it fetched.
            const bool newer = !fetched.isEmpty() && compareMessages(fetched.last(), m);
            if (isTempMessageId(m.msgId())) {
                const bool sent = std::any_of(fetched.cbegin(), fetched.cend(),
                                              [&m](const ChatMessage& s) { return isSdkMessageMatchingTemp(m, s); });
                if (sent) continue;
            } else if (!newer) {
                continue;
            }
            collected.append(m);
            collectedIds.insert(m.msgId());
        }
        for (const ChatMessage& m : std::exchange(*arrivedDuringLoad_, {})) {
            if (collectedIds.contains(m.msgId())) continue;
            collected.append(m);
            collectedIds.insert(m.msgId());
        }
        collected = onItsWay.withChangesHeard(collected);
        collected = syncRevokedQuoteMessages(collected);
        QList<ChatMessage> shown;
        shown.reserve(collected.size());
        for (const ChatMessage& m : collected)
            if (!now.locallyDeletedMessageIds.contains(m.msgId())) shown.append(fixPlaceholderMessageStatus(m));
        sortMessages(shown);

        ChatState next = now.copyWith({.messages = shown,
                                       .isLoading = false,
                                       // Older pages stay reachable after a failed one.
                                       .hasMore = full || !historyCame,
                                       .hasNewer = false,
                                       .searchKeyword = QString(),
                                       .hasLoaded = true,
                                       .clearTargetMessageId = true,
                                       .clearOriginMessageId = true,
                                       .clearFirstUnreadMessageId = true});
        next.highlightTime.reset();
        next.error.reset();
        setState(std::move(next));

        const bool reachedUnread = co_await computeFirstUnreadMessageId();
        if (!current()) co_return;
        // A chat left while it loaded was not read: neither what the load
        // brought nor what arrived since reports as read.
        if (released_) co_return;
        loadFailed_ = !historyCame || !reachedUnread;
        unreadReached_ = !loadFailed_;
        const QList<ChatMessage> reportedList = state().messages;
        const bool reported = co_await sendMessageReadReceipts(reportedList);
        // Marked read only once the receipts of every unread message went
        // out: the service then counts none unread, and a message it never
        // had a receipt for would stay unread for its sender for good. So not
        // when the history failed before the list reached the first unread
        // one (the next refresh loads it again), nor before the receipts
        // went (they go again, the mark after them); and not when it could
        // not keep every message that came meanwhile: those come with the
        // next refresh, which marks it then.
        if (!current() || released_ || arrivalMissedDuringLoad_ || loadFailed_ || !reported) {
            if (current()) markHeldForLoad_ = false;
            // Receipts the link did not take go again with those of
            // arrivals, and the mark after them.
            if (current() && !released_ && !loadFailed_ && !reported) reportReadLater(reportedList);
            co_return;
        }
        // Up to the newest message whose receipt went out, never past: the
        // service may have taken newer ones meanwhile.
        // (Arrivals whose receipts are still on their way follow with theirs.)
        const std::optional<ReadPosition> upTo = newestReadPosition(reportedList);
        raiseReadUpTo(upTo);
        if (upTo) co_await markConversationAsRead(conversationID_, *upTo);
        // Receipts of arrivals that went out after this mark was asked for
        // are marked again, once the load has ended.
        if (guard && std::exchange(markHeldForLoad_, false)) reportReadLater(QList<ChatMessage>{});
    } catch (const std::exception& e) {
        Log::e(kLog + QStringLiteral("loading ") + conversationID + QStringLiteral(" failed: ") +
               QString::fromUtf8(e.what()));
        if (!current()) co_return;
        loadFailed_ = true;
        setState(state().copyWith({.isLoading = false,
                                   .error = QStringLiteral("加载消息异常: ") + QString::fromUtf8(e.what()),
                                   .hasLoaded = false,
                                   .isSeekingFirstUnread = false}));
    }
}

// ---------------------------------------------------------------- unread divider

QCoro::Task<bool> ChatNotifier::computeFirstUnreadMessageId() {
    const CallGuard guard(this);
    const quint64 generation = listGeneration_;
    if (state().unreadCount <= 0) co_return true;
    // The list is paged back until it holds every unread message: past a
    // message read for certain, or, in a chat never read (no mark at all),
    // until it holds as many as the service counts. Each of them is then
    // reported read; the divider goes above the oldest.
    const ReadCursor cursor = readCursor();
    bool reached = true;
    if (!cursor.reachesRead(state().messages)) {
        reached = co_await seekFirstUnread(cursor);
        if (!guard || generation != listGeneration_) co_return false;
    }
    ChatState next = state().copyWith({.isSeekingFirstUnread = false});
    if (const std::optional<QString> found = cursor.firstUnread(state().messages)) next.firstUnreadMessageId = *found;
    setState(std::move(next));
    co_return reached;
}

QCoro::Task<bool> ChatNotifier::seekFirstUnread(ReadCursor cursor) {
    const CallGuard guard(this);
    // The list this seek pages back belongs to the load that asked for it.
    const quint64 generation = listGeneration_;
    const auto current = [&guard, this, generation] { return guard && generation == listGeneration_; };
    const bool neverRead = !cursor.isValid();
    const auto unreadIn = [&cursor](const QList<ChatMessage>& messages) {
        return std::count_if(messages.cbegin(), messages.cend(),
                             [&cursor](const ChatMessage& m) { return cursor.mayBeUnread(m); });
    };
    qsizetype listed = unreadIn(state().messages);
    while (state().hasMore && !(neverRead && listed >= cursor.unreadCount)) {
        // The divider lies beyond the messages listed (the count is known meanwhile).
        if (!state().isSeekingFirstUnread) setState(state().copyWith({.isSeekingFirstUnread = true}));
        const PageOnItsWay onItsWay(this);
        const std::optional<QString> anchor = oldestServiceMessageId(state().messages);
        const SdkResult<QList<SdkMessage>> page =
            co_await fetchHistory(unreadSearchBatch, SDK_GET_CLOUD_OLDER_MSG, anchor);
        if (!current()) co_return false;
        if (!page.hasData()) {
            Log::w(kLog + QStringLiteral("older history of ") + conversationID_ + QStringLiteral(" failed: ") +
                   page.desc);
            co_return false;
        }
        if (page.data->isEmpty()) break;
        // Whether older history remains depends on what the service had, not
        // on what the filter below leaves of it.
        const bool full = page.data->size() >= unreadSearchBatch;
        QList<ChatMessage> batch = freshOlder(filterSelfConversationCallMessages(convertSorted(*page.data)),
                                              state().messages);
        if (batch.isEmpty()) {
            setState(state().copyWith({.hasMore = full}));
            break;
        }
        batch = co_await syncRevokedQuotesWithSdk(batch);
        if (!current()) co_return false;
        const QList<ChatMessage> fresh = onItsWay.withChangesHeard(freshOlder(batch, state().messages));
        setState(state().copyWith(
            {.messages = syncRevokedQuoteMessages(mergeSorted(state().messages, fresh)), .hasMore = full}));
        listed += unreadIn(fresh);
        if (neverRead) continue;
        // Past the mark; or a page of the user's own messages only, once as
        // many as the service counts are listed (some may be under them).
        if (cursor.reachesRead(batch) || (!cursor.hasMayBeUnread(batch) && listed >= cursor.unreadCount)) break;
    }
    co_return true;
}

// ---------------------------------------------------------------- older pages

QCoro::Task<> ChatNotifier::loadMoreMessages(int count) {
    if (state().isLoadingMore || !state().hasMore) co_return;
    const CallGuard guard(this);
    setState(state().copyWith({.isLoadingMore = true}));
    try {
        const PageOnItsWay onItsWay(this);
        std::optional<QString> anchor = oldestServiceMessageId(state().messages);
        QList<ChatMessage> collected;
        bool full = true;
        while (collected.size() < count && full) {
            const SdkResult<QList<SdkMessage>> page = co_await fetchHistory(count, SDK_GET_CLOUD_OLDER_MSG, anchor);
            if (!guard) co_return;
            if (!page.hasData()) {
                Log::w(kLog + QStringLiteral("older page of ") + conversationID_ + QStringLiteral(" failed: ") +
                       page.desc);
                full = false;
                break;
            }
            full = page.data->size() >= count;
            const QList<ChatMessage> batch = convertSorted(*page.data);
            if (batch.isEmpty()) break;
            anchor = batch.first().msgId();
            QList<ChatMessage> kept = co_await loadMessageReadReceipts(filterSelfConversationCallMessages(batch));
            if (!guard) co_return;
            collected = kept + collected;
        }
        if (collected.isEmpty()) {
            setState(state().copyWith({.isLoadingMore = false, .hasMore = false}));
            co_return;
        }
        QList<ChatMessage> fresh = freshOlder(collected, state().messages);
        fresh = co_await syncRevokedQuotesWithSdk(fresh);
        if (!guard) co_return;
        fresh = onItsWay.withChangesHeard(freshOlder(fresh, state().messages));
        setState(state().copyWith({.messages = syncRevokedQuoteMessages(mergeSorted(state().messages, fresh)),
                                   .isLoadingMore = false,
                                   .hasMore = full}));
        reportListed(fresh);
    } catch (const std::exception& e) {
        Log::e(kLog + QStringLiteral("older page failed: ") + QString::fromUtf8(e.what()));
        if (guard) setState(state().copyWith({.isLoadingMore = false}));
    }
}

// ---------------------------------------------------------------- revoked quotes

QCoro::Task<QList<ChatMessage>> ChatNotifier::syncRevokedQuotesWithSdk(QList<ChatMessage> messages) {
    const QList<ChatMessage> marked = syncRevokedQuoteMessages(messages);
    QSet<QString> asked;
    for (const ChatMessage& m : marked) {
        const std::optional<QuoteMessage>& quote = m.quoteMessage();
        if (!quote || quote->isRevoked || quote->messageID.isEmpty() || isTempMessageId(quote->messageID)) continue;
        asked.insert(quote->messageID);
    }
    if (asked.isEmpty()) co_return marked;
    const CallGuard guard(this);
    const SdkResult<QList<SdkMessage>> found = co_await imSdk().messages().findMessages(QStringList(asked.cbegin(), asked.cend()));
    if (!guard) co_return marked;
    if (!found.hasData()) {
        Log::w(kLog + QStringLiteral("looking up quoted messages failed: ") + found.desc);
        co_return marked;
    }
    QSet<QString> revoked;
    for (const SdkMessage& m : *found.data) {
        const ChatMessage converted = ChatMessage::fromSdkMessage(m);
        if (MessageStatus::isRevoked(converted.status())) revoked.insert(converted.msgId());
    }
    co_return revoked.isEmpty() ? marked : syncRevokedQuoteMessages(marked, revoked);
}

}  // namespace velora
