#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

// The common client headers of every REST request: application version,
// platform and, where the platform has one, the formatted OS version. The
// version and OS version are worked out at the first call and kept.
class ClientRequestHeaders {
public:
    // A loader answers nothing when it fails.
    using VersionLoader = std::function<std::optional<QString>()>;
    using PlatformResolver = std::function<QString()>;
    using OsVersionLoader = std::function<std::optional<QString>(const QString& platform)>;
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    // Empty functions take the defaults.
    explicit ClientRequestHeaders(VersionLoader versionLoader = {}, PlatformResolver platformResolver = {},
                                  OsVersionLoader osVersionLoader = {});

    HeaderList buildHeaders();

    // "macos" on macOS, "linux" on Linux, "windows" on Windows.
    static QString defaultPlatform();
    // "Android"/"iOS" + " " + version for those platforms; "" for every other.
    static QString formatOsVersion(const QString& platform, const QString& osVersion);

private:
    VersionLoader versionLoader_;
    PlatformResolver platformResolver_;
    OsVersionLoader osVersionLoader_;
    std::optional<QString> version_;
    std::optional<QString> osVersion_;
};

}  // namespace velora
