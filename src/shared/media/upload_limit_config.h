#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace velora {

// The upload size limits that the file server publishes under "/file-types",
// loaded on the first check and kept; the built-in defaults apply when that
// load fails. Every kind is checked against the "generic" limit.
class UploadLimitConfig {
public:
    using Limits = QMap<QString, qint64>;

    // "file", "image", "video" and "generic"; "generic" is the build's
    // default upload limit.
    static Limits defaults();

    // False after the toast "文件大小超过限制，最大允许…" when the file is
    // larger than the limit; true otherwise (also for a missing file).
    static QCoro::Task<bool> validateFileSize(QString path, QString kind, QWidget* context);
    static QCoro::Task<qint64> getUploadLimit(QString kind);
    // The most a download of another user's video, voice or file may write:
    // the size its message declares (a size the sender read off the file; 0
    // when it declares 0 or less), within the upload limit, which alone
    // applies when none is declared.
    static QCoro::Task<qint64> downloadBound(std::optional<qint64> declaredSize);
    // The same for any download of another user's media: a picture or a cover
    // by the picture bound, anything else by downloadBound.
    static QCoro::Task<qint64> mediaBound(bool picture, std::optional<qint64> declaredSize);
    // Whole megabytes followed by "MB".
    static QString formatLimitSizeMB(qint64 bytes);

    // The defaults overlaid with the items of a "/file-types" answer's data
    // (an array of items, or an object holding one under "list" or "items");
    // nothing when an item's key is not text.
    static std::optional<Limits> limitsFromData(const QJsonValue& data);
    // The size of one item in bytes: "maxSizeBytes"; else megabytes from
    // "maxSizeMb", "maxSizeMB", "sizeLimitMb", "sizeLimitMB"; else "maxSize"
    // or "sizeLimit" (bytes above 1048576, megabytes otherwise). Only numbers
    // above 0 count.
    static std::optional<qint64> normalizeMaxSize(const QJsonObject& item);

    // Tests: forgets the loaded limits.
    static void resetCache();
};

}  // namespace velora
