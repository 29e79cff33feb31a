/*
 * Builds REST paths from ids, encoding text ids so that they stay within one segment.
 */
#include "core/network/api_endpoints.h"

#include <QUrl>

namespace velora {

QString APIEndpoints::notificationDetail(const QString& noticeId) {
    return QStringLiteral("/customer/notice/") + pathSegment(noticeId);
}

QString APIEndpoints::enterpriseCodeUserRole(qint64 userId) {
    return QStringLiteral("/chat/enterprise-code/current/users/%1/role").arg(userId);
}

QString APIEndpoints::pathSegment(const QString& value) {
    // toPercentEncoding leaves dots as they are, so these two relative path steps are spelled out
    // by hand.
    if (value == QLatin1String(".")) return QStringLiteral("%2E");
    if (value == QLatin1String("..")) return QStringLiteral("%2E%2E");
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace velora
