/*
 * Assembles the common header list from three replaceable functions. buildHeaders asks for the
 * platform on every call but keeps both versions after the first, so later changes in what those
 * loaders return go unseen.
 */
#include "core/network/client_request_headers.h"

#include "core/config/app_config.h"

#include <QSysInfo>

namespace velora {

namespace {
std::optional<QString> defaultVersionLoader() { return AppConfig::instance().appVersion; }

// formatOsVersion gives an empty text for each name defaultPlatform can return, so with all
// defaults the OS version header is left out.
std::optional<QString> defaultOsVersionLoader(const QString& platform) {
    return ClientRequestHeaders::formatOsVersion(platform, QSysInfo::productVersion().trimmed());
}
}  // namespace

ClientRequestHeaders::ClientRequestHeaders(VersionLoader versionLoader, PlatformResolver platformResolver,
                                           OsVersionLoader osVersionLoader)
    : versionLoader_(versionLoader ? std::move(versionLoader) : VersionLoader(defaultVersionLoader)),
      platformResolver_(platformResolver ? std::move(platformResolver) : PlatformResolver(defaultPlatform)),
      osVersionLoader_(osVersionLoader ? std::move(osVersionLoader) : OsVersionLoader(defaultOsVersionLoader)) {}

QString ClientRequestHeaders::defaultPlatform() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString ClientRequestHeaders::formatOsVersion(const QString& platform, const QString& osVersion) {
    QString prefix;
    if (platform == QLatin1String("android"))
        prefix = QStringLiteral("Android");
    else if (platform == QLatin1String("ios"))
        prefix = QStringLiteral("iOS");
    else
        return QString();
    const QString version = osVersion.trimmed();
    // A version that already names its platform is kept: for "android", "14" becomes "Android 14"
    // while "android 14" stays unchanged.
    if (version.isEmpty() || version.startsWith(prefix, Qt::CaseInsensitive)) return version;
    return prefix + QLatin1Char(' ') + version;
}

ClientRequestHeaders::HeaderList ClientRequestHeaders::buildHeaders() {
    const QString platform = platformResolver_();
    if (!version_) {
        const std::optional<QString> loaded = versionLoader_();
        // A failed or blank load falls back to 1.0.0, and the fallback is kept too, so the loader
        // is not asked again.
        version_ = loaded && !loaded->trimmed().isEmpty() ? *loaded : QStringLiteral("1.0.0");
    }
    // A failed load is stored as an empty text, which counts as loaded.
    if (!osVersion_) osVersion_ = osVersionLoader_(platform).value_or(QString()).trimmed();

    HeaderList headers{{QByteArrayLiteral("X-VELORA-VERSION"), version_->toUtf8()},
                       {QByteArrayLiteral("X-VELORA-PLATFORM"), platform.toUtf8()}};
    if (!osVersion_->isEmpty()) headers.append({QByteArrayLiteral("X-VELORA-OS-VERSION"), osVersion_->toUtf8()});
    return headers;
}

}  // namespace velora
