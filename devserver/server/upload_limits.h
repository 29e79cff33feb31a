#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velora::devserver {

struct UploadKind {
    QString key;     // the "type" a client asks for
    qint64 maxBytes;
};

// The file server's size limit for each kind of upload.
class UploadLimits {
public:
    static const QList<UploadKind>& kinds();
    static std::optional<qint64> limitFor(const QString& type);
};

}  // namespace velora::devserver
