/*
 * Keeps the list of notices, their read marks and the one shown in detail, and mirrors the newest
 * notice into a row of the conversation list. Loading compares the service's version with the
 * cached one and either fetches and merges or falls back to the cache. A background check takes
 * the same path without a loading state and raises desktop notifications for what is new. Lists
 * are sorted by time before they enter the state, because the row takes the last entry as the
 * newest. The network calls are coroutines, and a guard is tested after each wait before members
 * are used again.
 */
#include "features/notification/presentation/providers/system_notification_provider.h"

#include "core/storage/user_storage.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/notifications/notification_util.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <variant>

namespace velora {

namespace {

// The notices of a list answer, or the text of why it cannot be read.
std::variant<QList<SystemNotification>, QString> readNotices(const QJsonArray& array) {
    QList<SystemNotification> out;
    out.reserve(array.size());
    // One element that is not an object rejects the whole answer, while an empty array is a valid,
    // empty list.
    for (const QJsonValue& value : array) {
        if (!value.isObject()) return QStringLiteral("通知列表元素不是对象");
        out.append(SystemNotification::fromJson(value.toObject()));
    }
    return out;
}

// Ascending, so the newest comes last, which syncRow() and getLastMessageInfo() depend on. Notices
// with equal times may end up in either order.
void sortByTime(QList<SystemNotification>& list) {
    std::sort(list.begin(), list.end(),
              [](const SystemNotification& a, const SystemNotification& b) { return a.createdAt < b.createdAt; });
}

}  // namespace

const Provider<SystemNotificationNotifier> systemNotificationProvider{
    QStringLiteral("systemNotificationProvider"),
    [](ProviderContainer& container) {
        // The conversation list is read anew for every upsert: sign-out replaces it, not this holder.
        auto row = [&container](std::optional<qint64> time, std::optional<QString> title, int unread) {
            container.read(conversationProvider)->setSystemNotificationConversation(time, std::move(title), unread);
        };
        return new SystemNotificationNotifier(UserStorage::instance(), NotificationApi(), std::move(row));
    },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = false}};

SystemNotificationNotifier::SystemNotificationNotifier(UserStorage& storage, NotificationApi api, RowSink row,
                                                       Notify notify, QObject* parent)
    : Notifier<SystemNotificationState>(SystemNotificationState{}, parent),
      storage_(storage),
      api_(std::move(api)),
      row_(std::move(row)),
      notify_(std::move(notify)) {
    // A caller can pass its own `notify`; an empty one is replaced here, so notify_ can be called
    // later without a check.
    if (!notify_)
        notify_ = [](QString title, QString body, QString payload) {
            NotificationUtil::showNotification(std::move(title), std::move(body), std::move(payload));
        };
}

QList<SystemNotification> SystemNotificationNotifier::merge(const QList<SystemNotification>& remote,
                                                            const QList<SystemNotification>& cached) {
    QList<SystemNotification> out;
    QHash<QString, qsizetype> at;
    // The cache goes first and the remote list second, so a fetched notice replaces the cached one
    // in its place: cached a, b with remote b, c gives a, b from remote, c. Cached notices that
    // the answer leaves out are kept. The result is not in time order; callers sort it.
    for (const QList<SystemNotification>* source : {&cached, &remote})
        for (const SystemNotification& n : *source) {
            const auto found = at.constFind(n.id);
            if (found != at.constEnd()) {
                out[*found] = n;
            } else {
                at.insert(n.id, out.size());
                out.append(n);
            }
        }
    return out;
}

bool SystemNotificationNotifier::cacheIsCurrent() const {
    // Older builds cached the notices without "content": such a cache is
    // fetched again, as if the service's version were newer.
    const QList<QJsonObject> cached = storage_.getCachedNotifications();
    // all_of() is true for an empty cache, so with nothing cached the comparison of versions alone
    // decides.
    return std::all_of(cached.cbegin(), cached.cend(),
                       [](const QJsonObject& json) { return json.contains(QLatin1String("content")); });
}

QList<SystemNotification> SystemNotificationNotifier::cachedList() const {
    QList<SystemNotification> out;
    for (const QJsonObject& json : storage_.getCachedNotifications()) out.append(SystemNotification::fromJson(json));
    return out;
}

