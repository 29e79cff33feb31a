/*
 * Stores an upload record as JSON and reads it back, refusing a record with gaps.
 */
#include "domain/chat/pending_file_upload.h"

#include "domain/chat/payload_json.h"

namespace velora {

std::optional<PendingFileUpload> PendingFileUpload::fromJson(const QJsonObject& json) {
    PayloadFields f(json);
    const std::optional<QString> id = f.text(QStringLiteral("id"));
    const std::optional<QString> conversationID = f.text(QStringLiteral("conversationID"));
    const std::optional<QString> fileName = f.text(QStringLiteral("fileName"));
    const std::optional<QString> filePath = f.text(QStringLiteral("filePath"));
    const std::optional<qint64> fileSize = f.integer(QStringLiteral("fileSize"));
    const std::optional<qint64> createdAt = f.integer(QStringLiteral("createdAt"));
    // ok() alone would miss an absent or null key, which records no error, so each value is tested
    // too. An empty text counts as present; a fileSize of 12.5 loses the record.
    if (!f.ok() || !id || !conversationID || !fileName || !filePath || !fileSize || !createdAt) return std::nullopt;
    // The values are matched by position and the first four are all texts, so swapping two members
    // would still compile.
    return PendingFileUpload{*id, *conversationID, *fileName, *filePath, *fileSize, *createdAt};
}

OrderedJsonObject PendingFileUpload::toJson() const {
    OrderedJsonObject json;
    json.insert(u"id", id);
    json.insert(u"conversationID", conversationID);
    json.insert(u"fileName", fileName);
    json.insert(u"filePath", filePath);
    json.insert(u"fileSize", fileSize);
    json.insert(u"createdAt", createdAt);
    return json;
}

// Leaves out the local path and the message id.
QString PendingFileUpload::toString() const {
    return QStringLiteral("PendingFileUpload(") + fileName + QStringLiteral(", ") + conversationID
        + QLatin1Char(')');
}

}  // namespace velora
