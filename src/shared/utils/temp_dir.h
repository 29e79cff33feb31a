#pragma once

#include <QString>

#include <memory>

class QFile;

namespace velora {

// The application's private temporary directory (mode 0700, owned by this
// user). Every temporary file of the application lives below it.
class TempDir {
public:
    // Absolute path; created on first use. Empty when it cannot be made safe.
    static QString path();
    // A new file with an unpredictable name, created exclusively and left open
    // for writing. `suffix` is like ".png" (reduced to a short alphanumeric
    // extension). Returns nullptr on failure.
    static std::unique_ptr<QFile> createFile(const QString& prefix, const QString& suffix);
    // A private subdirectory of the temporary directory (mode 0700).
    static QString subdirectory(const QString& name);
};

// Reduces a file name that came from elsewhere to a safe base name.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("file"));
// A short alphanumeric extension: 1 to 10 ASCII letters or digits, in lower
// case unless `keepCase` ("" when the given one is not such an extension).
QString safeExtension(const QString& ext, bool keepCase = false);
// An identifier that came from elsewhere (a message id) as one file-name
// piece: kept when it is 1 to 64 ASCII letters, digits, "-" or "_", otherwise
// replaced by a digest of it that no kept identifier can equal. Identifiers
// that differ in any UTF-16 unit give different pieces.
QString safeIdSegment(const QString& id);

// Whether `path` lies below `folder` once both are cleaned ("." and ".."
// resolved textually).
bool isInsideFolder(const QString& folder, const QString& path);

}  // namespace velora