void SystemNotificationNotifier::storeCache(const QList<SystemNotification>& list) {
    QList<QJsonObject> cache;
    cache.reserve(list.size());
    for (const SystemNotification& n : list) cache.append(n.toCacheJson());
    // A failed write is only logged; the caller goes on with the list it holds in memory.
    if (!storage_.saveCachedNotifications(cache)) Log::w(QStringLiteral("系统通知缓存写入失败"));
}

// Counts the listed notices whose id is not among the stored read ids. With a, b, c listed and b,
// x read the result is 2, as x is not in the list.
int SystemNotificationNotifier::unreadIn(const QList<SystemNotification>& list) const {
    const QStringList readIds = storage_.getReadNotificationIds();
    const QSet<QString> read(readIds.cbegin(), readIds.cend());
    return int(std::count_if(list.cbegin(), list.cend(),
                             [&read](const SystemNotification& n) { return !read.contains(n.id); }));
}

void SystemNotificationNotifier::syncRow() {
    const SystemNotificationState& s = state();
    // An empty list leaves the conversation row as it is; it is not cleared from here.
    if (s.notifications.isEmpty() || !row_) return;
    const SystemNotification& newest = s.notifications.constLast();
    row_(newest.createdAt, newest.title, s.unreadCount);
}

std::pair<std::optional<qint64>, std::optional<QString>> SystemNotificationNotifier::getLastMessageInfo() const {
    if (state().notifications.isEmpty()) return {std::nullopt, std::nullopt};
    const SystemNotification& newest = state().notifications.constLast();
    return {newest.createdAt, newest.title};
}

bool SystemNotificationNotifier::signedIn() const {
    // Asked without a sign-in, the server answers with the expiry code, and that ends the session
    // being started (or reports a second expiry after a sign-out).
    if (storage_.isLoggedIn()) return true;
    Log::d(QStringLiteral("未登录，跳过系统通知"));
    return false;
}

QCoro::Task<> SystemNotificationNotifier::loadNotifications() {
    if (!signedIn()) co_return;
    setState(state().copyWith({.isLoading = true}));
    const CallGuard guard(this);
    const std::optional<qint64> remote = co_await api_.fetchVersion();
    if (!guard) co_return;
    const qint64 cached = storage_.getCachedNotificationVersion();

    QList<SystemNotification> list;
    QString failure;
    // With version 3 cached and 5 at the service the list is fetched. With 5 on both sides it is
    // fetched only if the cache lacks content. Without a version from the service the other branch
    // uses the cache.
    if (remote && (cached < *remote || !cacheIsCurrent())) {
        const std::optional<QJsonArray> fetched = co_await api_.fetchNotifications();
        if (!guard) co_return;
        if (!fetched) {
            // The version stays, so the next load asks again for what was missed.
            list = cachedList();
        } else {
            auto read = readNotices(*fetched);
            if (auto* why = std::get_if<QString>(&read)) {
                failure = *why;
            } else {
                list = merge(std::get<QList<SystemNotification>>(read), cachedList());
                // The list is stored before its version. If the program stops in between, the
                // older version remains and the next load fetches again.
                storeCache(list);
                storage_.saveCachedNotificationVersion(*remote);
            }
        }
    } else {
        list = cachedList();
        if (list.isEmpty() && !remote) {
            // No version and nothing cached: one fetch; the version is not stored.
            const std::optional<QJsonArray> fetched = co_await api_.fetchNotifications();
            if (!guard) co_return;
            if (fetched) {
                auto read = readNotices(*fetched);
                if (auto* why = std::get_if<QString>(&read)) {
                    failure = *why;
                } else {
                    list = std::get<QList<SystemNotification>>(read);
                    // An empty answer is not written, so the cache stays untouched.
                    if (!list.isEmpty()) storeCache(list);
                }
            }
        }
    }
    // A failure leaves before the list is touched: the notices in the state, the unread count and
    // the conversation row stay as they were.
    if (!failure.isEmpty()) {
        Log::w(QStringLiteral("加载系统通知失败: ") + failure);
        setState(state().copyWith({.isLoading = false, .error = failure}));
        co_return;
    }
    sortByTime(list);
    const int unread = unreadIn(list);
    setState(state().copyWith({.notifications = list, .isLoading = false, .unreadCount = unread}));
    syncRow();
}

