/*
 * Moves addresses on the bucket host to the origin of the content host and shortens addresses for
 * log lines. Both hosts are read from AppConfig on each call, so nothing is kept in between.
 * resolveDownloadUrl picks one address and passes it to normalizeDownloadUrl, which falls back to
 * the trimmed input when a host is missing or does not parse.
 */
#include "shared/media/file_url_util.h"

#include "core/config/app_config.h"

#include <QUrl>

namespace velora {

namespace {
// The content host as an origin. A bare host name (no scheme) means https.
QUrl contentOrigin() {
    const QString setting = AppConfig::instance().contentHost.trimmed();
    QUrl origin(setting, QUrl::StrictMode);
    if (!origin.isValid() || origin.host().isEmpty()) {
        // A bare name parses as a relative path with an empty host, so the URL is built again from
        // its parts.
        origin = QUrl();
        origin.setScheme(QStringLiteral("https"));
        origin.setHost(setting);
    }
    return origin;
}
}  // namespace

QString FileUrlUtil::normalizeDownloadUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    const QString bucketHost = AppConfig::instance().bucketHost.trimmed().toLower();
    QUrl parsed(trimmed, QUrl::StrictMode);
    if (bucketHost.isEmpty() || !parsed.isValid() || parsed.host().toLower() != bucketHost) return trimmed;
    const QUrl origin = contentOrigin();
    if (!origin.isValid() || origin.host().isEmpty()) return trimmed;
    parsed.setScheme(origin.scheme().isEmpty() ? QStringLiteral("https") : origin.scheme());
    parsed.setHost(origin.host());
    // port() is -1 when the origin names none, which also removes a port the bucket address
    // carried.
    parsed.setPort(origin.port());
    return parsed.toString(QUrl::FullyEncoded);
}

QString FileUrlUtil::resolveDownloadUrl(const std::optional<QString>& accessUrl, const QString& uploadUrl) {
    const QString access = accessUrl ? accessUrl->trimmed() : QString();
    if (!access.isEmpty()) return normalizeDownloadUrl(access);
    const qsizetype query = uploadUrl.indexOf(QLatin1Char('?'));
    return normalizeDownloadUrl(query < 0 ? uploadUrl : uploadUrl.left(query));
}

QString FileUrlUtil::forLog(const QString& url) {
    QUrl parsed(url.trimmed());
    if (!parsed.isValid()) return url.section(QLatin1Char('?'), 0, 0);
    return parsed.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

}  // namespace velora
