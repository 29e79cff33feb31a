#include "features/chat/presentation/providers/chat_state.h"

#include <utility>

namespace velora {

namespace {
template <typename T>
void take(T& field, std::optional<T>& given) {
    if (given) field = std::move(*given);
}
// An optional field takes a given value; nothing given keeps it.
template <typename T>
void take(std::optional<T>& field, std::optional<T>& given) {
    if (given) field = std::move(given);
}
}  // namespace

ChatState ChatState::copyWith(Changes c) const {
    ChatState next = *this;
    take(next.showName, c.showName);
    take(next.messages, c.messages);
    take(next.isLoading, c.isLoading);
    take(next.isLoadingMore, c.isLoadingMore);
    take(next.error, c.error);
    take(next.hasMore, c.hasMore);
    take(next.hasNewer, c.hasNewer);
    take(next.targetMessageId, c.targetMessageId);
    take(next.originMessageId, c.originMessageId);
    take(next.highlightTime, c.highlightTime);
    take(next.searchKeyword, c.searchKeyword);
    take(next.hasLoaded, c.hasLoaded);
    take(next.isLoadingTargetMessage, c.isLoadingTargetMessage);
    take(next.loadingTargetMessageId, c.loadingTargetMessageId);
    take(next.downloadedVideoPaths, c.downloadedVideoPaths);
    take(next.pinnedMessageNotFound, c.pinnedMessageNotFound);
    take(next.unreadCount, c.unreadCount);
    take(next.firstUnreadMessageId, c.firstUnreadMessageId);
    take(next.locallyDeletedMessageIds, c.locallyDeletedMessageIds);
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
    return QString();
}

}  // namespace velora
