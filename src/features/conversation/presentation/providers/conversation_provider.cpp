/*
 * Holds the conversation list state and changes it from three sides: pages loaded through
 * ConversationManager, SDK updates, and actions such as pinning or deleting. Actions that need the
 * service await it first and edit the list only if it accepted and their CallGuard still holds.
 * Edits of listed rows go through editRow(), which gives the state a new revision and updates the
 * unread total, while page loads put in a whole new list with setState(). localConversations_
 * keeps the locally added rows; it supplies rows a full load lacks and decides how rows without a
 * time sort.
 */
#include "features/conversation/presentation/providers/conversation_provider.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/conversation_id.h"
#include "features/conversation/presentation/providers/conversation_order.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "shared/notifications/notification_util.h"

#include <QHash>

#include <chrono>
#include <utility>

namespace velora {

namespace {

// A linear scan that gives -1 for an id not in the list.
qsizetype indexOfId(const QList<Conversation>& list, const QString& conversationID) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).conversationID == conversationID) return i;
    return -1;
}

// The indexes hold only while no row moves. Callers that append to the list enter the new row's
// index as well, so a repeat of its id is found.
QHash<QString, qsizetype> indexById(const QList<Conversation>& list) {
    QHash<QString, qsizetype> index;
    index.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) index.insert(list.at(i).conversationID, i);
    return index;
}

