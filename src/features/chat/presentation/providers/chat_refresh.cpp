// The periodic refresh of an open chat and the read receipts of its messages.
#include "features/chat/presentation/providers/chat_provider.h"

#include "im/im_managers/im_sdk.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_message_rules.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "platform/memory/freed_memory.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace velora {

namespace {

const QString kLog = QStringLiteral("[Chat] ");

// The read fields of `from` on `to`.
ChatMessage withReceipt(const ChatMessage& to, const ChatMessage& from) {
    return to.copyWith({.isPeerRead = from.isPeerRead(), .readCount = from.readCount(), .unreadCount = from.unreadCount()});
}

// Whether `from` carries read fields that `to` does not have yet.
bool receiptDiffers(const ChatMessage& to, const ChatMessage& from) {
    return to.isPeerRead() != from.isPeerRead() || to.readCount() != from.readCount() ||
           to.unreadCount() != from.unreadCount();
}

// Clears the running mark however a refresh ends, unless its holder is gone.
class SyncMark {
public:
    SyncMark(QObject* owner, bool& flag) : owner_(owner), flag_(flag) { flag_ = true; }
    ~SyncMark() {
        if (owner_) flag_ = false;
    }
    SyncMark(const SyncMark&) = delete;
    SyncMark& operator=(const SyncMark&) = delete;

private:
    QPointer<QObject> owner_;
    bool& flag_;
};

}  // namespace

void ChatNotifier::startHeartbeat() {
    setHeartbeatTimer(Clock::instance().repeat(refreshPeriod, this, [this] {
        auto syncing = syncNewMessages();  // runs on by itself
        Q_UNUSED(syncing);
    }));
}

std::optional<QString> ChatNotifier::refreshAnchor() const {
    return catchUpFrom_ ? *catchUpFrom_ : newestServiceMessageId(state().messages);
}

void ChatNotifier::linkLost() {
    ++linkLosses_;
    // The first loss counts: what was listed after it came live over a link
    // that may have missed messages.
    if (state().hasLoaded && !state().isLoading && !catchUpFrom_)
        catchUpFrom_ = newestServiceMessageId(state().messages);
}

QCoro::Task<> ChatNotifier::syncNewMessages() {
    if (loadFailed_ && !released_ && !state().isLoading) {
        // The first load failed before it reached the unread messages: it
        // runs again, as a first load does, rather than a refresh from
        // whatever it listed.
        co_await reloadMessages();
        co_return;
    }
    if (!state().hasLoaded || state().isLoading) co_return;
    if (std::exchange(markOwed_, false) && !released_) reportReadLater(QList<ChatMessage>{});
    if (syncing_) {
        // Asked while a refresh runs (a reconnect during a tick's refresh):
        // one more follows it, from where the next refresh starts now.
        if (!queuedSync_) queuedSync_ = QueuedSync{refreshAnchor()};
        co_return;
    }
    const CallGuard guard(this);
    const SyncMark mark(this, syncing_);
    std::optional<QString> from = refreshAnchor();
    for (;;) {
        const quint64 losses = linkLosses_;
        const bool reached = co_await refreshFrom(from);
        if (!guard) co_return;
        // Paged to the newest over a link that stayed: the gap is filled.
        if (reached && losses == linkLosses_) catchUpFrom_.reset();
        if (!queuedSync_) co_return;
        from = std::exchange(queuedSync_, std::nullopt)->from;
    }
}

