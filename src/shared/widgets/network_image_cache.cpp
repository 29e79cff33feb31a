#include "shared/widgets/network_image_cache.h"

#include "core/network/reply_timeout.h"
#include "core/storage/owner_files.h"
#include "platform/clock/clock.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/logging/log_util.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velora {

NetworkImageCache::NetworkImageCache(QString diskFolder, QObject* parent)
    : QObject(parent), diskFolder_(std::move(diskFolder)), network_(new QNetworkAccessManager(this)) {
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // A folder an earlier version left open to other users is closed now.
    if (QFileInfo(diskFolder_).isDir()) makeOwnerOnlyDir(diskFolder_);
}

NetworkImageCache::~NetworkImageCache() = default;

NetworkImageCache& NetworkImageCache::instance() {
    // Owned by the application object: its network thread stops with the
    // application instead of running into the process's exit.
    static QPointer<NetworkImageCache> cache;
    if (!cache)
        cache = new NetworkImageCache(
            QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("network_images")),
            QCoreApplication::instance());
    return *cache;
}

bool NetworkImageCache::isAllowedUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

QString NetworkImageCache::memoryKey(const QString& url, const QSize& bound) {
    return QStringLiteral("%1x%2 ").arg(bound.width()).arg(bound.height()) + url;
}

QString NetworkImageCache::diskPath(const QString& url) const {
    const QByteArray digest = QCryptographicHash::hash(digestInput(url), QCryptographicHash::Sha256).toHex();
    return QDir(diskFolder_).filePath(QString::fromLatin1(digest));
}

const QImage* NetworkImageCache::recall(const QString& key) const {
    const auto it = memory_.constFind(key);
    if (it == memory_.constEnd()) return nullptr;
    recency_.splice(recency_.begin(), recency_, it->recency);
    return &it->image;
}

QImage NetworkImageCache::memoryImage(const QString& url, const QSize& bound) const {
    const QImage* image = recall(memoryKey(url, bound));
    return image ? *image : QImage();
}

void NetworkImageCache::clearMemory() {
    memory_.clear();
    recency_.clear();
    heldBytes_ = 0;
}

void NetworkImageCache::setMemoryLimits(qint64 bytes, int images) {
    maxBytes_ = std::max<qint64>(1, bytes);
    maxImages_ = std::max(1, images);
    trim();
}

qint64 NetworkImageCache::offscreenBytes() const {
    qint64 total = 0;
    for (const MemoryEntry& entry : memory_)
        if (entry.image.isDetached()) total += entry.bytes;
    return total;
}

void NetworkImageCache::remember(const QString& key, const QImage& image) {
    forget(key);
    recency_.push_front(key);
    const qint64 bytes = std::max<qint64>(1, image.sizeInBytes());
    memory_.insert(key, MemoryEntry{image, bytes, recency_.begin()});
    heldBytes_ += bytes;
    trim();
}

void NetworkImageCache::forget(const QString& key) {
    const auto it = memory_.find(key);
    if (it == memory_.end()) return;
    heldBytes_ -= it->bytes;
    recency_.erase(it->recency);
    memory_.erase(it);
}

void NetworkImageCache::trim() {
    // The limits bound everything held, the least recently used going first.
    while (!recency_.empty() && (memory_.size() > maxImages_ || heldBytes_ > maxBytes_)) forget(recency_.back());
    // A picture that only this cache holds is shown by no view: those are kept
    // within their own small budget, so scrolling through many pictures keeps
    // only what is on screen decoded.
    qint64 offscreen = offscreenBytes();
    const qint64 budget = std::min(kOffscreenBudgetBytes, maxBytes_);
    for (auto it = recency_.end(); offscreen > budget && it != recency_.begin();) {
        --it;
        const auto entry = memory_.constFind(*it);
        if (!entry->image.isDetached()) continue;
        offscreen -= entry->bytes;
        const QString key = *it;
        it = std::next(it);  // forget() erases the current position
        forget(key);
    }
}

std::optional<QImage> NetworkImageCache::decode(const QByteArray& bytes, QSize bound) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeReader(reader, bound);
}

std::optional<QImage> NetworkImageCache::decodeFile(const QString& path, QSize bound) {
    QImageReader reader(path);
    return decodeReader(reader, bound);
}

