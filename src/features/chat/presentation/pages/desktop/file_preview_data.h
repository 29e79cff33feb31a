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
};

}  // namespace velora
