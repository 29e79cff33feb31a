// Locating messages: search hits, quote and pinned-message jumps, the unread
// divider jump, and the short highlight of the target.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "platform/async/signal_awaiter.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace velora {

namespace {

// Brings a wanted message into the list and marks it for a short highlight. A search hit replaces
// the list with a window read from the local store around the hit, which then grows by pages at
// either end; quote and pinned jumps keep the list and load older pages until the target is listed
// or out of reach. Progress and outcome live in the shared ChatState, whose loading flags keep the
// loads from overlapping. Other work can run during a co_await, so state is written afterwards
// only once the CallGuard, and where needed the list generation or the page's border, still holds.
const QString kLog = QStringLiteral("[Chat] ");

// A history page of the local store for the chat `conversationID` names.
QCoro::Task<SdkResult<QList<SdkMessage>>> localHistory(const QString& conversationID, int count, int getType,
                                                       const QString& anchor) {
    // The part behind a matching prefix is the ID the SDK is asked with. An ID whose prefix does
    // not match stays empty, and both do when the conversation ID carries neither prefix.
    const QString c2c = QString::fromUtf16(c2cConversationPrefix);
    const QString group = QString::fromUtf16(groupConversationPrefix);
    const QString userID = conversationID.startsWith(c2c) ? conversationID.mid(c2c.size()) : QString();
    const QString groupID = conversationID.startsWith(group) ? conversationID.mid(group.size()) : QString();
    return imSdk().messages().getHistoryMessageList(count, getType, userID, groupID, anchor);
}

}  // namespace

bool ChatNotifier::isLoaded(const QString& msgID) const { return listedIds().all.contains(msgID); }

// Only builds the new state; the caller has to pass it to setState. The timer armed here works on
// whatever state is current when it fires, not on the copy returned, so later changes to the list
// are kept.
ChatState ChatNotifier::withHighlight(const ChatState& from, const QString& msgID, std::chrono::milliseconds delay) {
    ChatState next = from.copyWith({.targetMessageId = msgID, .highlightTime = Clock::instance().nowSecs()});
    // Stamps are whole seconds: a generation tells a newer highlight of the
    // same message from the one this timer belongs to.
    const quint64 generation = ++highlightGeneration_;
    // With a delay of 3 s and two highlights of one message 1 s apart, the first timer fires at 3
    // s, finds generation 1 against 2 and does nothing; the second clears the highlight at 4 s. A
    // target that has changed or been cleared meanwhile also ends it. Only the time is reset, the
    // target ID stays.
    Clock::instance().singleShot(delay, this, [this, msgID, generation] {
        if (generation != highlightGeneration_ || state().targetMessageId != msgID) return;
        ChatState cleared = state();
        cleared.highlightTime.reset();
        setState(std::move(cleared));
    });
    return next;
}

// ---------------------------------------------------------------- search locate

