#pragma once

#include "domain/notification/system_notification.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

struct SystemNotificationState {
    QList<SystemNotification> notifications;  // ascending by createdAt
    bool isLoading = false;
    std::optional<QString> error;  // the last failed list load
    int unreadCount = 0;
    std::optional<SystemNotification> detailNotification;
    bool isLoadingDetail = false;
    std::optional<QString> detailError;  // the last failed detail fetch

    // A field left unset keeps its value, except the two errors: every copy
    // sets them to what is given (none when not given).
    struct Changes {
        std::optional<QList<SystemNotification>> notifications = {};
        std::optional<bool> isLoading = {};
        std::optional<QString> error = {};
        std::optional<int> unreadCount = {};
        std::optional<SystemNotification> detailNotification = {};
        std::optional<bool> isLoadingDetail = {};
        std::optional<QString> detailError = {};
        bool clearDetail = false;
    };

    SystemNotificationState copyWith(Changes changes) const;

    bool operator==(const SystemNotificationState&) const = default;
};

}  // namespace velora
