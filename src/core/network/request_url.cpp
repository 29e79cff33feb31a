/*
 * Builds request URLs as text and compares URLs. The query is appended pair by pair in the order
 * given; the two tests look only at their arguments and a constant list of endpoints.
 */
#include "core/network/request_url.h"

#include <QStringList>

namespace velora {

QUrl buildRequestUrl(const QString& baseUrl, const QString& path, const QueryParams& params) {
    QUrl url(baseUrl + path, QUrl::TolerantMode);
    if (params.isEmpty()) return url;
    // A query already in the path is kept: "/a?x=1" with the pair y, 2 gives "x=1&y=2".
    QString query = url.query(QUrl::FullyEncoded);
    for (const auto& [key, value] : params) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

bool isPublicEndpointPath(const QString& urlPath) {
    static const QStringList endpoints = {
        QStringLiteral("/auth/login"),
        QStringLiteral("/app/user/register"),
        QStringLiteral("/customer/auth/password/reset"),
        QStringLiteral("/captcha/sms"),
        QStringLiteral("/app/user/invitation-code/validate"),
        QStringLiteral("/customer/auth/app/register"),
        QStringLiteral("/customer/auth/app/login/password"),
        QStringLiteral("/customer/auth/app/login/sms"),
        QStringLiteral("/customer/auth/app/account/check"),
        QStringLiteral("/app/user/exists"),
    };
    for (const QString& e : endpoints) {
        // The slash keeps longer names apart: "/api/captcha/sms" and "/captcha/sms/1" match,
        // "/captcha/smsx" does not.
        if (urlPath == e || urlPath.endsWith(e) || urlPath.contains(e + QLatin1Char('/'))) return true;
    }
    return false;
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
    // Checking one host is enough, since the comparison below requires the other to be equal.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

}  // namespace velora