QCoro::Task<bool> ChatNotifier::searchAndLocateMessage(QString msgID, QString conversationID,
                                                       std::optional<QString> keyword) {
    const CallGuard guard(this);
    released_ = false;
    // The window replaces the list: a load on its way ends, and one that
    // begins after this ends the locate in turn.
    const quint64 generation = ++listGeneration_;
    // Asked after each wait below. On false the method leaves without touching the state,
    // isLoading included, because by then that belongs to the load that took the newer generation.
    const auto current = [&guard, this, generation] { return guard && generation == listGeneration_; };
    loadFailed_ = false;
    const PageOnItsWay onItsWay(this);
    setState(state().copyWith({.isLoading = true}));
    const auto notFound = [this] { setState(state().copyWith({.isLoading = false})); };

    const QStringList wanted{msgID};
    const SdkResult<QList<SdkMessage>> found = co_await imSdk().messages().findMessages(wanted);
    if (!current()) co_return false;
    if (!found.hasData() || found.data->isEmpty()) {
        Log::w(kLog + QStringLiteral("message to locate not found: ") + msgID);
        notFound();
        co_return false;
    }
    const ChatMessage target = ChatMessage::fromSdkMessage(found.data->first());
    // The filter used for the pages is put to the target alone first. A hit that it drops would be
    // missing from the window, so the locate ends here with the old list still in place.
    if (filterSelfConversationCallMessages({target}).isEmpty()) {
        notFound();
        co_return false;
    }

    // The target goes in by itself, since the pages are asked for relative to it; should a page
    // repeat it, the duplicate check below takes care of that.
    QList<ChatMessage> list{target};
    const SdkResult<QList<SdkMessage>> older =
        co_await localHistory(conversationID, searchOlderBatch, SDK_GET_LOCAL_OLDER_MSG, msgID);
    if (!current()) co_return false;
    // A failed older page does not end the locate: the window then has no older messages yet, and
    // loadSearchPage can ask for them later.
    if (older.hasData()) list += filterSelfConversationCallMessages(convertSorted(*older.data));
    // One page of newer messages: the window reaches the newest message
    // only when that page was short; later pages come as the person scrolls.
    const SdkResult<QList<SdkMessage>> newer =
        co_await localHistory(conversationID, searchNewerBatch, SDK_GET_LOCAL_NEWER_MSG, msgID);
    if (!current()) co_return false;
    bool newerRemain = false;
    if (newer.hasData()) {
        list += filterSelfConversationCallMessages(convertSorted(*newer.data));
        // Counted on what the store returned, before the filter. Were the batch 20, a page of 20
        // rows with 3 filtered away would still give true, and one of 19 rows false.
        newerRemain = newer.data->size() >= searchNewerBatch;
    }
    // The first entry of an ID wins, so the target read by findMessages is kept over a copy of it
    // in one of the pages. Messages deleted on this device are left out, as the store may still
    // return them.
    QSet<QString> seen;
    QList<ChatMessage> shown;
    for (const ChatMessage& m : list) {
        if (seen.contains(m.msgId()) || state().locallyDeletedMessageIds.contains(m.msgId())) continue;
        seen.insert(m.msgId());
        shown.append(m);
    }
    // Up to here the order is target, older page, newer page, so the window has to be sorted
    // before it can serve as the message list.
    sortMessages(shown);
    shown = co_await syncRevokedQuotesWithSdk(shown);
    if (!current()) co_return false;
    shown = co_await loadMessageReadReceipts(shown);
    if (!current()) co_return false;
    // Several waits lie between the first read and this line. Changes heard during them are
    // applied last, with no further wait before the list is set, so that none can slip in between.
    shown = onItsWay.withChangesHeard(shown);

    // hasMore is set without looking at the size of the older page; the next older page from
    // loadSearchPage clears it if it comes back short. hasNewer, by contrast, is already known
    // from the newer page.
    ChatState next = state().copyWith({.messages = shown,
                                       .isLoading = false,
                                       .hasMore = true,
                                       .hasNewer = newerRemain,
                                       .searchKeyword = keyword,
                                       .hasLoaded = true});
    setState(withHighlight(next, msgID, locateHighlight));
    // Comes after the window is in place, so a locate that finds nothing leaves the current
    // conversation as it was.
    container_.read(currentChatConversationProvider)->setConversationId(conversationID);
    // The other side's messages listed around the hit are reported read; the
    // read mark follows only where the window reaches back to the oldest
    // unread message, and goes no further than the window.
    unreadReached_ = false;
    readUpTo_.reset();
    reportListed(shown);
    co_return true;
}

QCoro::Task<> ChatNotifier::loadMoreMessagesForSearch() { co_await loadSearchPage(false); }

QCoro::Task<> ChatNotifier::loadNewerMessagesForSearch() { co_await loadSearchPage(true); }

