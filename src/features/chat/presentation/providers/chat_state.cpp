/*
 * Makes the next version of the chat page's state from the current one and a set of changes.
 * copyWith copies the whole state, lays the given fields over it, then carries out the clearing
 * flags, so the object it is called on stays as it was. A jump queue kind is also turned into its
 * text form here.
 */
#include "features/chat/presentation/providers/chat_state.h"

#include "platform/state/copy_with.h"

namespace velora {

ChatState ChatState::copyWith(Changes c) const {
    // conversationID has no entry in Changes and is carried over by this copy. A field added to
    // ChatState and Changes needs its own line below, or changes to it would be dropped without
    // notice.
    ChatState next = *this;
    copywith::apply(next.showName, c.showName);
    copywith::apply(next.messages, c.messages);
    copywith::apply(next.isLoading, c.isLoading);
    copywith::apply(next.isLoadingMore, c.isLoadingMore);
    copywith::apply(next.error, c.error);
    copywith::apply(next.hasMore, c.hasMore);
    copywith::apply(next.hasNewer, c.hasNewer);
    copywith::apply(next.targetMessageId, c.targetMessageId);
    copywith::apply(next.originMessageId, c.originMessageId);
    copywith::apply(next.highlightTime, c.highlightTime);
    copywith::apply(next.searchKeyword, c.searchKeyword);
    copywith::apply(next.hasLoaded, c.hasLoaded);
    copywith::apply(next.isLoadingTargetMessage, c.isLoadingTargetMessage);
    copywith::apply(next.loadingTargetMessageId, c.loadingTargetMessageId);
    copywith::apply(next.downloadedVideoPaths, c.downloadedVideoPaths);
    copywith::apply(next.pinnedMessageNotFound, c.pinnedMessageNotFound);
    copywith::apply(next.unreadCount, c.unreadCount);
    copywith::apply(next.firstUnreadMessageId, c.firstUnreadMessageId);
    copywith::apply(next.isSeekingFirstUnread, c.isSeekingFirstUnread);
    copywith::apply(next.locallyDeletedMessageIds, c.locallyDeletedMessageIds);
    if (c.clearTargetMessageId) next.targetMessageId = QString();
    if (c.clearOriginMessageId) next.originMessageId.reset();
    if (c.clearPinnedMessageNotFound) next.pinnedMessageNotFound.reset();
    if (c.clearFirstUnreadMessageId) next.firstUnreadMessageId.reset();
    return next;
}

QString toString(JumpQueueItemType type) {
    switch (type) {
    case JumpQueueItemType::unreadDivider:
        return QStringLiteral("JumpQueueItemType.unreadDivider");
    case JumpQueueItemType::at:
        return QStringLiteral("JumpQueueItemType.at");
    }
    // Reached only by a value outside the enum.
    return QString();
}

}  // namespace velora
