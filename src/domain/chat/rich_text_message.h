#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// One piece of a rich-text payload: text, image, video or file.
struct RichTextPiece {
    QString type = QStringLiteral("text");
    std::optional<QString> text;
    std::optional<QString> imageUrl;
    std::optional<int> imageWidth;
    std::optional<int> imageHeight;
    std::optional<QString> videoUrl;
    std::optional<QString> videoCoverUrl;
    std::optional<int> videoDuration;
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;

    static RichTextPiece textPiece(const QString& text);
    static RichTextPiece imagePiece(const QString& imageUrl);

    // Nothing, with the reason in `error`, when a key holds a value of the
    // wrong kind: the whole payload is then unreadable. A missing "type"
    // reads as "text".
    static std::optional<RichTextPiece> fromJson(const QJsonObject& json, QString* error = nullptr);
    // "type" first, then each key that has a value.
    OrderedJsonObject toJson() const;
    QString displayText() const;
};

// A rich-text payload: {"type": "richText", "pieces": [...], "atUserList": [...]}.
struct RichTextMessage {
    QList<RichTextPiece> pieces;
    std::optional<QStringList> atUserList;

    // Nothing, with the reason in `error`, when the payload is damaged;
    // callers fall back to their own reading.
    static std::optional<RichTextMessage> fromJson(const QJsonObject& json, QString* error = nullptr);
    // "atUserList" only when non-empty; "pending": true last while the
    // sender's images are still uploading.
    OrderedJsonObject toJson(bool pending = false) const;
    // The same message with every image, video, cover and file location that
    // is not an http(s) address left empty: what peers may receive of a
    // message whose pieces still name files of this device.
    RichTextMessage withoutLocalFiles() const;
    QString toDisplayText() const;
};

// The device-local data that keeps a rich-text message as it was composed
// here (its images named by their files on this device).
QString localRichTextData(const RichTextMessage& message);
// The message kept that way; none when the data holds none.
std::optional<RichTextMessage> localRichTextOf(const std::optional<QString>& localCustomData);

}  // namespace velora
