#pragma once

#include <QString>

namespace velora {

// Builders of REST paths that carry values. Every value becomes one
// percent-encoded path segment.
class APIEndpoints {
public:
    static QString notificationDetail(const QString& noticeId);
    static QString enterpriseCodeUserRole(qint64 userId);

    // One path segment: everything but unreserved characters is
    // percent-encoded ("+" → "%2B", "/" → "%2F"), and so are the dots of
    // "." and "..".
    static QString pathSegment(const QString& value);
};

}  // namespace velora