// Adds one page at the older or newer end of the list, asked from the outermost message that the
// service knows. Both directions share isLoadingMore, so a call made while either page is on its
// way returns at once.
QCoro::Task<> ChatNotifier::loadSearchPage(bool newer) {
    if (state().isLoadingMore || !(newer ? state().hasNewer : state().hasMore)) co_return;
    const std::optional<QString> anchor =
        newer ? newestServiceMessageId(state().messages) : oldestServiceMessageId(state().messages);
    // Without an anchor there is nothing to ask newer messages from, so hasNewer is cleared and
    // later calls stop at the check above. During a first load the flag stays, and a later call
    // can try again. The older direction goes on without an anchor and passes an empty ID.
    if (newer && (!anchor || state().isLoading)) {
        if (!anchor) setState(state().copyWith({.hasNewer = false}));
        co_return;
    }
    const CallGuard guard(this);
    const PageOnItsWay onItsWay(this);
    setState(state().copyWith({.isLoadingMore = true}));
    const int count = newer ? searchNewerBatch : searchOlderBatch;
    const int getType = newer ? SDK_GET_LOCAL_NEWER_MSG : SDK_GET_LOCAL_OLDER_MSG;
    const QString from = anchor.value_or(QString());
    // A first load or another locate that replaced the list meanwhile owns it:
    // the page no longer borders on it.
    const auto borders = [this, newer, anchor] {
        // If the page was asked from message 40 as the oldest and the list now begins at message
        // 90, merging would leave a gap between them. Comparing the current end with the anchor
        // shows that.
        const std::optional<QString> end =
            newer ? newestServiceMessageId(state().messages) : oldestServiceMessageId(state().messages);
        return !state().isLoading && end == anchor;
    };
    const SdkResult<QList<SdkMessage>> page = co_await localHistory(conversationID_, count, getType, from);
    if (!guard) co_return;
    // The page is dropped here, but isLoadingMore must still be released, or no further page could
    // load. The same check follows once receipts and quotes are fetched, as those waits give
    // another load time to replace the list.
    if (!borders()) {
        setState(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    if (!page.hasData()) {
        Log::w(kLog + (newer ? QStringLiteral("newer") : QStringLiteral("older")) +
               QStringLiteral(" local page failed: ") + page.desc);
        setState(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    // Taken from the raw page, because the filter and the removal of listed messages can make it
    // shorter without the store being at its end.
    const bool full = page.data->size() >= count;
    QList<ChatMessage> batch = co_await loadMessageReadReceipts(filterSelfConversationCallMessages(convertSorted(*page.data)));
    if (!guard) co_return;
    // Messages already listed are sorted out before the quote check, and once more after it
    // against the list as it stands then, since new ones may have been added during the wait.
    batch = co_await syncRevokedQuotesWithSdk(freshOlder(batch, state().messages));
    if (!guard) co_return;
    if (!borders()) {
        setState(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    const QList<ChatMessage> fresh = onItsWay.withChangesHeard(freshOlder(batch, state().messages));
    // The quote check runs over the merged list and not the page alone, so that a revoked message
    // in the page also reaches quotes of it that were listed before.
    ChatState::Changes changes{.messages = syncRevokedQuoteMessages(mergeSorted(state().messages, fresh)),
                               .isLoadingMore = false};
    // Only the flag of the loaded direction changes; the length of this page says nothing about
    // the other end.
    if (newer)
        changes.hasNewer = full;
    else
        changes.hasMore = full;
    setState(state().copyWith(changes));
    reportListed(fresh);
}

// The gap between a search window and the newest message is not paged through: the list is loaded
// anew. Without hasNewer the list already reaches the newest message, and nothing is done.
QCoro::Task<> ChatNotifier::returnToNewest() {
    if (!state().hasNewer) co_return;
    co_await reloadMessages();
}

// ---------------------------------------------------------------- quote jumps

void ChatNotifier::notifyQuoteTargetUnavailable(const QString& msgID) {
    // Failed quote jumps report through pinnedMessageNotFound, as pinned jumps do; the ID is empty
    // when the quote named none. With both IDs cleared, a highlight timer still running finds no
    // target and returnToQuoteOrigin no origin.
    setState(state().copyWith({.isLoadingTargetMessage = false,
                               .pinnedMessageNotFound = msgID,
                               .clearTargetMessageId = true,
                               .clearOriginMessageId = true}));
}

// For a target that is known but revoked: listed messages quoting it are updated together with the
// report. The target and origin IDs stay as they are, unlike in notifyQuoteTargetUnavailable.
void ChatNotifier::markQuoteTargetRevoked(const QString& msgID) {
    setState(state().copyWith({.messages = syncRevokedQuoteMessages(state().messages, {msgID}),
                               .isLoadingTargetMessage = false,
                               .pinnedMessageNotFound = msgID}));
}

// Asks the nearest source first: the quote itself, then the listed messages, then the local store.
// True means that nothing speaks against the jump, not that the message can be reached; on false
// the failure is already in the state.
QCoro::Task<bool> ChatNotifier::canStartQuoteLocate(QuoteMessage quote) {
    clearPinnedMessageFailure();
    const QString id = quote.messageID;
    if (id.isEmpty() || quote.isRevoked) {
        notifyQuoteTargetUnavailable(id);
        co_return false;
    }
    for (const ChatMessage& m : state().messages) {
        if (m.msgId() != id) continue;
        if (!MessageStatus::isRevoked(m.status())) co_return true;
        markQuoteTargetRevoked(id);
        co_return false;
    }
    const CallGuard guard(this);
    const QStringList wanted{id};
    const SdkResult<QList<SdkMessage>> found = co_await imSdk().messages().findMessages(wanted);
    if (!guard) co_return false;
    if (!found.hasData() || found.data->isEmpty()) {
        // History loading decides.
        Log::d(kLog + QStringLiteral("quoted message not in the local store: ") + id);
        co_return true;
    }
    if (MessageStatus::isRevoked(ChatMessage::fromSdkMessage(found.data->first()).status())) {
        markQuoteTargetRevoked(id);
        co_return false;
    }
    co_return true;
}

// True only when the message was listed and is now highlighted. False stands both for a failure
// and for a jump that has just begun to load; in the second case isLoadingTargetMessage is set.
bool ChatNotifier::locateQuoteMessage(const QString& quotedMsgID, const QString& originMsgID) {
    if (quotedMsgID.isEmpty()) {
        notifyQuoteTargetUnavailable(quotedMsgID);
        return false;
    }
    for (const ChatMessage& m : state().messages) {
        if (m.msgId() != quotedMsgID) continue;
        if (MessageStatus::isRevoked(m.status())) {
            setState(state().copyWith({.messages = syncRevokedQuoteMessages(state().messages, {quotedMsgID}),
                                       .isLoadingTargetMessage = false}));
            return false;
        }
        const ChatState next = state().copyWith({.originMessageId = originMsgID, .isLoadingTargetMessage = false});
        setState(withHighlight(next, quotedMsgID, locateHighlight));
        return true;
    }
    if (state().hasMore && !state().isLoadingTargetMessage) {
        // Must precede the loader, which ends at once while isLoadingTargetMessage is not set.
        // loadingTargetMessageId is left alone here: when it is empty, endJumpUnfound takes the
        // jump for a quote jump.
        setState(state().copyWith(
            {.targetMessageId = quotedMsgID, .originMessageId = originMsgID, .isLoadingTargetMessage = true}));
        auto loading = loadMessagesForJump(quotedMsgID);  // runs on by itself
        Q_UNUSED(loading);
        return false;
    }
    notifyQuoteTargetUnavailable(quotedMsgID);
    return false;
}

// Hands out the origin once, as its ID is cleared by the call. An origin that is no longer listed
// gives nothing, so the caller never gets an ID it could not scroll to. With no origin left, the
// call ends the highlight instead.
std::optional<QString> ChatNotifier::returnToQuoteOrigin() {
    const std::optional<QString> origin = state().originMessageId;
    if (origin && !origin->isEmpty()) {
        const bool loaded = isLoaded(*origin);
        setState(state().copyWith({.clearOriginMessageId = true}));
        return loaded ? origin : std::nullopt;
    }
    clearHighlight();
    return std::nullopt;
}

// ---------------------------------------------------------------- pinned jumps and jump loading

void ChatNotifier::locateTargetMessage(const QString& msgID) {
    clearPinnedMessageFailure();
    if (isLoaded(msgID)) {
        setState(withHighlight(state(), msgID, locateHighlight));
        return;
    }
    if (state().hasMore && !state().isLoadingTargetMessage) {
        // Setting loadingTargetMessageId makes this a pinned jump, so endJumpUnfound reports that
        // ID and leaves the target and origin of an earlier quote jump untouched.
        setState(state().copyWith({.isLoadingTargetMessage = true, .loadingTargetMessageId = msgID}));
        auto loading = loadMessagesForJump(msgID);  // runs on by itself
        Q_UNUSED(loading);
        return;
    }
    setState(state().copyWith({.pinnedMessageNotFound = msgID}));
}

void ChatNotifier::endJumpUnfound(const QString& targetMsgID) {
    const std::optional<QString> pinned = state().loadingTargetMessageId;
    if (!pinned) {
        // A quote jump: reported like every other unreachable quote.
        notifyQuoteTargetUnavailable(targetMsgID);
        return;
    }
    // The ID moves from the loading field to the failure field. Left set, it would make a later
    // quote jump look like a pinned one.
    ChatState next = state().copyWith({.isLoadingTargetMessage = false, .pinnedMessageNotFound = *pinned});
    next.loadingTargetMessageId.reset();
    setState(std::move(next));
}

// Each turn decides from the current state alone, because a wait may have changed it. A turn ends
// the jump, waits for a change, or loads a page; a page that adds nothing does not lead to another
// request.
QCoro::Task<> ChatNotifier::loadMessagesForJump(QString targetMsgID) {
    const CallGuard guard(this);
    for (;;) {
        if (!state().isLoadingTargetMessage) co_return;  // cancelled
        if (!targetMsgID.isEmpty() && isLoaded(targetMsgID)) {
            ChatState next = state().copyWith({.isLoadingTargetMessage = false});
            next.loadingTargetMessageId.reset();
            setState(withHighlight(next, targetMsgID, jumpHighlight));
            co_return;
        }
        // Comes after the look for the target: the last page can bring the target and clear
        // hasMore at the same time, and that is a success.
        if (!state().hasMore) {
            endJumpUnfound(targetMsgID);
            co_return;
        }
        if (state().isLoadingMore) {
            // A page load of the chat page runs: wait for it, then look again.
            co_await awaitSignalLater(static_cast<NotifierBase*>(this), &NotifierBase::changed);
            if (!guard) co_return;
            // The signal tells of a change, not of the end of that page load, so the conditions
            // are gone through again from the top.
            continue;
        }
        const qsizetype before = state().messages.size();
        co_await loadMoreMessages(jumpPageSize);
        if (!guard) co_return;
        // With 40 messages before and 40 after while hasMore is still set, asking again could go
        // on without end. If hasMore was cleared instead, the next turn looks for the target once
        // more and then ends the jump.
        if (state().messages.size() <= before && state().hasMore) {
            // The page failed or brought nothing new: the target is out of reach.
            Log::w(kLog + QStringLiteral("jump loading stopped without ") + targetMsgID);
            endJumpUnfound(targetMsgID);
            co_return;
        }
    }
}

// ---------------------------------------------------------------- unread divider and small setters

void ChatNotifier::scrollToUnreadDivider() {
    const std::optional<QString> first = state().firstUnreadMessageId;
    if (!first || first->isEmpty()) return;
    // Count and highlight go into one setState, so listeners see them change together. When no
    // first unread message is known, the count stays as it is.
    setState(withHighlight(state().copyWith({.unreadCount = 0}), *first, jumpHighlight));
}

void ChatNotifier::clearUnreadState() { setState(state().copyWith({.unreadCount = 0})); }

// Called at the start of canStartQuoteLocate and locateTargetMessage, so that a second failure on
// the same message goes from empty to its ID again and shows as a change.
void ChatNotifier::clearPinnedMessageFailure() { setState(state().copyWith({.clearPinnedMessageNotFound = true})); }

}  // namespace velora
