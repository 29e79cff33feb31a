/*
 * Holds the table of upload kinds and finds a limit by exact, case-sensitive key. An unknown type
 * gives nullopt, not a default limit; "image" gives 20 * 1048576 = 20971520 bytes.
 */
#include "devserver/server/upload_limits.h"

namespace velora::devserver {

namespace {
constexpr qint64 kMiB = 1024 * 1024;
}

const QList<UploadKind>& UploadLimits::kinds() {
    static const QList<UploadKind> table{
        {QStringLiteral("generic"), 1024 * kMiB},
        {QStringLiteral("file"), 1024 * kMiB},
        {QStringLiteral("video"), 1024 * kMiB},
        {QStringLiteral("image"), 20 * kMiB},
    };
    return table;
}

std::optional<qint64> UploadLimits::limitFor(const QString& type) {
    for (const UploadKind& kind : kinds()) {
        if (kind.key == type) return kind.maxBytes;
    }
    return std::nullopt;
}

}  // namespace velora::devserver
