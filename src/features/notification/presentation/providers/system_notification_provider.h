#pragma once

#include "features/notification/data/models/notification_api.h"
#include "features/notification/presentation/providers/system_notification_state.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace velora {

class UserStorage;

// The operator's notices of the signed-in user: a per-user cache fetched
// again only when the server's list version is newer than the cached one or
// the cache was written without the notices' content, the read marks, the
// notices row of the conversation list and a desktop notification for each
// new unread notice found in the background.
class SystemNotificationNotifier : public Notifier<SystemNotificationState> {
    Q_OBJECT
public:
    // Upserts the notices row: newest notice's time (ms) and title, unread count.
    using RowSink = std::function<void(std::optional<qint64>, std::optional<QString>, int)>;
    // Raises one desktop notification (title, body, payload).
    using Notify = std::function<void(QString, QString, QString)>;

    static inline const QString kDefaultTitle = QStringLiteral("系统通知");
    static inline const QString kNewNoticeBody = QStringLiteral("有新的系统通知");
    static inline const QString kPayload = QStringLiteral("system_notification");
    static inline const QString kDetailFailed = QStringLiteral("加载详情失败");

    // `notify` empty: NotificationUtil's banners.
    SystemNotificationNotifier(UserStorage& storage, NotificationApi api, RowSink row, Notify notify = {},
                               QObject* parent = nullptr);

    // The three fetches do nothing without a stored sign-in.
    QCoro::Task<> loadNotifications();
    // Fetches only when the server's version is newer than the cached one;
    // notifies each unread notice that this run had not seen.
    QCoro::Task<> checkAndNotifyNewNotifications();
    void markAsRead(const QString& id);
    void markAllAsRead();
    QCoro::Task<> loadNotificationDetail(QString id);
    void clearDetail();
    void resetDeletedFlag();
    // The newest notice's creation time (ms) and title; none of each without notices.
    std::pair<std::optional<qint64>, std::optional<QString>> getLastMessageInfo() const;

    NotificationApi& api() { return api_; }

    // Remote notices replace cached ones of the same id in place; new ids follow.
    static QList<SystemNotification> merge(const QList<SystemNotification>& remote,
                                           const QList<SystemNotification>& cached);

private:
    bool signedIn() const;
    // Whether every cached notice holds its "content" (none cached: current).
    bool cacheIsCurrent() const;
    QList<SystemNotification> cachedList() const;
    void storeCache(const QList<SystemNotification>& list);
    int unreadIn(const QList<SystemNotification>& list) const;
    void syncRow();

    UserStorage& storage_;
    NotificationApi api_;
    RowSink row_;
    Notify notify_;
};

// One for the whole run of the main window; sign-out leaves it (its cache is per user).
extern const Provider<SystemNotificationNotifier> systemNotificationProvider;

}  // namespace velora
