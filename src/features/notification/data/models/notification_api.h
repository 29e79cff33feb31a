#pragma once

#include "core/network/api_error.h"
#include "domain/notification/system_notification.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

// The notice calls of the operator's REST server. Stateless; failures are
// logged here and answered as "nothing".
class NotificationApi {
public:
    // A GET of an API path (the REST client's, with its token and envelope).
    using Get = std::function<QCoro::Task<ApiResult>(QString path)>;

    // `get` empty: the process's REST client.
    explicit NotificationApi(Get get = {});

    // The version of the notice list; none when the call failed or the answer
    // holds no number.
    QCoro::Task<std::optional<qint64>> fetchVersion();
    // The notices as the server lists them. None when the call failed; an
    // answer that is not a non-empty list is an empty list.
    QCoro::Task<std::optional<QJsonArray>> fetchNotifications();
    // One notice with its content; none on failure or when the answer is not an object.
    QCoro::Task<std::optional<SystemNotification>> fetchNotificationDetail(QString id);

    // The version in an answer's data: an integer; an object's first
    // non-null "data", "version" or "timestamp"; any other value read as a
    // decimal integer; none for null or a value that is no number.
    static std::optional<qint64> versionFrom(const QJsonValue& data);

private:
    Get get_;
};

}  // namespace velora
