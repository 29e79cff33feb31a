#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QNetworkAccessManager;

namespace velora {

// Streams the body of a GET into a file, chunk by chunk, never holding it
// whole in memory. Only http and https are fetched, redirects stay on the
// same origin, and a transfer that makes no progress for `kStallLimit` is
// given up. Every download has a size bound, what the file is for allows: a
// response that announces a longer body is refused before anything is
// written, and one that grows beyond it is stopped without writing the chunk
// that would pass it. A download may also be given a total time limit: it is
// given up once that passed, however steadily it progresses.
class DownloadStream {
public:
    static constexpr std::chrono::milliseconds kStallLimit{60'000};
    // After each written chunk: bytes received so far and the content length
    // of the response (-1 when it has none).
    using ChunkCallback = std::function<void(qint64 received, qint64 total)>;

    struct Outcome {
        bool ok = false;
        QString error;  // why it failed
        // The body could not be written because the disk is full.
        bool noSpace = false;
        // The body announced or grew beyond the bound.
        bool tooLarge = false;
    };

    // Writes the body, at most `maxBytes` of it, into `sink` (open for
    // writing). Answers a failure for a status outside 200-299, a transfer
    // error, a stall, a write error, a body longer than `maxBytes` or, with
    // `totalLimit`, a transfer still running when that passed.
    static QCoro::Task<Outcome> toDevice(QNetworkAccessManager* network, QUrl url, QIODevice* sink, qint64 maxBytes,
                                         ChunkCallback onChunk = {},
                                         std::optional<std::chrono::milliseconds> totalLimit = std::nullopt);

    // Writes into `tmpPath` and renames it to `finalPath` (replacing a file of
    // that name) once complete. A failure removes `tmpPath`.
    static QCoro::Task<Outcome> toFile(QNetworkAccessManager* network, QUrl url, QString tmpPath, QString finalPath,
                                       qint64 maxBytes, ChunkCallback onChunk = {},
                                       std::optional<std::chrono::milliseconds> totalLimit = std::nullopt);

    // Tests only: opens the file a download is written into (open for
    // writing; nullptr when it cannot be) in place of `tmpPath` itself, e.g.
    // a device whose writes fail as on a full disk. An empty function
    // restores the default.
    using SinkOpener = std::function<std::unique_ptr<QFile>(const QString& tmpPath)>;
    static void setSinkOpenerForTest(SinkOpener opener);

    // A network client for downloads: same-origin redirects only.
    static QNetworkAccessManager* createClient();
};

}  // namespace velora