// Merges a page into `list`: listed rows are replaced in place, new ones appended.
void mergePage(QList<Conversation>& list, const QList<Conversation>& page) {
    QHash<QString, qsizetype> index = indexById(list);
    for (const Conversation& c : page) {
        const auto found = index.constFind(c.conversationID);
        if (found != index.constEnd()) {
            list[*found] = mergeConversation(c, &list.at(*found));
        } else {
            // Before the append, size() is the index the row is about to get. An id that comes
            // twice in a page is then merged the second time, not listed twice.
            index.insert(c.conversationID, list.size());
            list.append(c);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- loading

QCoro::Task<> ConversationNotifier::loadConversations(bool force) {
    // A failed first load sets isInit too, so after it another load needs force as well.
    if (!force && state().isInit) co_return;
    const CallGuard guard(this, fullLoads_.next());
    // Read before hasMore is set to true below, because the failure branch has to put the old
    // value back.
    const bool hadMore = state().hasMore;
    setState(state().copyWith({.isLoading = true, .hasMore = true}));

    const ConversationPage page = co_await ConversationManager::getConversationList(QStringLiteral("0"));
    // Asked again after an await and before the state is written: once the guard no longer holds,
    // the call ends and leaves the state alone.
    if (!guard) co_return;

    if (page.failed) {
        // No answer (the link went again, the service refused): the list keeps
        // every row it held. A first load has no cursor to page on from.
        const bool wasInit = state().isInit;
        setState(state().copyWith({.isInit = true, .isLoading = false, .hasMore = wasInit && hadMore}));
        co_await NotificationUtil::setAppBadgeCount(state().totalUnreadCount);
        co_return;
    }

    const QSet<QString> snapshot = localKeys();
    // A locally added row leaves the private map once the service lists it
    // with a time; one the service never lists (the notices row) stays.
    for (const Conversation& c : page.conversations)
        if (c.lastMessageTime) forgetLocal(c.conversationID);
    // The new list is gathered from the page, then the local rows it lacks, then held rows from
    // beyond it; listed keeps the later sources from adding an id again.
    QList<Conversation> combined = page.conversations;
    QSet<QString> listed;
    for (const Conversation& c : combined) listed.insert(c.conversationID);
    for (const Conversation& local : std::as_const(localConversations_))
        if (!listed.contains(local.conversationID)) {
            combined.append(local);
            listed.insert(local.conversationID);
        }

    const QList<Conversation>& current = state().conversations;
    // Rows held from the further pages stay: the service orders them after
    // the last row of this page. A held row that would come within this page
    // and is not on it has left the service's list.
    if (!page.isFinished && !page.conversations.isEmpty()) {
        // Both keys are made with no local ids, so only pin, time and id decide. Among unpinned
        // rows, with the page ending at time 500, a held row at 400 stays and one at 600 is
        // dropped. A finished page carries no held row over.
        const ConversationSortKey last = conversationSortKey(page.conversations.constLast(), {});
        for (const Conversation& held : current)
            if (!listed.contains(held.conversationID) && last.before(conversationSortKey(held, {})))
                combined.append(held);
    }

    // current is still the list from before this load. The merge brings over its local @ marks and
    // the names the page left empty; rows held from further pages merge with themselves and stay
    // as they were.
    const QHash<QString, qsizetype> currentIndex = indexById(current);
    for (Conversation& c : combined) {
        const auto found = currentIndex.constFind(c.conversationID);
        if (found != currentIndex.constEnd()) c = mergeConversation(c, &current.at(*found));
    }
    sortConversations(combined, snapshot);
    const int total = calculateTotalUnread(combined);
    setState(state().copyWith({.conversations = std::move(combined),
                               .isInit = true,
                               .isLoading = false,
                               .totalUnreadCount = total,
                               .hasMore = !page.isFinished,
                               .nextSeq = page.nextSeq}));

    co_await NotificationUtil::setAppBadgeCount(total);
    if (!guard) co_return;
    // One further page follows a full load at once; the call returns by itself when there is no
    // more to load or no cursor came.
    co_await loadMoreConversations();
}

QCoro::Task<> ConversationNotifier::loadMoreConversations() {
    // One page at a time: isLoadingMore is set before the await, so a second call made meanwhile
    // returns here.
    if (state().isLoadingMore || !state().hasMore || !state().nextSeq) co_return;
    const CallGuard guard(this);
    const QString cursor = *state().nextSeq;
    setState(state().copyWith({.isLoadingMore = true}));

    const ConversationPage page = co_await ConversationManager::getConversationList(cursor);
    if (!guard) co_return;
    // An empty page ends the paging, whatever its isFinished says.
    if (page.conversations.isEmpty()) {
        setState(state().copyWith({.isLoadingMore = false, .hasMore = false}));
        co_return;
    }
    // Taken from the state after the await, so that edits made while the page was on its way are
    // kept.
    QList<Conversation> list = state().conversations;
    mergePage(list, page.conversations);
    sortConversations(list, localKeys());
    const int total = calculateTotalUnread(list);
    setState(state().copyWith({.conversations = std::move(list),
                               .isLoadingMore = false,
                               .totalUnreadCount = total,
                               .hasMore = !page.isFinished,
                               .nextSeq = page.nextSeq}));
    co_await NotificationUtil::setAppBadgeCount(total);
}

// ---------------------------------------------------------------- SDK updates

void ConversationNotifier::addConversations(const QList<SdkConversation>& conversations) {
    editRow([&](QList<Conversation>& list) { return mergeSdkConversations(list, conversations); });
}

std::optional<ConversationNotifier::RowChange> ConversationNotifier::mergeSdkConversations(
    QList<Conversation>& list, const QList<SdkConversation>& conversations) {
    // A few rows (the usual event) are looked up one by one, a batch by index.
    const bool batch = conversations.size() > 8;
    QHash<QString, qsizetype> index;
    if (batch) index = indexById(list);
    QList<qsizetype> touched;
    int unreadBefore = 0;  // of the first row touched
    for (const SdkConversation& sdk : conversations) {
        // Asked of the SDK's own row, before the conversion hides the call record. When true, the
        // merge keeps the listed last message and its time, and the unread count is cleared
        // through ConversationManager as well.
        const bool selfCallRecord = ConversationManager::isSelfConversationCallLastMessage(sdk);
        // Hides the call record of the own conversation and clears its unread count.
        const Conversation incoming = ConversationManager::fromSdkConversation(sdk);
        // The same rule as in a full load: a row that comes with a time leaves the private map.
        if (incoming.lastMessageTime) forgetLocal(incoming.conversationID);
        // rowOfListed() relies on the state's order and key table, which fit the list only until
        // its first edit, so it serves an event of one row. With 2 to 8 rows each id is scanned
        // for, as earlier rows of the event may already have been changed or appended.
        const qsizetype at = batch                        ? index.value(incoming.conversationID, -1)
                             : conversations.size() == 1 ? rowOfListed(incoming.conversationID)
                                                         : indexOfId(list, incoming.conversationID);
        if (at >= 0) {
            // Needed only when a single row was touched, so the first is enough; an appended row
            // leaves it at 0.
            if (touched.isEmpty()) unreadBefore = unreadShare(list.at(at));
            list[at] = mergeConversation(incoming, &list.at(at), selfCallRecord);
            touched.append(at);
        } else {
            touched.append(list.size());
            if (batch) index.insert(incoming.conversationID, list.size());
            list.append(incoming);
        }
        if (selfCallRecord) ConversationManager::cleanConversationUnreadMessageCount(incoming.conversationID);
    }
    // Usually one row changed: it alone moves, the others being in order already.
    if (touched.size() == 1) {
        const qsizetype from = touched.first();
        // from is where the row stood, or the end of the list for a new one; to is where it stands
        // after the move, which is where editRow() reads it.
        return RowChange{{.from = from, .to = placeListed(list, from)}, unreadBefore};
    }
    // touched counts entries, not distinct rows: the same id twice in an event also ends in a full
    // sort. An empty event changes no row and needs none.
    if (touched.size() > 1) sortConversations(list, localKeys());
    return std::nullopt;
}

// Finds a listed row through the sort order: the table gives the key for the id, and a binary
// search in the sorted list gives the row. A state with revision 0 is scanned instead. Gives -1
// when the id is not listed.
qsizetype ConversationNotifier::rowOfListed(const QString& conversationID) const {
    const QList<Conversation>& list = state().conversations;
    const quint64 revision = state().revision;
    if (revision == 0) return indexOfId(list, conversationID);
    // Filled again on the first lookup under a revision the table was not made for. Edits of one
    // row carry an up-to-date table along in editRow(), so a run of such edits does not pay for
    // this each time.
    if (keysRevision_ != revision) {
        const QSet<QString> local = localKeys();
        keys_.clear();
        keys_.reserve(list.size());
        for (const Conversation& c : list) keys_.insert(c.conversationID, conversationSortKey(c, local));
        keysRevision_ = revision;
    }
    const auto found = keys_.constFind(conversationID);
    // The table holds a key for every row of this very list.
    if (found == keys_.constEnd()) return -1;
    const ConversationSortKey key = *found;
    const auto keyAt = [&](qsizetype i) { return keys_.value(list.at(i).conversationID); };
    qsizetype low = 0;
    qsizetype high = list.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (keyAt(mid).before(key))
            low = mid + 1;
        else
            high = mid;
    }
    // low is the first row that does not come before the key. The walk covers rows that tie with
    // it; as the id is part of the key, the first one is normally the match.
    for (qsizetype i = low; i < list.size() && !key.before(keyAt(i)); ++i)
        if (list.at(i).conversationID == conversationID) return i;
    // The table has the id, so the row is listed; should its key and its place in the list
    // disagree, the scan still finds it.
    return indexOfId(list, conversationID);
}

// Moves the edited row to its place and gives its new index. Its own key is worked out from the
// row as it is now, because the table still has the one from before the edit.
qsizetype ConversationNotifier::placeListed(QList<Conversation>& list, qsizetype at) {
    const QSet<QString> local = localKeys();
    // The table holds the keys of the list being edited (the state's, before
    // this edit): the other rows' keys are read there.
    const bool tabled = keysRevision_ != 0 && keysRevision_ == state().revision;
    return placeConversation(list, at, conversationSortKey(list.at(at), local), [&](const Conversation& c) {
        if (tabled) {
            const auto found = keys_.constFind(c.conversationID);
            if (found != keys_.constEnd()) return *found;
        }
        // For a row the table lacks, or when the table belongs to another revision.
        return conversationSortKey(c, local);
    });
}

void ConversationNotifier::updateUnreadCount() {
    const int total = calculateTotalUnread(state().conversations);
    setState(state().copyWith({.totalUnreadCount = total}));
    NotificationUtil::setAppBadgeCount(total);
}

// ---------------------------------------------------------------- read marks

QCoro::Task<bool> ConversationNotifier::markConversationAsRead(QString conversationID,
                                                              std::optional<ReadPosition> upTo) {
    const CallGuard guard(this);
    const bool cleared = co_await ConversationManager::cleanConversationUnreadMessageCount(conversationID, upTo);
    if (!guard || !cleared) co_return false;
    // Marked up to a message: what the service took after it stays unread,
    // and the service's change of the conversation, which follows its
    // answer, brings the count it keeps now (none when nothing changed).
    if (upTo) co_return true;
    editRows([&](QList<Conversation>& list) {
        const qsizetype at = indexOfId(list, conversationID);
        if (at >= 0) list[at].unreadCount = 0;
    });
    // editRows() has just counted the total again, so the badge gets the new one.
    co_await NotificationUtil::setAppBadgeCount(state().totalUnreadCount);
    co_return true;
}

QCoro::Task<bool> ConversationNotifier::markAllAsRead() {
    const CallGuard guard(this);
    const bool cleared = co_await ConversationManager::cleanConversationUnreadMessageCount(std::nullopt);
    if (!guard || !cleared) co_return false;
    // The call without an id stands for all conversations, so each listed row goes to 0 and the
    // badge with them.
    editRows([](QList<Conversation>& list) {
        for (Conversation& c : list) c.unreadCount = 0;
    });
    co_await NotificationUtil::setAppBadgeCount(0);
    co_return true;
}

// ---------------------------------------------------------------- removal

QCoro::Task<bool> ConversationNotifier::deleteConversation(QString conversationID) {
    const CallGuard guard(this);
    const bool deleted = co_await ConversationManager::deleteConversation(conversationID);
    if (!guard || !deleted) co_return false;
    // The row goes only after the deletion was accepted; a refused one leaves both the list and
    // the private map alone.
    const int total = dropConversation(conversationID);
    co_await NotificationUtil::setAppBadgeCount(total);
    co_return true;
}

// Takes the row off the list and updates the badge without asking ConversationManager to delete
// anything.
void ConversationNotifier::removeFromList(const QString& conversationID) {
    NotificationUtil::setAppBadgeCount(dropConversation(conversationID));
}

void ConversationNotifier::removeSystemNotificationConversation() { removeFromList(systemNotificationsId); }

int ConversationNotifier::dropConversation(const QString& conversationID) {
    // Without this the next full load would add the row again from localConversations_.
    forgetLocal(conversationID);
    editRows([&](QList<Conversation>& list) {
        const qsizetype at = indexOfId(list, conversationID);
        if (at >= 0) list.removeAt(at);
    });
    return state().totalUnreadCount;
}

// ---------------------------------------------------------------- local rows

void ConversationNotifier::setSystemNotificationConversation(std::optional<qint64> createTimeMs,
                                                             std::optional<QString> title, int unreadCount) {
    // The type system makes the row's unread count even if it is muted. Since it always has a
    // time, it sorts by that time among the other rows; upsertConversation() also puts it in the
    // private map, which keeps it through full loads.
    Conversation notices;
    notices.conversationID = systemNotificationsId;
    notices.type = QStringLiteral("system");
    notices.showName = QStringLiteral("系统通知");
    notices.lastMessage = ConversationLastMessage{title.value_or(QStringLiteral("您有新的系统通知"))};
    notices.unreadCount = unreadCount;
    // Milliseconds: read as seconds it would lie far in the future, above every row.
    notices.lastMessageTime = QDateTime::fromMSecsSinceEpoch(createTimeMs.value_or(Clock::instance().nowMs()), Qt::UTC);
    upsertConversation(notices);
}

// Gets a conversation into the list by widening steps: the list as it is, a full load, a fetch by
// id, and last a draft that is set and cleared again. Each success ends in upsertConversation(),
// so the row is in the private map as well. forceRefresh matters only for a row not listed yet.
// Gives false for an empty id, a guard that no longer holds, or an id that no step finds.
QCoro::Task<bool> ConversationNotifier::ensureConversationExists(QString conversationID,
                                                                 std::optional<QString> displayName,
                                                                 bool forceRefresh) {
    if (conversationID.isEmpty()) co_return false;
    if (const auto listed = findById(conversationID)) {
        upsertConversation(*listed);
        co_return true;
    }
    const CallGuard guard(this);
    if (!state().isInit || forceRefresh) {
        co_await loadConversations(true);
        if (!guard) co_return false;
        if (const auto listed = findById(conversationID)) {
            upsertConversation(*listed);
            co_return true;
        }
    }
    std::optional<Conversation> fetched = co_await ConversationManager::getConversation(conversationID);
    if (!guard) co_return false;
    if (fetched) {
        // A name given by the caller wins over the fetched one; an empty one is passed over.
        if (displayName && !displayName->isEmpty()) fetched->showName = *displayName;
        upsertConversation(*fetched);
        co_return true;
    }

    // Unknown to the SDK: a draft brings the conversation into its list.
    const ConversationDraftResult drafted =
        co_await ConversationManager::setConversationDraft(conversationID, QStringLiteral(" "));
    if (!guard) co_return false;
    // The draft call may bring no conversation back; the steps below then have to find it.
    if (drafted.conversation) upsertConversation(ConversationManager::fromSdkConversation(*drafted.conversation));
    // The draft was only a means to get the conversation listed, so it is emptied whether or not a
    // row came back.
    co_await ConversationManager::setConversationDraft(conversationID, QString());
    if (!guard) co_return false;
    co_await Clock::instance().sleep(std::chrono::milliseconds(ensureSettleMs));
    if (!guard) co_return false;
    co_await loadConversations(true);
    if (!guard) co_return false;
    std::optional<Conversation> found = findById(conversationID);
    // The load fetches at most two pages, so a conversation further down has to be asked for by
    // its id.
    if (!found) {
        found = co_await ConversationManager::getConversation(conversationID);
        if (!guard) co_return false;
    }
    if (!found) co_return false;
    upsertConversation(*found);
    co_return true;
}

// Writes the same merged row to the private map and to the list. The index is looked up before the
// edit and stays right inside it, as nothing in between changes the list.
void ConversationNotifier::upsertConversation(const Conversation& conversation) {
    qsizetype at = indexOfId(state().conversations, conversation.conversationID);
    const Conversation merged = mergeConversation(conversation, at >= 0 ? &state().conversations.at(at) : nullptr);

    // The map is updated before the list: placeListed() asks localKeys() whether a row without a
    // time belongs with the local ones, and a new row would otherwise be placed too low.
    const qsizetype local = indexOfId(localConversations_, merged.conversationID);
    if (local >= 0)
        localConversations_[local] = merged;
    else
        localConversations_.append(merged);

    editRow([&](QList<Conversation>& list) {
        // A new row had no share in the total, so 0 makes editRow() add its whole count.
        int unreadBefore = 0;
        if (at >= 0) {
            unreadBefore = unreadShare(list.at(at));
            list[at] = merged;
        } else {
            at = list.size();
            list.append(merged);
        }
        return RowChange{{.from = at, .to = placeListed(list, at)}, unreadBefore};
    });
}

// Built anew on each call, so callers that go through many rows take the set once, before the
// loop.
QSet<QString> ConversationNotifier::localKeys() const {
    QSet<QString> keys;
    for (const Conversation& c : localConversations_) keys.insert(c.conversationID);
    return keys;
}

void ConversationNotifier::forgetLocal(const QString& conversationID) {
    const qsizetype at = indexOfId(localConversations_, conversationID);
    if (at >= 0) localConversations_.removeAt(at);
}

// ---------------------------------------------------------------- pin and mute

QCoro::Task<bool> ConversationNotifier::pinConversation(QString conversationID, bool isPinned) {
    const CallGuard guard(this);
    const bool pinned = co_await ConversationManager::pinConversation(conversationID, isPinned);
    if (!guard || !pinned) co_return false;
    editRow([&](QList<Conversation>& list) -> std::optional<RowChange> {
        // Looked up after the await, as rows may have moved meanwhile. A row that is gone changes
        // nothing in the list, and the call still gives true because the service accepted.
        const qsizetype at = indexOfId(list, conversationID);
        if (at < 0) return std::nullopt;
        const int unreadBefore = unreadShare(list.at(at));
        list[at].isPinned = isPinned;
        // The pin is the first thing the order looks at, so the row has to be placed again.
        return RowChange{{.from = at, .to = placeListed(list, at)}, unreadBefore};
    });
    co_return true;
}

QCoro::Task<bool> ConversationNotifier::toggleMute(QString conversationID, bool isMuted) {
    const std::optional<Conversation> listed = findById(conversationID);
    if (!listed) {
        Log::e(QStringLiteral("切换免打扰失败: 会话不存在 ") + conversationID);
        co_return false;
    }
    // isMuted is the present setting; the opposite is asked for.
    const bool mute = !isMuted;
    const CallGuard guard(this);
    bool accepted = false;
    // Stays in force when unmuting. Muting sets a different option for a group than for a c2c
    // conversation.
    int recvOpt = SDK_RECEIVE_MESSAGE;
    if (listed->type == QLatin1String("c2c") && !listed->userID.isEmpty()) {
        accepted = co_await MessageManager::setC2CRecvMessageOpt(mute, listed->userID);
        if (mute) recvOpt = SDK_RECEIVE_NOT_NOTIFY_MESSAGE;
    } else if (listed->type == QLatin1String("group") && !listed->groupID.isEmpty()) {
        accepted = co_await MessageManager::setGroupRecvMessageOpt(listed->groupID, mute);
        if (mute) recvOpt = SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT;
    } else {
        // Any other type, or a row without its user or group id, is turned down before a request
        // is made.
        co_return false;
    }
    if (!guard || !accepted) co_return false;
    updateOne(conversationID, [mute, recvOpt](const Conversation& c) {
        return c.copyWith({.isMuted = mute, .recvOpt = recvOpt});
    });
    // updateOne() has already let the total follow the row: muting one with 5 unread in a total of
    // 12 leaves 7. This counts it again and brings the badge along.
    updateUnreadCount();
    co_return true;
}

// ---------------------------------------------------------------- renames and marks

void ConversationNotifier::updateShowName(const QString& conversationID, const QString& showName) {
    if (!updateOne(conversationID, [&](const Conversation& c) { return c.copyWith({.showName = showName}); }))
        Log::w(QStringLiteral("更新会话名称: 会话不存在 ") + conversationID);
}

void ConversationNotifier::updateUserRemark(const QString& userID, const QString& remark) {
    // A user without a listed conversation is passed over silently, unlike in updateShowName().
    updateOne(c2cConversationId(userID), [&](const Conversation& c) { return c.copyWith({.showName = remark}); });
}

void ConversationNotifier::updateGroupFaceUrl(const QString& faceUrl, const QString& groupID) {
    updateOne(groupConversationId(groupID), [&](const Conversation& c) { return c.copyWith({.faceUrl = faceUrl}); });
}

void ConversationNotifier::markLocalAt(const QString& conversationID) {
    // The optional holding 0 is the mark; clearLocalAt() writes an empty one. SDK updates leave
    // either as it is, since mergeConversation() takes this field from the listed row.
    if (!updateOne(conversationID,
                   [](const Conversation& c) { return c.copyWith({.localAtType = std::optional<int>(0)}); }))
        Log::w(QStringLiteral("标记本地@: 会话不存在 ") + conversationID);
}

void ConversationNotifier::clearLocalAt(const QString& conversationID) {
    updateOne(conversationID,
              [](const Conversation& c) { return c.copyWith({.localAtType = std::optional<int>()}); });
}

// Gives a copy, which stays valid when the list is edited or replaced later.
std::optional<Conversation> ConversationNotifier::findById(const QString& conversationID) const {
    const qsizetype at = rowOfListed(conversationID);
    if (at < 0) return std::nullopt;
    return state().conversations.at(at);
}

// Replaces one row by what fn makes of it and leaves it where it is. fn must therefore not change
// the pin, the times or the id, or the list would no longer be in order. Gives false, with no new
// revision, when the id is not listed.
bool ConversationNotifier::updateOne(const QString& conversationID,
                                     const std::function<Conversation(const Conversation&)>& fn) {
    const qsizetype at = indexOfId(state().conversations, conversationID);
    if (at < 0) return false;
    editRow([&](QList<Conversation>& list) {
        // Read before the row is overwritten, as the total needs the share it had.
        const int unreadBefore = unreadShare(list.at(at));
        list[at] = fn(list.at(at));
        return RowChange{{.from = at, .to = at}, unreadBefore};
    });
    return true;
}

// For edits that may touch several rows: without a RowChange, editRow() counts the whole total
// again. Nothing sorts here, so the edit must keep the order itself, as removing rows or clearing
// unread counts does.
void ConversationNotifier::editRows(const std::function<void(QList<Conversation>&)>& edit) {
    editRow([&](QList<Conversation>& list) -> std::optional<RowChange> {
        edit(list);
        return std::nullopt;
    });
}

// Runs an edit on the state's list and brings the revision and unread total up to date. The edit
// gives a RowChange only if that one row is all that changed, because the total may then follow
// that row alone; otherwise it gives nullopt.
void ConversationNotifier::editRow(const std::function<std::optional<RowChange>(QList<Conversation>&)>& edit) {
    // In place: while no one else holds the list, nothing of its thousands of rows is copied.
    updateState([&](ConversationState& s) {
        // Taken before the edit: the counted total, the row edit and the key table are all judged
        // by the revision the edit starts from.
        const quint64 base = s.revision;
        // The total held is the one counted here for this very list.
        const bool counted = base != 0 && countedRevision_ == base && countedTotal_ == s.totalUnreadCount;
        const std::optional<RowChange> change = edit(s.conversations);
        // Given even when the edit changed no row; tables and totals noted for the former revision
        // no longer pass as current.
        s.revision = ConversationState::nextRevision();
        // A row edit left from an earlier change would describe the wrong step.
        s.rowEdit.reset();
        if (change && base != 0) {
            s.rowEdit = change->edit;
            // Names the revision the move starts from, so the edit can be matched to the list it
            // applies to.
            s.rowEdit->base = base;
        }
        // Read at its new place, as the move is already done. With 2 unread before and 5 now, a
        // total of 10 becomes 13 without a look at the other rows.
        const Conversation* changed = change ? &s.conversations.at(change->edit.to) : nullptr;
        // One row changed: the total and the order keys follow it alone.
        if (changed && counted)
            s.totalUnreadCount += unreadShare(*changed) - change->unreadBefore;
        else
            s.totalUnreadCount = calculateTotalUnread(s.conversations);
        // Noted for the next edit. The value is kept beside the revision, so that a total set
        // elsewhere to another number is noticed and the list counted again.
        countedRevision_ = s.revision;
        countedTotal_ = s.totalUnreadCount;
        if (changed && keysRevision_ == base) {
            keys_.insert(changed->conversationID, conversationSortKey(*changed, localKeys()));
            keysRevision_ = s.revision;
        }
    });
}

}  // namespace velora
