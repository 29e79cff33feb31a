/*
 * Builds the next notification state as a full copy of the current one and then overwrites the
 * fields the change set carries, so the original stays as it was.
 */
#include "features/notification/presentation/providers/system_notification_state.h"

namespace velora {

SystemNotificationState SystemNotificationState::copyWith(Changes changes) const {
    SystemNotificationState next = *this;
    if (changes.notifications) next.notifications = std::move(*changes.notifications);
    if (changes.isLoading) next.isLoading = *changes.isLoading;
    next.error = std::move(changes.error);
    if (changes.unreadCount) next.unreadCount = *changes.unreadCount;
    // Clearing wins: a detail given together with clearDetail is dropped.
    if (changes.clearDetail)
        next.detailNotification.reset();
    else if (changes.detailNotification)
        next.detailNotification = std::move(changes.detailNotification);
    if (changes.isLoadingDetail) next.isLoadingDetail = *changes.isLoadingDetail;
    next.detailError = std::move(changes.detailError);
    return next;
}

}  // namespace velora