QCoro::Task<bool> ChatNotifier::refreshFrom(std::optional<QString> anchor) {
    const CallGuard guard(this);
    // A catch-up of several pages (and the pushes that waited with it)
    // raises the heap's high-water mark for a moment: what it freed lies
    // below what it kept, where the allocator does not give it back by
    // itself. A tick's single page leaves it be. However the refresh ends.
    bool caughtUp = false;
    const auto handBack = qScopeGuard([&caughtUp] {
        if (caughtUp) returnFreedMemory(kWorthReturningBytes);
    });
    try {
        // Pages on from `anchor` until the service has no newer message: after
        // a lost link the chat may be hundreds of messages behind.
        int count = refreshBatch;
        bool first = true;
        bool reached = false;
        for (;; first = false) {
            // A located window that ends before the newest message grows by
            // its newer pages only; the receipts are refreshed all the same.
            const PageOnItsWay onItsWay(this);
            SdkResult<QList<SdkMessage>> page;
            const bool asked = !state().hasNewer;
            if (asked) {
                page = co_await fetchHistory(count, SDK_GET_CLOUD_NEWER_MSG, anchor);
                if (!guard) co_return false;
            }
            const bool answered = page.hasData() && !page.data->isEmpty();
            // A full page that ends where the last one did brings nothing further.
            const bool more = answered && page.data->size() >= count && page.data->constLast().msgID != anchor;
            if (answered) anchor = page.data->constLast().msgID;  // the service's pages run oldest first
            // Nothing newer, as the service says (not for want of an answer).
            const bool nothingNewer = asked && !answered && page.code == 0;
            if (!answered && !first) {
                reached = nothingNewer;
                break;
            }

            QList<ChatMessage> arrived;
            if (answered) {
                arrived = newInList(*page.data);
                if (!arrived.isEmpty()) {
                    arrived = co_await loadMessageReadReceipts(arrived);
                    if (!guard) co_return false;
                }
            }
            QList<ChatMessage> refreshed;
            if (first) {
                refreshed = co_await refreshRecentMessagesReadReceipts();
                if (!guard) co_return false;
            }
            // A first load, a clear or a locate that ran meanwhile owns the list now.
            if (!state().hasLoaded || state().isLoading || (answered && state().hasNewer)) co_return false;
            const QList<ChatMessage> added =
                applyRefresh(answered, onItsWay.withChangesHeard(arrived), onItsWay.withChangesHeard(refreshed));
            if (!answered) {
                reached = nothingNewer;
                break;
            }
            // Receipts and the read mark go out with those of live arrivals,
            // the mark only once the receipts before it were taken.
            reportReadLater(added);
            if (more) caughtUp = true;
            if (!more) {
                reached = true;
                break;
            }
            count = catchUpBatch;
        }
        co_return reached;
    } catch (const std::exception& e) {
        Log::e(kLog + QStringLiteral("refresh failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QList<ChatMessage> ChatNotifier::newInList(const QList<SdkMessage>& page) {
    QList<ChatMessage> batch;
    for (const ChatMessage& m : convertSorted(page)) batch.append(fixPlaceholderMessageStatus(m));
    QSet<QString> known;
    for (const ChatMessage& m : state().messages) known.insert(m.msgId());
    known.unite(state().locallyDeletedMessageIds);
    QList<ChatMessage> fresh;
    for (const ChatMessage& m : filterSelfConversationCallMessages(batch))
        if (!known.contains(m.msgId())) fresh.append(m);
    return fresh;
}

QList<ChatMessage> ChatNotifier::applyRefresh(bool answered, const QList<ChatMessage>& arrived,
                                              const QList<ChatMessage>& refreshed) {
    // Applied to the list as it is now, so that sends, failures and revokes
    // that came in during the waits stay. A receipt that tells nothing new
    // leaves its message's record as it is.
    QHash<QString, ChatMessage> receipts;
    for (const ChatMessage& m : refreshed) receipts.insert(m.msgId(), m);
    if (!answered) {
        // Nothing arrived: the list changes only where a receipt is new. The
        // asked messages are among the newest, so the look-up runs from the
        // newest end and stops once each was seen: the work follows the
        // receipts, not the length of the chat.
        QList<ChatMessage> messages = state().messages;
        bool news = false;
        qsizetype seen = 0;
        for (qsizetype i = messages.size() - 1; i >= 0 && seen < receipts.size(); --i) {
            const auto receipt = receipts.constFind(std::as_const(messages)[i].msgId());
            if (receipt == receipts.constEnd()) continue;
            ++seen;
            if (!receiptDiffers(std::as_const(messages)[i], *receipt)) continue;
            messages[i] = withReceipt(std::as_const(messages)[i], *receipt);
            news = true;
        }
        if (news) setState(state().copyWith({.messages = messages}));
        return {};
    }
    QList<ChatMessage> merged;
    QSet<QString> ids;
    merged.reserve(state().messages.size() + arrived.size());
    for (const ChatMessage& m : state().messages) {
        ChatMessage next = fixPlaceholderMessageStatus(m);
        const auto receipt = receipts.constFind(m.msgId());
        if (receipt != receipts.constEnd() && receiptDiffers(next, *receipt)) next = withReceipt(next, *receipt);
        merged.append(next);
        ids.insert(m.msgId());
    }
    QList<ChatMessage> added;
    for (const ChatMessage& m : arrived) {
        if (ids.contains(m.msgId()) || state().locallyDeletedMessageIds.contains(m.msgId())) continue;
        ids.insert(m.msgId());
        added.append(m);
    }
    merged = mergeSorted(merged, added);
    setState(state().copyWith({.messages = merged}));
    return added;
}

void ChatNotifier::updateMessageReadCounts(const QString& msgID, std::optional<bool> isPeerRead,
                                           std::optional<int> readCount, std::optional<int> unreadCount) {
    hear({.msgID = msgID, .isPeerRead = isPeerRead, .readCount = readCount, .unreadCount = unreadCount});
    // Most receipts are for messages not listed (a page on its way, a chat
    // scrolled elsewhere): those cost a look-up, not a copy of the list.
    if (!isLoaded(msgID)) return;
    const QList<ChatMessage>& listed = state().messages;
    const auto at = std::find_if(listed.cbegin(), listed.cend(), [&msgID](const ChatMessage& m) { return m.msgId() == msgID; });
    if (at == listed.cend()) return;
    QList<ChatMessage> messages = listed;
    ChatMessage& m = messages[at - listed.cbegin()];
    m = m.copyWith({.isPeerRead = isPeerRead, .readCount = readCount, .unreadCount = unreadCount});
    setState(state().copyWith({.messages = messages}));
}

QCoro::Task<QList<ChatMessage>> ChatNotifier::loadMessageReadReceipts(QList<ChatMessage> messages) {
    if (profileUserId().isEmpty()) co_return messages;
    QStringList ids;
    for (const ChatMessage& m : messages)
        if (m.isSelf() && !isTempMessageId(m.msgId())) ids.append(m.msgId());
    if (ids.isEmpty()) co_return messages;
    const CallGuard guard(this);
    const SdkResult<QList<SdkMessageReceipt>> answer = co_await MessageManager::getMessageReadReceipts(ids);
    if (!guard) co_return messages;
    if (!answer.hasData()) {
        Log::w(kLog + QStringLiteral("reading receipts of %1 messages failed: code=%2 ").arg(ids.size()).arg(answer.code) +
               answer.desc);
        co_return messages;
    }
    QHash<QString, SdkMessageReceipt> byId;
    for (const SdkMessageReceipt& r : *answer.data)
        if (!r.msgID.isEmpty()) byId.insert(r.msgID, r);
    for (ChatMessage& m : messages) {
        const auto r = byId.constFind(m.msgId());
        if (r == byId.constEnd()) continue;
        m = m.copyWith({.isPeerRead = r->isPeerRead, .readCount = r->readCount, .unreadCount = r->unreadCount});
    }
    co_return messages;
}

QCoro::Task<QList<ChatMessage>> ChatNotifier::refreshRecentMessagesReadReceipts() {
    QList<ChatMessage> recent;
    const QList<ChatMessage>& messages = state().messages;
    for (auto it = messages.crbegin(); it != messages.crend() && recent.size() < recentReceiptCount; ++it)
        if (it->isSelf() && it->status() == MessageStatus::sent && !isTempMessageId(it->msgId())) recent.prepend(*it);
    if (recent.isEmpty()) co_return recent;
    const QList<ChatMessage> filled = co_await loadMessageReadReceipts(recent);
    co_return filled;
}

QCoro::Task<bool> ChatNotifier::sendMessageReadReceipts(QList<ChatMessage> messages) {
    QStringList ids;
    for (const ChatMessage& m : messages)
        if (asksReceipt(m)) ids.append(m.msgId());
    if (ids.isEmpty()) co_return true;
    const ReceiptsOutcome outcome = co_await deliverReceipts(ids);
    if (!outcome.unsent.isEmpty())
        Log::w(kLog + QStringLiteral("sending receipts of %1 messages of %2 failed: code=%3 ")
                          .arg(outcome.unsent.size())
                          .arg(conversationID_)
                          .arg(outcome.code.code) +
               outcome.code.desc);
    co_return outcome.unsent.isEmpty();
}

QCoro::Task<> ChatNotifier::markConversationAsRead(QString conversationID, ReadPosition upTo) {
    const CallGuard guard(this);
    const bool marked = co_await container_.read(conversationProvider)->markConversationAsRead(conversationID, upTo);
    // A mark the link lost (or the service refused) goes again with the
    // next refresh: the link back, or a tick.
    if (guard && !marked) markOwed_ = true;
}

}  // namespace velora
