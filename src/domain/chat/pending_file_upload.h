#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora {

// A file upload in flight, kept in the per-user store until the upload ends so
// that an upload that died with the application is marked failed at the next
// sign-in.
struct PendingFileUpload {
    QString id;  // the SDK id of the sent placeholder
    QString conversationID;
    QString fileName;
    QString filePath;
    qint64 fileSize = 0;
    qint64 createdAt = 0;  // milliseconds since the epoch

    // Nothing unless every key is present with a value of its kind.
    static std::optional<PendingFileUpload> fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;
    // For logs: "PendingFileUpload(" + file name + ", " + conversation id + ")".
    QString toString() const;

    bool operator==(const PendingFileUpload&) const = default;
};

}  // namespace velora
