/*
 * Fetches the list of system notices, its version and a single notice's content through one GET
 * function kept in get_. Each fetch awaits one call, logs a failed one with its message and
 * returns nullopt. A good answer is converted according to its JSON kind before it is handed on.
 */
#include "features/notification/data/models/notification_api.h"

#include "core/network/api_endpoints.h"
#include "core/network/dio_request.h"
#include "platform/logging/log_util.h"

#include <QJsonObject>

namespace velora {

namespace {
QString describe(const ApiResult& result) { return result.error ? result.error->message : QString(); }
}  // namespace

NotificationApi::NotificationApi(Get get) : get_(std::move(get)) {
    // After this get_ can be called unchecked. The shared client is looked up at each call, not
    // here.
    if (!get_) get_ = [](QString path) { return DioRequest::instance().get(std::move(path)); };
}

std::optional<qint64> NotificationApi::versionFrom(const QJsonValue& data) {
    if (data.isNull() || data.isUndefined()) return std::nullopt;
    if (data.isObject()) {
        const QJsonObject object = data.toObject();
        // The first member that is present and not null decides, even when it is no number:
        // {"data":null,"version":"12"} moves on to "version" and gives 12, with "timestamp" left
        // unread.
        for (const char* key : {"data", "version", "timestamp"}) {
            const QJsonValue member = object.value(QLatin1String(key));
            if (!member.isNull() && !member.isUndefined()) return jsonIntegerOrText(member);
        }
        return std::nullopt;
    }
    return jsonIntegerOrText(data);
}

QCoro::Task<std::optional<qint64>> NotificationApi::fetchVersion() {
    const ApiResult result = co_await get_(QStringLiteral("/customer/notice/version"));
    if (!result.ok()) {
        Log::w(QStringLiteral("获取通知版本失败: ") + describe(result));
        co_return std::nullopt;
    }
    co_return versionFrom(result.data);
}

QCoro::Task<std::optional<QJsonArray>> NotificationApi::fetchNotifications() {
    const ApiResult result = co_await get_(QStringLiteral("/customer/notice/entry"));
    if (!result.ok()) {
        Log::w(QStringLiteral("获取系统通知失败: ") + describe(result));
        co_return std::nullopt;
    }
    if (result.data.isArray()) co_return result.data.toArray();
    // An empty list tells the caller that the server answered; nullopt is kept for a failed call.
    co_return QJsonArray();
}

QCoro::Task<std::optional<SystemNotification>> NotificationApi::fetchNotificationDetail(QString id) {
    const ApiResult result = co_await get_(APIEndpoints::notificationDetail(id));
    if (!result.ok()) {
        Log::w(QStringLiteral("获取通知详情失败: ") + describe(result));
        co_return std::nullopt;
    }
    if (!result.data.isObject()) co_return std::nullopt;
    co_return SystemNotification::fromJson(result.data.toObject());
}

}  // namespace velora