// Sets neither isLoading nor error, so an open page keeps its view while this runs, and a failed
// check shows only in the log or not at all.
QCoro::Task<> SystemNotificationNotifier::checkAndNotifyNewNotifications() {
    if (!signedIn()) co_return;
    const CallGuard guard(this);
    const std::optional<qint64> remote = co_await api_.fetchVersion();
    if (!guard) co_return;
    // Ends unless the service's version is higher: cached 5 against 5 stops here, against 6 goes
    // on.
    if (!remote || storage_.getCachedNotificationVersion() >= *remote) co_return;
    const std::optional<QJsonArray> fetched = co_await api_.fetchNotifications();
    if (!guard) co_return;
    if (!fetched || fetched->isEmpty()) co_return;
    auto read = readNotices(*fetched);
    if (auto* why = std::get_if<QString>(&read)) {
        Log::w(QStringLiteral("后台检查系统通知异常: ") + *why);
        co_return;
    }
    // Taken before setState() puts the new list in place; afterwards every id would be known and
    // nothing would be announced.
    QSet<QString> known;
    for (const SystemNotification& n : state().notifications) known.insert(n.id);

    QList<SystemNotification> list = merge(std::get<QList<SystemNotification>>(read), cachedList());
    storeCache(list);
    storage_.saveCachedNotificationVersion(*remote);
    sortByTime(list);
    const QStringList readIds = storage_.getReadNotificationIds();
    const QSet<QString> readSet(readIds.cbegin(), readIds.cend());
    const int unread = unreadIn(list);
    setState(state().copyWith({.notifications = list, .unreadCount = unread}));
    syncRow();
    for (const SystemNotification& n : list) {
        // With a and b in the state and c and d newly fetched, d already read, only c is
        // announced.
        if (known.contains(n.id) || readSet.contains(n.id)) continue;
        notify_(n.title.isEmpty() ? kDefaultTitle : n.title, kNewNoticeBody, kPayload);
    }
}

void SystemNotificationNotifier::markAsRead(const QString& id) {
    QStringList readIds = storage_.getReadNotificationIds();
    if (readIds.contains(id)) return;
    // Stored before the count, because unreadIn() reads the ids back from the storage.
    storage_.addReadNotificationId(id);
    // Counted from the list: an id that is not listed changes nothing.
    setState(state().copyWith({.unreadCount = unreadIn(state().notifications)}));
    syncRow();
}

void SystemNotificationNotifier::markAllAsRead() {
    // This refers into the state, so it is used only before setState() replaces that state.
    const QList<SystemNotification>& list = state().notifications;
    if (list.isEmpty()) return;
    if (state().unreadCount > 0) {
        QStringList readIds = storage_.getReadNotificationIds();
        for (const SystemNotification& n : list)
            if (!readIds.contains(n.id)) readIds.append(n.id);
        storage_.saveReadNotificationIds(readIds);
        setState(state().copyWith({.unreadCount = 0}));
    }
    syncRow();
}

// The id is taken by value because it is needed again after the wait. The previous detail is
// cleared first, so it is not on show while the new one loads.
QCoro::Task<> SystemNotificationNotifier::loadNotificationDetail(QString id) {
    if (!signedIn()) co_return;
    setState(state().copyWith({.isLoadingDetail = true, .clearDetail = true}));
    const CallGuard guard(this);
    const std::optional<SystemNotification> detail = co_await api_.fetchNotificationDetail(id);
    if (!guard) co_return;
    if (!detail) {
        setState(state().copyWith({.isLoadingDetail = false, .detailError = kDetailFailed}));
        co_return;
    }
    // Copied after the wait, so changes made to the list meanwhile are kept. An id that is not
    // listed changes no entry, but the detail is still set. The cache is not rewritten here.
    QList<SystemNotification> list = state().notifications;
    for (SystemNotification& n : list)
        if (n.id == id) n = *detail;
    setState(state().copyWith({.notifications = list, .detailNotification = *detail, .isLoadingDetail = false}));
}

void SystemNotificationNotifier::clearDetail() { setState(state().copyWith({.clearDetail = true})); }

void SystemNotificationNotifier::resetDeletedFlag() {
    // Writes to the storage only when the flag is actually set.
    if (storage_.isSystemNotificationDeleted()) storage_.setSystemNotificationDeleted(false);
}

}  // namespace velora
