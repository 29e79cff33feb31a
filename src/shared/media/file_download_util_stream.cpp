/*
 * Fetches an http or https body into a device or file under a size bound. toDevice starts the
 * request and waits for its end; meanwhile a handler run by the reply's signals writes the chunks
 * and records what happened in a shared structure. After the wait, that record, the timeouts, the
 * HTTP status and the reply's error decide the outcome, in this order. toFile wraps it with a
 * temporary file, which takes its final name only after the download and the flush have succeeded.
 */
#include "shared/media/file_download_util_stream.h"

#include "core/network/reply_timeout.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <cstdio>

namespace velora {

namespace {
bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A write refused because the disk is full: Qt reports ENOSPC as a
// resource error of the file.
bool isOutOfSpace(const QIODevice* sink) {
    // A sink that is no file, such as a memory buffer, gives null here and never counts as full.
    const auto* file = qobject_cast<const QFileDevice*>(sink);
    return file && file->error() == QFileDevice::ResourceError;
}

DownloadStream::SinkOpener& sinkOpener() {
    // Empty unless a test sets it; toFile then opens the temporary file itself.
    static DownloadStream::SinkOpener opener;
    return opener;
}

constexpr qint64 kReadBufferBytes = 1024 * 1024;

int statusOf(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 means that no HTTP status arrived, as when the connection fails; toDevice then reports the
    // transfer error instead.
    return status.isValid() ? status.toInt() : 0;
}

// The body length the response announces, -1 when it announces none.
qint64 announcedLength(const QNetworkReply* reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // -1 is not above any non-negative bound, so a body of unannounced length starts and is
    // bounded by counting its chunks.
    return length.isValid() ? length.toLongLong() : -1;
}
}  // namespace

void DownloadStream::setSinkOpenerForTest(SinkOpener opener) { sinkOpener() = std::move(opener); }

// State shared with the chunk handler, which runs while the download's
// coroutine waits.
struct DownloadProgress {
    qint64 received = 0;  // written
    qint64 seen = 0;      // of every response body, error pages included
    // A non-empty text is also the flag that stops further writing.
    QString writeError;
    bool noSpace = false;
    bool tooLarge = false;
};

// Stops a transfer once it is known to exceed its bound.
static void refuseTooLarge(QNetworkReply* reply, DownloadProgress& progress) {
    // Set before abort(), which emits finished(): whatever runs on that signal must find the
    // reason recorded.
    progress.tooLarge = true;
    reply->abort();
}

QNetworkAccessManager* DownloadStream::createClient() {
    // Owned by the application object: its network thread stops with the
    // application instead of running into the process's exit.
    auto* network = new QNetworkAccessManager(QCoreApplication::instance());
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return network;
}

QCoro::Task<DownloadStream::Outcome> DownloadStream::toDevice(QNetworkAccessManager* network, QUrl url,
                                                              QIODevice* sink, qint64 maxBytes, ChunkCallback onChunk,
                                                              std::optional<std::chrono::milliseconds> totalLimit) {
    Outcome outcome;
    if (!isHttp(url)) {
        outcome.error = QStringLiteral("Unsupported URL: only http and https are fetched");
        co_return outcome;
    }
    QNetworkRequest request(url);
    // Set on the request as well, so the rule holds for a client that createClient did not make.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    ReplyTimeout* timeout = ReplyTimeout::watch(reply, kStallLimit);
    if (totalLimit) timeout->limitTotal(*totalLimit);
    // The reply holds at most this much between two chunks written: its
    // network side waits while it is full, whatever the sender pushes.
    reply->setReadBufferSize(kReadBufferBytes);

    // Shared because the handlers keep it as long as the reply keeps them, independently of this
    // coroutine's frame.
    auto progress = std::make_shared<DownloadProgress>();
    // This signal comes with the headers, so an oversized body is refused before its bytes are
    // handled. With a bound of 4000, an announced 4000 passes and 4001 does not.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, progress]() {
        if (!progress->tooLarge && announcedLength(reply) > maxBytes) refuseTooLarge(reply, *progress);
    });
    // The sink belongs to the caller and may be deleted during the transfer; the next chunk to be
    // written then fails with "Output closed".
    QPointer<QIODevice> sinkGuard(sink);
    const std::function<void()> drain = [reply, sinkGuard, progress, onChunk, maxBytes]() {
        // Read even when the chunk will be dropped: unread bytes would fill the bounded buffer and
        // stall the transfer.
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || !progress->writeError.isEmpty() || progress->tooLarge) return;
        // An error page is not the file, but it is bounded all the same.
        if (announcedLength(reply) > maxBytes || chunk.size() > maxBytes - progress->seen) {
            // With a bound of 1000 and 900 seen, a chunk of 100 passes and one of 101 ends here
            // unwritten. Comparing with the remainder avoids a sum that could overflow.
            refuseTooLarge(reply, *progress);
            return;
        }
        progress->seen += chunk.size();
        const int status = statusOf(reply);
        if (status < 200 || status > 299) return;
        // A short write counts as a failure, since going on would leave a gap in the file. The
        // reason is again recorded before the abort.
        if (!sinkGuard || sinkGuard->write(chunk) != chunk.size()) {
            progress->writeError = sinkGuard ? sinkGuard->errorString() : QStringLiteral("Output closed");
            progress->noSpace = isOutOfSpace(sinkGuard);
            reply->abort();
            return;
        }
        progress->received += chunk.size();
        if (onChunk) onChunk(progress->received, announcedLength(reply));
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, drain);

    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    // The reply was deleted during the wait, so the plain pointer dangles and nothing below may
    // use it.
    if (!guard) {
        outcome.error = QStringLiteral("Download cancelled");
        co_return outcome;
    }
    reply->deleteLater();
    // Bytes still unread at the end pass through the same checks and counters as the earlier
    // chunks.
    if (reply->isOpen() && reply->bytesAvailable() > 0) drain();
    const int status = statusOf(reply);
    // The recorded reasons come first: they ended in abort(), which leaves a mere cancellation
    // error on the reply. The status precedes the reply's error because Qt reports a 404 as an
    // error as well.
    if (progress->tooLarge) {
        outcome.error = QStringLiteral("Download refused: larger than %1 bytes").arg(maxBytes);
        outcome.tooLarge = true;
    } else if (!progress->writeError.isEmpty()) {
        outcome.error = QStringLiteral("Write failed: ") + progress->writeError;
        outcome.noSpace = progress->noSpace;
    } else if (timeout->overran()) {
        outcome.error = QStringLiteral("Download timed out: not complete within %1 s").arg(totalLimit->count() / 1000);
    } else if (timeout->timedOut()) {
        outcome.error = QStringLiteral("Download timed out: no data for %1 s").arg(kStallLimit.count() / 1000);
    } else if (status != 0 && (status < 200 || status > 299)) {
        outcome.error = QStringLiteral("HTTP status %1").arg(status);
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome.error = reply->errorString();
    } else {
        outcome.ok = true;
    }
    co_return outcome;
}

