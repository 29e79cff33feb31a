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
    // "image", "video" or "file" by the name's extension.
    static QString typeOfName(const QString& name);
    // The same of a file of this machine, where only a picture a chat shows
    // (PNG, JPEG or GIF by its bytes, within the decode bounds) is an
    // "image": another one named as a picture goes as a file.
    static QString typeOfFile(const QString& path, const QString& name);
};

}  // namespace velora