std::optional<QImage> NetworkImageCache::decodeReader(QImageReader& reader, QSize bound) {
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty()) return std::nullopt;
    if (static_cast<qint64>(source.width()) * source.height() > kMaxSourcePixels) return std::nullopt;
    double factor = 1.0;
    if (bound.isValid() && !bound.isEmpty())
        factor = std::min(1.0, std::max(double(bound.width()) / source.width(), double(bound.height()) / source.height()));
    factor = std::min(factor, double(kMaxDecodedSide) / std::max(source.width(), source.height()));
    const QSize target(std::max(1, int(std::lround(source.width() * factor))),
                       std::max(1, int(std::lround(source.height() * factor))));
    if (target != source) reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

void NetworkImageCache::indexDisk() const {
    if (diskIndexed_) return;
    diskIndexed_ = true;
    // Oldest use first, so that each file goes to the front in turn. A file
    // being written (QSaveFile's, with a ".") is not one of the pictures.
    QFileInfoList files = QDir(diskFolder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileTime(QFileDevice::FileAccessTime) < b.fileTime(QFileDevice::FileAccessTime);
    });
    for (const QFileInfo& file : files)
        if (!file.fileName().contains(QLatin1Char('.'))) noteDiskUse(file.fileName(), file.size());
}

void NetworkImageCache::noteDiskUse(const QString& name, qint64 bytes) const {
    if (const auto it = disk_.find(name); it != disk_.end()) {
        diskBytes_ += bytes - it->bytes;
        it->bytes = bytes;
        diskRecency_.splice(diskRecency_.begin(), diskRecency_, it->recency);
        return;
    }
    diskRecency_.push_front(name);
    disk_.insert(name, DiskEntry{bytes, diskRecency_.begin()});
    diskBytes_ += bytes;
}

void NetworkImageCache::trimDisk() {
    indexDisk();
    // The most recent file stays, whatever the limits: it was just stored.
    while (disk_.size() > 1 && (disk_.size() > maxDiskFiles_ || diskBytes_ > maxDiskBytes_)) {
        const QString name = diskRecency_.back();
        const QString path = QDir(diskFolder_).filePath(name);
        if (!QFile::remove(path) && QFileInfo::exists(path))
            Log::w(QStringLiteral("NetworkImageCache: a picture could not be let go from disk"));
        diskBytes_ -= disk_.take(name).bytes;
        diskRecency_.pop_back();
    }
}

void NetworkImageCache::setDiskLimits(qint64 bytes, int files) {
    maxDiskBytes_ = std::max<qint64>(1, bytes);
    maxDiskFiles_ = std::max(1, files);
    trimDisk();
}

qint64 NetworkImageCache::diskBytes() const {
    indexDisk();
    return diskBytes_;
}

int NetworkImageCache::diskFiles() const {
    indexDisk();
    return int(disk_.size());
}

std::optional<QByteArray> NetworkImageCache::readDisk(const QString& url) const {
    const QString path = diskPath(url);
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    const qint64 age = Clock::instance().nowMs() - info.lastModified().toMSecsSinceEpoch();
    if (age > kDiskMaxAgeMs) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(kMaxDownloadBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxDownloadBytes) return std::nullopt;
    // Its last use, for the order in which the disk lets pictures go, also
    // after a restart.
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()), QFileDevice::FileAccessTime);
    indexDisk();
    noteDiskUse(info.fileName(), bytes.size());
    return bytes;
}

bool NetworkImageCache::writeDisk(const QString& url, const QByteArray& bytes) {
    // Chat pictures are the user's alone: the folder and its files are the
    // owner's only, as in the media cache.
    QSaveFile file(diskPath(url));
    if (!makeOwnerOnlyDir(diskFolder_) || !file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        Log::w(QStringLiteral("NetworkImageCache: a picture could not be kept on disk"));
        return false;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    QFile stored(diskPath(url));
    if (stored.open(QIODevice::ReadOnly)) {
        stored.setFileTime(now, QFileDevice::FileModificationTime);
        stored.setFileTime(now, QFileDevice::FileAccessTime);
    }
    indexDisk();
    noteDiskUse(QFileInfo(stored.fileName()).fileName(), bytes.size());
    trimDisk();
    return true;
}

void NetworkImageCache::keepUnstored(const QString& url, const QByteArray& bytes) {
    if (bytes.size() > kUnstoredBudgetBytes) return;
    if (unstored_.contains(url)) return;
    while (!unstoredOrder_.isEmpty() && unstoredBytes_ + bytes.size() > kUnstoredBudgetBytes)
        unstoredBytes_ -= unstored_.take(unstoredOrder_.takeFirst()).size();
    unstored_.insert(url, bytes);
    unstoredOrder_.append(url);
    unstoredBytes_ += bytes.size();
}

QCoro::Task<std::optional<QImage>> NetworkImageCache::load(QString url, QSize bound) {
    if (!isAllowedUrl(url)) co_return std::nullopt;
    const QString key = memoryKey(url, bound);
    if (const QImage* hit = recall(key)) co_return *hit;

    const CallGuard guard(this);
    auto fetching = bytesFor(url);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!guard || !bytes) co_return std::nullopt;

    // Decoding is pure CPU work; it runs off the UI thread. The picture is
    // taken out of the task's result, which the pool thread and the awaiting
    // watcher let go of only later: only views and callers hold it, so that a
    // picture no view shows counts as such from now on.
    QFuture<std::optional<QImage>> decoding =
        QtConcurrent::run([data = *bytes, bound]() { return decode(data, bound); });
    co_await qCoro(decoding).waitForFinished();
    const std::optional<QImage> image = decoding.takeResult();
    if (!guard || !image) co_return std::nullopt;
    remember(key, *image);
    co_return image;
}

