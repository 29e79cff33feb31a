/*
 * Makes changed copies of the conversation list state and numbers each new list from one
 * process-wide counter.
 */
#include "features/conversation/presentation/providers/conversation_state.h"

#include <atomic>
#include <utility>

namespace velora {

ConversationState ConversationState::copyWith(Changes changes) const {
    ConversationState next = *this;
    if (changes.conversations) {
        next.conversations = std::move(*changes.conversations);
        next.revision = nextRevision();
        // The copied edit led to the earlier list; kept beside the new revision, it would make a
        // view follow the wrong row.
        next.rowEdit.reset();
    }
    if (changes.isInit) next.isInit = *changes.isInit;
    if (changes.isLoading) next.isLoading = *changes.isLoading;
    if (changes.isLoadingMore) next.isLoadingMore = *changes.isLoadingMore;
    if (changes.totalUnreadCount) next.totalUnreadCount = *changes.totalUnreadCount;
    if (changes.hasMore) next.hasMore = *changes.hasMore;
    if (changes.nextSeq) next.nextSeq = std::move(*changes.nextSeq);
    return next;
}

quint64 ConversationState::nextRevision() {
    static std::atomic<quint64> last{0};
    // Incrementing first makes the first revision 1, which leaves 0 for "not known".
    return ++last;
}

}  // namespace velora
