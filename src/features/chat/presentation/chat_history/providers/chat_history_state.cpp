/*
 * Builds the next chat history state from a copy of the current one plus the changes given.
 */
#include "features/chat/presentation/chat_history/providers/chat_history_state.h"

#include "platform/state/copy_with.h"

namespace velora {

ChatHistoryState ChatHistoryState::copyWith(Changes changes) const {
    ChatHistoryState next = *this;
    copywith::apply(next.filterType, changes.filterType);
    copywith::apply(next.selectedMemberID, changes.selectedMemberID);
    copywith::apply(next.selectedMemberName, changes.selectedMemberName);
    // Runs after the two applies above, so clearing wins over an id or name in the same change.
    if (changes.clearSelectedMember) {
        next.selectedMemberID.reset();
        next.selectedMemberName.reset();
    }
    copywith::apply(next.searchKeyword, changes.searchKeyword);
    copywith::apply(next.messages, changes.messages);
    copywith::apply(next.isLoading, changes.isLoading);
    // Assigned without apply, so an unset error erases the old one.
    next.error = std::move(changes.error);
    copywith::apply(next.hasMore, changes.hasMore);
    copywith::apply(next.currentPage, changes.currentPage);
    return next;
}

}  // namespace velora