QCoro::Task<std::optional<QImage>> NetworkImageCache::loadFile(QString path, QSize bound) {
    if (path.isEmpty()) co_return std::nullopt;
    const QString key = memoryKey(QStringLiteral("file:") + path, bound);
    if (const QImage* hit = recall(key)) co_return *hit;
    const CallGuard guard(this);
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run([path, bound]() { return decodeFile(path, bound); });
    co_await qCoro(decoding).waitForFinished();  // taken out of the task's result, as above
    const std::optional<QImage> image = decoding.takeResult();
    if (!guard || !image) co_return std::nullopt;
    remember(key, *image);
    co_return image;
}

QCoro::Task<std::optional<QByteArray>> NetworkImageCache::bytesFor(QString url) {
    if (auto disk = readDisk(url)) co_return disk;
    if (const auto kept = unstored_.constFind(url); kept != unstored_.constEnd()) co_return *kept;
    if (QPointer<NetworkImageDownload> running = running_.value(url)) {
        const bool finished = co_await awaitSignal(running.data(), &NetworkImageDownload::done);
        if (!finished || !running) co_return std::nullopt;
        // Handed over as a copy: the task's promise moves from an lvalue it
        // is given, and every other view that joined reads these bytes too.
        co_return std::optional<QByteArray>(running->bytes);
    }
    auto fetching = download(url);
    co_return co_await fetching;
}

namespace {
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Whether a picture's reply announces more than a picture may weigh.
bool announcesMoreThanAPicture(const QNetworkReply* reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && length.toLongLong() > NetworkImageCache::kMaxDownloadBytes;
}
}  // namespace

QCoro::Task<std::optional<QByteArray>> NetworkImageCache::download(QString url) {
    QPointer<NetworkImageDownload> job = new NetworkImageDownload;
    running_.insert(url, job);
    const CallGuard guard(this);

    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    // Fetched without the person asking: given up on a stall, and after a
    // bounded time however steadily it trickles in.
    ReplyTimeout::watch(reply, kStallTimeout)->limitTotal(kMaxPictureFetchTime);
    // Too large a picture is given up as soon as it says so or grows beyond.
    // The body is taken as it comes, so that the reply holds little (its
    // network side waits while its buffer is full, whatever the sender
    // pushes); progress alone is not enough, as a fast sender's stream may
    // not let it be reported.
    reply->setReadBufferSize(kReadBufferBytes);
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [reply]() {
        if (announcesMoreThanAPicture(reply)) reply->abort();
    });
    QObject::connect(reply, &QIODevice::readyRead, this, [reply, body]() {
        if (announcesMoreThanAPicture(reply)) return reply->abort();
        const QByteArray chunk = reply->readAll();
        if (chunk.size() > kMaxDownloadBytes - body->size()) return reply->abort();
        body->append(chunk);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this, url](qint64 received, qint64 total) {
        if (received <= kMaxDownloadBytes && total <= kMaxDownloadBytes) Q_EMIT downloadProgress(url, received, total);
    });
    const QPointer<QNetworkReply> liveReply(reply);
    co_await reply;

    std::optional<QByteArray> bytes;
    if (guard && liveReply) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
            const QByteArray rest = reply->readAll();
            if (rest.size() <= kMaxDownloadBytes - body->size()) body->append(rest);
            else body->clear();
            if (!body->isEmpty()) bytes = std::move(*body);
        }
        reply->deleteLater();
        if (bytes && !writeDisk(url, *bytes)) keepUnstored(url, *bytes);
        running_.remove(url);
    }
    if (job) {
        job->bytes = bytes;
        Q_EMIT job->done();
        job->deleteLater();
    }
    co_return bytes;
}

}  // namespace velora
