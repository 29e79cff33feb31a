#pragma once

#include <QString>

#include <optional>

namespace velora {

// The outcome of fetching a message's file onto this device: its local
// path, or none, and then why: a full disk, or a file that grew past what
// it may be.
struct MediaDownload {
    // A download stopped for passing its bound: the size its message
    // declared, or the limit where it declared none below that.
    enum class TooLarge { no, thanDeclared, thanLimit };

    std::optional<QString> path;
    bool noSpace = false;
    TooLarge tooLarge = TooLarge::no;

    explicit operator bool() const { return path.has_value(); }

    // Which bound a download of a file declaring `declaredSize`, bounded by
    // `bound` (UploadLimitConfig::downloadBound), passed.
    static TooLarge tooLargeFor(std::optional<qint64> declaredSize, qint64 bound);

    // What the user is told of a failure: `failure` ("文件下载失败"), and
    // for a full disk what to do about it, for a file too large which bound
    // it passed.
    QString failureText(const QString& failure) const;
};

}  // namespace velora
