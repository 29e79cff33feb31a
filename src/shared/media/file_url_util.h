#pragma once

#include <QString>

#include <optional>

namespace velora {

// Download URLs of uploaded objects. URLs of the object-store bucket host are
// read through the content host instead.
class FileUrlUtil {
public:
    // Trimmed; a URL on the bucket host (any letter case) gets the scheme,
    // host and port of the content-host origin, path and query unchanged.
    // Anything else comes back trimmed and otherwise unchanged.
    static QString normalizeDownloadUrl(const QString& url);
    // The trimmed access URL when it is not empty, else the upload URL up to
    // its first "?"; then normalizeDownloadUrl.
    static QString resolveDownloadUrl(const std::optional<QString>& accessUrl, const QString& uploadUrl);
    // The URL without its query, fragment and user info, for log lines
    // (pre-signed URLs carry their signature in the query).
    static QString forLog(const QString& url);
};

}  // namespace velora
