#pragma once

#include <QString>

#include <optional>

namespace velora {

// The outcome of fetching a message's file onto this device: its local
// path, or none, and then whether the disk was full.
struct MediaDownload {
    std::optional<QString> path;
    bool noSpace = false;

    explicit operator bool() const { return path.has_value(); }

    // What the user is told of a failure: `failure` ("文件下载失败"), and
    // for a full disk what to do about it.
    QString failureText(const QString& failure) const;
};

}  // namespace velora
