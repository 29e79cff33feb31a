#pragma once

#include <QString>

#include <optional>

namespace velora {

// One file waiting to be sent from the chat page (dropped or pasted).
struct FilePreviewData {
    QString path;
    QString name;
    qint64 size = 0;
    QString type;  // "image", "video" or "file"
    std::optional<QString> thumb;

    bool operator==(const FilePreviewData&) const = default;

    QString displaySize() const;
    // path|name|size|type; the thumbnail is not kept.
    QString toDraftLine() const;
    // Nothing for a line of fewer than four parts; an unreadable size is 0.
    static std::optional<FilePreviewData> fromDraftLine(const QString& line);
    // Whether the draft line reads back as this file: no "|" and no line
    // break in path or name.
    bool fitsDraftLine() const;
    // "image", "video" or "file" by the name's extension.
    static QString typeOfName(const QString& name);
};

}  // namespace velora