QCoro::Task<DownloadStream::Outcome> DownloadStream::toFile(QNetworkAccessManager* network, QUrl url,
                                                            QString tmpPath, QString finalPath, qint64 maxBytes,
                                                            ChunkCallback onChunk,
                                                            std::optional<std::chrono::milliseconds> totalLimit) {
    Outcome outcome;
    std::unique_ptr<QFile> file;
    // A test's opener replaces only the opening; streaming, flush and rename run as usual.
    if (const SinkOpener& open = sinkOpener()) {
        file = open(tmpPath);
        if (!file) {
            outcome.error = QStringLiteral("Cannot write %1").arg(tmpPath);
            co_return outcome;
        }
    } else {
        file = std::make_unique<QFile>(tmpPath);
        // Truncating drops what an earlier attempt left at tmpPath; a download does not resume.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            outcome.error = QStringLiteral("Cannot write %1: %2").arg(tmpPath, file->errorString());
            outcome.noSpace = isOutOfSpace(file.get());
            co_return outcome;
        }
    }
    QFile* sink = file.get();
    auto streamed = co_await toDevice(network, std::move(url), sink, maxBytes, std::move(onChunk), totalLimit);
    outcome = streamed;
    // QFile buffers its writes, so a full disk may show only here, after toDevice has reported
    // success.
    if (outcome.ok && !file->flush()) {
        outcome.ok = false;
        outcome.error = QStringLiteral("Write failed: ") + file->errorString();
        outcome.noSpace = isOutOfSpace(file.get());
    }
    // Closed before the rename or removal, which some platforms refuse for an open file.
    file->close();
    // rename(2) replaces the target in one step.
    if (outcome.ok &&
        std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        // One cause is a tmpPath on another file system than finalPath: a rename does not copy
        // across.
        outcome.ok = false;
        outcome.error = QStringLiteral("Cannot move the download into place");
    }
    // Covers a failed transfer, flush or rename alike; in the first two cases finalPath has not
    // been touched.
    if (!outcome.ok) QFile::remove(tmpPath);
    co_return outcome;
}

}  // namespace velora
