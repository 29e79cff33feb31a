#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

namespace velora {

// An offered update.
struct VersionInfo {
    QString versionName;
    qint64 versionCode = 0;
    bool forceUpdate = false;
    QString updateLog;
    QString url;
    std::chrono::minutes promptCooldown{24 * 60};
};

// `versionInfo` is present exactly when `hasUpdate` holds.
struct CheckUpdateResult {
    bool hasUpdate = false;
    std::optional<VersionInfo> versionInfo;
};

// The entry of one platform in the version document.
struct PlatformVersion {
    QString versionName;
    qint64 versionCode = 0;
    QString url;
};

// The version document as read; `platform` is empty when the document has no
// entry for this build's platform.
struct VersionDocument {
    bool forceUpdate = false;
    QString updateLog;
    std::chrono::minutes promptCooldown{24 * 60};
    std::optional<PlatformVersion> platform;
};

// The rules of the version check, apart from the network.
class AppUpdateRules {
public:
    // The platform entry this build reads.
    static constexpr auto kPlatformKey = "android";

    // Compares two dotted version texts part by part (a missing part is 0):
    // negative, 0 or positive like a - b. Nothing when a part of either is
    // not a decimal integer.
    static std::optional<int> compareVersion(const QString& a, const QString& b);

    // "promptCooldownHours": 24 hours for a value that is not a number, 0 for
    // a negative one, else hours × 60 rounded to whole minutes.
    static std::chrono::minutes promptCooldownFromConfig(const QJsonValue& hours);

    // Reads the document's bytes; an error text when they are no JSON object
    // or a value has another type than the document's table allows.
    static std::variant<VersionDocument, QString> parseVersionDocument(const QByteArray& body);

    // The offered update built from the document and its platform entry.
    static VersionInfo versionInfo(const VersionDocument& document, const PlatformVersion& platform);
};

}  // namespace velora
