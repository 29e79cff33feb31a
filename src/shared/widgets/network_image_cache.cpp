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
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace velora {

namespace {
// Lets a download's bytes go on the cache's threads: handing ten megabytes
// back to the system takes the thread that does it a few milliseconds.
void letGoOnPool(QThreadPool* pool, QByteArray bytes) {
    if (pool && bytes.isDetached()) pool->start([bytes = std::move(bytes)] {});
}

// Drops `key` from an index whose entries know their bytes and their place
// in the recency list, and takes its bytes off the index's total.
template <typename Index, typename Key>
void dropIndexed(Index& index, std::list<Key>& recency, qint64& total, const Key& key) {
    const auto it = index.find(key);
    if (it == index.end()) return;
    total -= it->bytes;
    recency.erase(it->recency);
    index.erase(it);
}
}  // namespace

// The disk jobs of a cache, run on its threads one after another in the
// order they were asked for. What runs holds the queue's state, not the
// cache.
class NetworkImageCache::DiskQueue {
public:
    explicit DiskQueue(QThreadPool* pool) : pool_(pool) {}

    void post(std::function<void()> job) {
        QMutexLocker lock(&state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (std::exchange(state_->draining, true)) return;
        pool_->start([state = state_] {
            for (;;) {
                std::function<void()> next;
                {
                    QMutexLocker lock(&state->mutex);
                    if (state->jobs.empty()) {
                        state->draining = false;
                        return;
                    }
                    next = std::move(state->jobs.front());
                    state->jobs.pop_front();
                }
                next();
            }
        });
    }

private:
    struct State {
        QMutex mutex;
        std::deque<std::function<void()>> jobs;
        bool draining = false;
    };
    QThreadPool* pool_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

NetworkImageCache::NetworkImageCache(QString diskFolder, QObject* parent)
    : QObject(parent),
      diskFolder_(std::move(diskFolder)),
      network_(new QNetworkAccessManager(this)),
      pool_(new QThreadPool(this)),
      filePool_(new QThreadPool(this)) {
    pool_->setObjectName(QStringLiteral("picture decodes"));
    pool_->setMaxThreadCount(kDecodeThreads);
    filePool_->setObjectName(QStringLiteral("picture files"));
    filePool_->setMaxThreadCount(kFileThreads);
    diskQueue_ = std::make_unique<DiskQueue>(filePool_);
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // A folder an earlier version left open to other users is closed now.
    if (QFileInfo(diskFolder_).isDir()) makeOwnerOnlyDir(diskFolder_);
}

NetworkImageCache::~NetworkImageCache() {
    // The jobs hold nothing of the cache: the writes asked for still land.
    pool_->waitForDone();
    filePool_->waitForDone();
}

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
    if (url.size() > kMaxAddressLength) return false;
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

QByteArray NetworkImageCache::memoryKey(const QString& source, const QSize& bound) {
    return textSha256(source) + QByteArray::number(bound.width()) + 'x' + QByteArray::number(bound.height());
}

QString NetworkImageCache::diskPath(const QString& url) const {
    return QDir(diskFolder_).filePath(QString::fromLatin1(textSha256(url).toHex()));
}

const QImage* NetworkImageCache::recall(const QByteArray& key) const {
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

void NetworkImageCache::remember(const QByteArray& key, const QImage& image) {
    forget(key);
    recency_.push_front(key);
    const qint64 bytes = std::max<qint64>(1, image.sizeInBytes());
    memory_.insert(key, MemoryEntry{image, bytes, recency_.begin()});
    heldBytes_ += bytes;
    trim();
}

void NetworkImageCache::forget(const QByteArray& key) { dropIndexed(memory_, recency_, heldBytes_, key); }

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
        const QByteArray key = *it;
        it = std::next(it);  // forget() erases the current position
        forget(key);
    }
}

// What a decode of a picture takes, told by its header.
struct NetworkImageCache::Probe {
    QByteArray format;
    QSize source;
    QSize target;
    bool costly = false;
};

std::optional<NetworkImageCache::Probe> NetworkImageCache::probe(QIODevice& device, QSize bound) {
    const std::optional<RasterHeader> header = readRasterHeader(&device);
    if (!header) return std::nullopt;
    const QSize source = header->size;
    if (!source.isValid() || source.isEmpty()) return std::nullopt;
    const qint64 pixels = qint64(source.width()) * source.height();
    if (pixels > kMaxSourcePixels) return std::nullopt;
    double factor = 1.0;
    if (bound.isValid() && !bound.isEmpty())
        factor = std::min(1.0, std::max(double(bound.width()) / source.width(), double(bound.height()) / source.height()));
    factor = std::min(factor, double(kMaxDecodedSide) / std::max(source.width(), source.height()));
    const QSize target(std::max(1, int(std::lround(source.width() * factor))),
                       std::max(1, int(std::lround(source.height() * factor))));
    if (!decodeAffordable(*header, target)) return std::nullopt;
    const bool costly = decodeCostBytes(*header, target) > kCheapDecodeBytes || pixels > kCheapSourcePixels;
    return Probe{qtFormatName(header->format), source, target, costly};
}

std::optional<QImage> NetworkImageCache::decodeDevice(QIODevice& device, const Probe& probed) {
    // The source is looked at again: what is decoded is what was weighed.
    QImageReader reader(&device);
    const std::optional<RasterHeader> now = restrictToRaster(reader);
    if (!now || qtFormatName(now->format) != probed.format || now->size != probed.source ||
        !decodeAffordable(*now, probed.target))
        return std::nullopt;
    reader.setAutoTransform(true);
    if (probed.target != probed.source) reader.setScaledSize(probed.target);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> NetworkImageCache::decode(const QByteArray& bytes, QSize bound) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<Probe> probed = probe(buffer, bound);
    return probed ? decodeDevice(buffer, *probed) : std::nullopt;
}

std::optional<QImage> NetworkImageCache::decodeFile(const QString& path, QSize bound) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<Probe> probed = probe(file, bound);
    return probed ? decodeDevice(file, *probed) : std::nullopt;
}

// What a download brought, with its place among the running downloads: held
// until every load that waited for it decoded the bytes.
struct NetworkImageCache::Fetched {
    // On disk: the loads read them from there.
    bool stored = false;
    // Else the bytes themselves, and the download's place with them.
    QByteArray bytes;
    std::shared_ptr<Slot> slot;
    QPointer<QThreadPool> pool;
    ~Fetched() { letGoOnPool(pool, std::move(bytes)); }
};

// One of the kMaxRunningDownloads places; the next download waiting starts
// once it is let go.
// A running download's place, or its room beside the places once it gave
// its place up: held until its bytes are on disk (or decoded).
class NetworkImageCache::Slot {
public:
    explicit Slot(NetworkImageCache* cache, bool beside = false) : cache_(cache), beside_(beside) {
        ++(beside ? cache->yielded_ : cache->running_);
    }
    ~Slot() {
        if (cache_) cache_->slotFreed(beside_);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    QPointer<NetworkImageCache> cache_;
    bool beside_;
};

// The body of a running download, and whether it was given up for its size.
struct NetworkImageCache::Body {
    QByteArray bytes;
    bool tooLarge = false;
    // Gives the download up for its size.
    void refuse(QNetworkReply* reply) {
        tooLarge = true;
        reply->abort();
    }
};

// A download of one URL, waiting for its turn or running, and the loads that
// want it.
struct NetworkImageCache::Fetch {
    QString url;
    QByteArray key;  // the URL's digest, its key in fetches_
    int wanted = 0;
    // The views that want it, with how many of their loads do.
    QHash<const void*, int> views;
    bool started = false;
    bool finished = false;
    bool abandoned = false;
    bool setBack = false;  // stopped for a view that waited
    // Its place, or, once it gave its place up and goes on beside the
    // places (yielded), its room there.
    std::shared_ptr<Slot> slot;
    bool yielded = false;
    qint64 startedAtMs = 0;
    qint64 placedAtMs = 0;
    std::weak_ptr<const Body> body;
    QPointer<QNetworkReply> reply;
    QPointer<NetworkImageDownload> signal;
    std::shared_ptr<const Fetched> result;

    qint64 received() const {
        const std::shared_ptr<const Body> taken = body.lock();
        return taken ? taken->bytes.size() : 0;
    }
};

// A picture file read and decoded on the cache's threads (or bytes
// decoded: found).
struct NetworkImageCache::DiskRead {
    bool found = false;  // there, in its time and within the bound
    bool gone = false;   // no such file
    // Found, but no picture the cache decodes: not a PNG, JPEG or GIF, too
    // large or costly, or its bytes did not decode.
    bool refused = false;
    std::optional<QImage> image;
    qint64 bytes = 0;
    std::optional<Probe> probe;
};

// A read or decode under way, which every load of the same picture at the
// same bound waits for.
struct NetworkImageCache::Decoding {
    QPointer<NetworkImageDownload> signal;
    std::optional<DiskRead> read;
};

// A decode waiting for a thread.
struct NetworkImageCache::DecodeTurn {
    const void* view = nullptr;
    bool costly = false;
    bool asked = false;
    QPointer<NetworkImageDownload> signal;
    bool granted = false;
};

QList<NetworkImageCache::DiskFile> NetworkImageCache::listFolder(const QString& folder) {
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileTime(QFileDevice::FileAccessTime) < b.fileTime(QFileDevice::FileAccessTime);
    });
    QList<NetworkImageCache::DiskFile> listed;
    for (const QFileInfo& file : files)
        if (!file.fileName().contains(QLatin1Char('.'))) listed.append({file.fileName(), file.size()});
    return listed;
}

namespace {

// Writes the picture's file whole or not at all, the owner's alone, its
// times set to `nowMs`.
bool writeFile(const QString& folder, const QString& path, const QByteArray& bytes, qint64 nowMs) {
    // Chat pictures are the user's alone: the folder and its files are the
    // owner's only, as in the media cache.
    QSaveFile file(path);
    if (!makeOwnerOnlyDir(folder) || !file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size() ||
        !file.commit())
        return false;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly)) {
        stored.setFileTime(now, QFileDevice::FileModificationTime);
        stored.setFileTime(now, QFileDevice::FileAccessTime);
    }
    return true;
}

// Removes the files; answers how many could not be removed.
int removePaths(const QStringList& paths) {
    int failed = 0;
    for (const QString& path : paths)
        if (!QFile::remove(path) && QFileInfo::exists(path)) ++failed;
    return failed;
}

// Removes the files of the folder (with `storedBeforeMs`, those last written
// before it); answers how many could not be removed.
int removeFiles(const QString& folder, std::optional<qint64> storedBeforeMs) {
    QStringList going;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!storedBeforeMs || file.lastModified().toMSecsSinceEpoch() < *storedBeforeMs) going.append(file.filePath());
    return removePaths(going);
}

constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Whether the network layer gave a reply's body up while inflating it (a
// body sent compressed): past its guard (far more than a picture may weigh,
// at a ratio no picture has) or broken. It reports that as an unknown
// content behind a successful status; an answer's own status of 400 and
// above is told apart by that status.
bool failedToInflate(const QNetworkReply* reply, int status) {
    return reply->error() == QNetworkReply::UnknownContentError && status >= 200 && status <= 299;
}

// Whether a picture's reply announces more than a picture may weigh.
bool announcesMoreThanAPicture(const QNetworkReply* reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && length.toLongLong() > NetworkImageCache::kMaxDownloadBytes;
}

}  // namespace

template <typename Job>
auto NetworkImageCache::queueDisk(Job job) {
    using Result = decltype(job());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> done = promise->future();
    diskQueue_->post([promise, job = std::move(job)]() mutable {
        promise->start();
        promise->addResult(job());
        promise->finish();
    });
    return done;
}

QCoro::Task<> NetworkImageCache::indexDisk() {
    const CallGuard guard(this);
    // Listed in turn with the writes and removals: the listing holds every
    // file written before it, and a write after it is noted by its writer.
    while (guard && indexed_ != Indexed::Yes) {
        if (indexed_ == Indexed::No) {
            indexed_ = Indexed::Running;
            ++indexRun_;
            indexing_ = queueDisk([folder = diskFolder_] { return listFolder(folder); });
        }
        const quint64 run = indexRun_;
        QFuture<QList<DiskFile>> indexing = indexing_;
        co_await qCoro(indexing).waitForFinished();
        if (!guard || indexed_ != Indexed::Running || run != indexRun_) continue;
        indexed_ = Indexed::Yes;
        indexing_ = {};
        for (const DiskFile& file : indexing.result()) noteDiskUse(file.name, file.bytes);
    }
}

void NetworkImageCache::noteDiskUse(const QString& name, qint64 bytes) {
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

void NetworkImageCache::forgetDiskUse(const QString& name) { dropIndexed(disk_, diskRecency_, diskBytes_, name); }

QCoro::Task<> NetworkImageCache::trimDisk() {
    // The most recent file stays, whatever the limits: it was just stored, or
    // is about to be.
    QStringList going;
    while (disk_.size() > 1 && (disk_.size() > maxDiskFiles_ || diskBytes_ > maxDiskBytes_)) {
        const QString name = diskRecency_.back();
        going.append(QDir(diskFolder_).filePath(name));
        forgetDiskUse(name);
    }
    if (going.isEmpty()) co_return;
    QFuture<int> removing = queueDisk([going] { return removePaths(going); });
    const CallGuard guard(this);
    co_await qCoro(removing).waitForFinished();
    if (guard && removing.result() > 0)
        Log::w(QStringLiteral("NetworkImageCache: a picture could not be let go from disk"));
}

QCoro::Task<> NetworkImageCache::trimDiskWhenIndexed() {
    const CallGuard guard(this);
    auto indexing = indexDisk();
    co_await indexing;
    if (!guard) co_return;
    auto trimming = trimDisk();
    co_await trimming;
}

void NetworkImageCache::setDiskLimits(qint64 bytes, int files) {
    maxDiskBytes_ = std::max<qint64>(1, bytes);
    maxDiskFiles_ = std::max(1, files);
    trimDiskWhenIndexed();
}

QCoro::Task<NetworkImageCache::DiskRead> NetworkImageCache::decodeOnce(
    QByteArray key, QSize bound, std::function<DiskRead(QSize)> open, std::function<std::unique_ptr<QIODevice>()> reopen,
    const void* view, bool asked) {
    const CallGuard guard(this);
    if (const auto under = decodings_.constFind(key); under != decodings_.constEnd()) {
        const std::shared_ptr<Decoding> decoding = *under;
        auto finishing = awaitSignal(decoding->signal.data(), &NetworkImageDownload::done);
        co_await finishing;
        co_return decoding->read.value_or(DiskRead{});
    }
    const auto decoding = std::make_shared<Decoding>();
    decoding->signal = new NetworkImageDownload;
    decoding->signal->setParent(this);
    decodings_.insert(key, decoding);
    // The source is opened and its header read on the file threads, which
    // no decode holds.
    QFuture<DiskRead> opening = QtConcurrent::run(filePool_, [open = std::move(open), bound] { return open(bound); });
    co_await qCoro(opening).waitForFinished();
    if (!guard) co_return DiskRead{};
    DiskRead read = opening.takeResult();
    if (read.found && !read.probe) read.refused = true;
    if (read.found && read.probe) {
        const Probe probed = *read.probe;
        auto turn = decodeTurn(view, probed.costly, asked);
        co_await turn;
        if (!guard) co_return DiskRead{};
        QFuture<std::optional<std::optional<QImage>>> running =
            QtConcurrent::run(pool_, [reopen = std::move(reopen), probed, decodes = decodes_] {
                const std::unique_ptr<QIODevice> device = reopen();
                if (!device) return std::optional<std::optional<QImage>>();
                ++*decodes;
                return std::optional<std::optional<QImage>>(decodeDevice(*device, probed));
            });
        co_await qCoro(running).waitForFinished();
        if (!guard) co_return DiskRead{};
        --decodesRunning_;
        if (probed.costly) --costlyRunning_;
        if (const auto held = decodesOf_.find(view); held != decodesOf_.end() && --*held <= 0) decodesOf_.erase(held);
        startDecodes();
        // Taken out of the future, which the pool thread and the awaiting
        // watcher let go of only later: only views and callers hold the
        // picture, so that a picture no view shows counts as such from now on.
        std::optional<std::optional<QImage>> decoded = running.takeResult();
        if (!decoded) {
            // Gone between its header and its decode.
            read.found = false;
            read.gone = true;
        } else {
            read.image = std::move(*decoded);
            read.refused = !read.image;
        }
    }
    decoding->read = std::move(read);
    if (decodings_.value(key) == decoding) decodings_.remove(key);
    const QPointer<NetworkImageDownload> signal = decoding->signal;
    Q_EMIT signal->done();
    if (signal) signal->deleteLater();
    co_return *decoding->read;
}

QCoro::Task<> NetworkImageCache::decodeTurn(const void* view, bool costly, bool asked) {
    const auto turn = std::make_shared<DecodeTurn>();
    turn->view = view;
    turn->costly = costly;
    turn->asked = asked;
    turn->signal = new NetworkImageDownload;
    turn->signal->setParent(this);
    decodeTurns_.push_back(turn);
    startDecodes();
    if (!turn->granted) {
        auto granting = awaitSignal(turn->signal.data(), &NetworkImageDownload::done);
        co_await granting;
    }
    if (turn->signal) turn->signal->deleteLater();
}

void NetworkImageCache::startDecodes() {
    while (decodesRunning_ < kDecodeThreads && !decodeTurns_.empty()) {
        // The person's first, then cheap ones before costly ones (at most
        // kCostlyDecodeThreads of those at once, the person's too, so that a
        // thread stays for the cheap ones); among those, the view with
        // the fewest decodes running, then the one served longest ago, then
        // the one asked first.
        auto next = decodeTurns_.end();
        std::tuple<int, int, int, quint64> best{};
        for (auto it = decodeTurns_.begin(); it != decodeTurns_.end(); ++it) {
            const DecodeTurn& turn = **it;
            if (turn.costly && costlyRunning_ >= kCostlyDecodeThreads) continue;
            const std::tuple<int, int, int, quint64> rank{turn.asked ? 0 : 1, turn.costly ? 1 : 0,
                                                         decodesOf_.value(turn.view), decodeServedAt_.value(turn.view)};
            if (next == decodeTurns_.end() || rank < best) {
                next = it;
                best = rank;
            }
        }
        if (next == decodeTurns_.end()) return;
        const std::shared_ptr<DecodeTurn> turn = *next;
        decodeTurns_.erase(next);
        ++decodesRunning_;
        if (turn->costly) ++costlyRunning_;
        ++decodesOf_[turn->view];
        decodeServedAt_[turn->view] = ++decodeStarts_;
        // What no view waits for or decodes any longer is forgotten.
        if (decodeServedAt_.size() > 4 * (decodesOf_.size() + qsizetype(decodeTurns_.size())) + 64) {
            QSet<const void*> live(decodesOf_.keyBegin(), decodesOf_.keyEnd());
            for (const std::shared_ptr<DecodeTurn>& waiting : decodeTurns_) live.insert(waiting->view);
            decodeServedAt_.removeIf([&live](const auto& entry) { return !live.contains(entry.key()); });
        }
        turn->granted = true;
        if (const QPointer<NetworkImageDownload> signal = turn->signal) Q_EMIT signal->done();
    }
}

namespace {
// Opens a picture held in memory.
std::unique_ptr<QIODevice> openBytes(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

std::unique_ptr<QIODevice> openPath(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    return file;
}
}  // namespace

QCoro::Task<NetworkImageCache::DiskRead> NetworkImageCache::decodeBytes(QByteArray key, QByteArray bytes, QSize bound,
                                                                        const void* view) {
    const CallGuard guard(this);
    // A read of the disk under way for the same picture answers for these
    // bytes when it found the file; else they are decoded.
    for (int tries = 0; tries < 2; ++tries) {
        auto decoding = decodeOnce(
            key, bound,
            [bytes](QSize bound) {
                DiskRead read;
                read.found = true;
                const std::unique_ptr<QIODevice> device = openBytes(bytes);
                read.probe = probe(*device, bound);
                return read;
            },
            [bytes] { return openBytes(bytes); }, view, false);
        DiskRead read = co_await decoding;
        if (!guard || read.found) co_return read;
    }
    co_return DiskRead{};
}

int NetworkImageCache::decodesStarted() const { return decodes_->load(); }

QCoro::Task<NetworkImageCache::DiskRead> NetworkImageCache::readDisk(QString url, QSize bound, const void* view) {
    const quint64 epoch = diskEpoch_;
    const QString path = diskPath(url);
    auto reading = decodeOnce(
        memoryKey(url, bound), bound,
        [path, now = Clock::instance().nowMs()](QSize bound) {
            DiskRead read;
            const QFileInfo info(path);
            read.gone = !info.isFile();
            if (read.gone || now - info.lastModified().toMSecsSinceEpoch() > kDiskMaxAgeMs || info.size() <= 0 ||
                info.size() > kMaxDownloadBytes)
                return read;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return read;
            read.found = true;
            read.bytes = info.size();
            read.probe = probe(file, bound);
            // Its last use, for the order in which the disk lets pictures go,
            // also after a restart.
            file.setFileTime(QDateTime::fromMSecsSinceEpoch(now), QFileDevice::FileAccessTime);
            return read;
        },
        [path] { return openPath(path); }, view, false);
    const CallGuard guard(this);
    DiskRead read = co_await reading;
    // The index follows what the read found, unless a clearing came between:
    // the file's use, or that it is gone (unless it is being written now).
    if (!guard || indexed_ != Indexed::Yes || epoch != diskEpoch_) co_return read;
    const QString name = QFileInfo(path).fileName();
    if (read.found && read.bytes > 0 && disk_.contains(name)) noteDiskUse(name, read.bytes);
    else if (read.gone && !writing_.contains(name)) forgetDiskUse(name);
    co_return read;
}

void NetworkImageCache::refuseForGood(const QString& url) {
    refused_.refuse(url, kMaxDownloadBytes);
    const QByteArray digest = textSha256(url);
    if (unstored_.contains(digest)) {
        unstoredBytes_ -= unstored_.take(digest).size();
        unstoredOrder_.removeAll(digest);
    }
    const QString path = diskPath(url);
    forgetDiskUse(QFileInfo(path).fileName());
    queueDisk([path] { return removePaths({path}); });
}

QCoro::Task<bool> NetworkImageCache::writeDisk(QString url, QByteArray bytes) {
    const CallGuard guard(this);
    auto indexing = indexDisk();
    co_await indexing;
    if (!guard) co_return false;
    // Room is made before the file is written (the removals go first in
    // turn), so that the folder stays within its bounds all along.
    const quint64 epoch = diskEpoch_;
    const QString path = diskPath(url);
    const QString name = QFileInfo(path).fileName();
    noteDiskUse(name, bytes.size());
    auto trimming = trimDisk();
    QFuture<bool> writing = queueDisk([folder = diskFolder_, path, bytes, now = Clock::instance().nowMs()] {
        return writeFile(folder, path, bytes, now);
    });
    writing_.insert(name);
    co_await trimming;
    co_await qCoro(writing).waitForFinished();
    if (!guard) co_return false;
    writing_.remove(name);
    if (writing.result()) co_return true;
    Log::w(QStringLiteral("NetworkImageCache: a picture could not be kept on disk"));
    // Unless a clearing meanwhile read the index anew.
    if (epoch == diskEpoch_) forgetDiskUse(name);
    co_return false;
}

QCoro::Task<bool> NetworkImageCache::clearDisk(std::optional<qint64> storedBeforeMs) {
    clearMemory();
    unstored_.clear();
    unstoredOrder_.clear();
    unstoredBytes_ = 0;
    // The index is read again, in turn after the removal.
    ++diskEpoch_;
    indexed_ = Indexed::No;
    indexing_ = {};
    disk_.clear();
    diskRecency_.clear();
    diskBytes_ = 0;
    QFuture<int> removing =
        queueDisk([folder = diskFolder_, storedBeforeMs] { return removeFiles(folder, storedBeforeMs); });
    const CallGuard guard(this);
    co_await qCoro(removing).waitForFinished();
    if (!guard) co_return false;
    const int failed = removing.result();
    if (failed > 0) Log::w(QStringLiteral("NetworkImageCache: %1 pictures could not be let go from disk").arg(failed));
    co_return failed == 0;
}

void NetworkImageCache::keepUnstored(const QString& url, const QByteArray& bytes) {
    if (bytes.size() > kUnstoredBudgetBytes) return;
    const QByteArray key = textSha256(url);
    if (unstored_.contains(key)) return;
    while (!unstoredOrder_.isEmpty() && unstoredBytes_ + bytes.size() > kUnstoredBudgetBytes)
        unstoredBytes_ -= unstored_.take(unstoredOrder_.takeFirst()).size();
    unstored_.insert(key, bytes);
    unstoredOrder_.append(key);
    unstoredBytes_ += bytes.size();
}

QCoro::Task<std::optional<QImage>> NetworkImageCache::load(QString url, QSize bound, const QObject* wanter,
                                                           const QObject* view) {
    if (!isAllowedUrl(url)) co_return std::nullopt;
    const QByteArray key = memoryKey(url, bound);
    if (const QImage* hit = recall(key)) co_return *hit;
    if (refused_.refuses(url, kMaxDownloadBytes)) co_return std::nullopt;

    const CallGuard guard(this);
    const bool named = wanter != nullptr;
    const QPointer<const QObject> want(wanter);
    const void* viewKey = view ? view : wanter;

    // From disk; else downloaded (once stored, read from disk again: a file
    // let go meanwhile is fetched once more).
    for (int tries = 0; tries < 3; ++tries) {
        auto reading = readDisk(url, bound, viewKey);
        DiskRead read = co_await reading;
        if (!guard) co_return std::nullopt;
        if (!read.found) {
            if ((named && !want) || refused_.refuses(url, kMaxDownloadBytes)) co_return std::nullopt;
            if (const auto kept = unstored_.constFind(textSha256(url)); kept != unstored_.constEnd()) {
                auto decoding = decodeBytes(key, *kept, bound, viewKey);
                read = co_await decoding;
                if (!guard) co_return std::nullopt;
            } else {
                // Joins the download of the URL, or queues one. This load wants
                // it until it ends or its wanter goes, whichever comes first.
                const std::shared_ptr<Fetch> fetch = fetchFor(url);
                ++fetch->wanted;
                ++fetch->views[viewKey];
                auto counted = std::make_shared<bool>(true);
                QMetaObject::Connection gone;
                if (named)
                    gone = connect(want.data(), &QObject::destroyed, this, [this, fetch, counted, viewKey] {
                        if (std::exchange(*counted, false)) unwant(fetch, viewKey);
                    });
                startQueued();
                if (!fetch->finished) {
                    auto finishing = awaitSignal(fetch->signal.data(), &NetworkImageDownload::done);
                    co_await finishing;
                }
                QObject::disconnect(gone);
                if (!guard) co_return std::nullopt;
                if (std::exchange(*counted, false)) {
                    --fetch->wanted;
                    dropView(*fetch, viewKey);
                }
                const std::shared_ptr<const Fetched> fetched = fetch->result;
                if (!fetched || (named && !want)) co_return std::nullopt;
                if (fetched->stored) continue;
                // Bytes the disk could not keep hold the download's place
                // until they are decoded.
                auto decoding = decodeBytes(key, fetched->bytes, bound, viewKey);
                read = co_await decoding;
                if (!guard) co_return std::nullopt;
            }
        }
        if (read.refused) {
            refuseForGood(url);
            co_return std::nullopt;
        }
        if (!read.image) co_return std::nullopt;
        remember(key, *read.image);
        co_return read.image;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QImage>> NetworkImageCache::loadFile(QString path, QSize bound, bool asked) {
    if (path.isEmpty()) co_return std::nullopt;
    const QByteArray key = memoryKey(QStringLiteral("file:") + path, bound);
    if (const QImage* hit = recall(key)) co_return *hit;
    const CallGuard guard(this);
    auto decoding = decodeOnce(
        key, bound,
        [path](QSize bound) {
            DiskRead read;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return read;
            read.found = true;
            read.probe = probe(file, bound);
            return read;
        },
        [path] { return openPath(path); }, nullptr, asked);
    const std::optional<QImage> image = (co_await decoding).image;
    if (!guard || !image) co_return std::nullopt;
    remember(key, *image);
    co_return image;
}

std::shared_ptr<NetworkImageCache::Fetch> NetworkImageCache::fetchFor(const QString& url) {
    QByteArray key = textSha256(url);
    if (const auto running = fetches_.constFind(key); running != fetches_.constEnd()) return *running;
    auto fetch = std::make_shared<Fetch>();
    fetch->url = url;
    fetch->key = key;
    fetch->signal = new NetworkImageDownload;
    fetch->signal->setParent(this);
    fetches_.insert(std::move(key), fetch);
    queue_.push_back(fetch);
    return fetch;
}

void NetworkImageCache::dropView(Fetch& fetch, const void* view) {
    const auto it = fetch.views.find(view);
    if (it != fetch.views.end() && --*it <= 0) fetch.views.erase(it);
}

void NetworkImageCache::unwant(const std::shared_ptr<Fetch>& fetch, const void* view) {
    dropView(*fetch, view);
    if (--fetch->wanted > 0 || fetch->finished) return;
    // Let go unless a load wants it again by then: a waiting one at the next
    // turn (a row built again in place of the one that went), a running one
    // after kLetGoAfter (a row scrolled back into view), so that what it
    // took in so far is not fetched again.
    const auto letGo = [this, weak = std::weak_ptr<Fetch>(fetch)] {
        const std::shared_ptr<Fetch> fetch = weak.lock();
        if (!fetch || fetch->wanted > 0 || fetch->finished) return;
        if (fetch->started) {
            fetch->abandoned = true;
            if (fetch->reply) fetch->reply->abort();
            return;
        }
        queue_.erase(std::remove(queue_.begin(), queue_.end(), fetch), queue_.end());
        finish(fetch, nullptr);
    };
    if (fetch->started) Clock::instance().singleShot(kLetGoAfter, this, letGo);
    else QMetaObject::invokeMethod(this, letGo, Qt::QueuedConnection);
}

int NetworkImageCache::placesOf(const void* view) const {
    return int(std::count_if(receiving_.cbegin(), receiving_.cend(),
                             [view](const std::shared_ptr<Fetch>& fetch) { return fetch->views.contains(view); }));
}

std::pair<int, quint64> NetworkImageCache::standing(const Fetch& fetch) const {
    std::pair<int, quint64> fewest{std::numeric_limits<int>::max(), std::numeric_limits<quint64>::max()};
    for (auto it = fetch.views.cbegin(); it != fetch.views.cend(); ++it)
        fewest = std::min(fewest, std::pair<int, quint64>{placesOf(it.key()), servedAt_.value(it.key())});
    return fewest;
}

std::optional<qint64> NetworkImageCache::placeFreeAt(const Fetch& held, const Fetch& waiting, int waitingHolds) const {
    // Not for a view of its own, nor for one that holds more.
    for (auto it = waiting.views.cbegin(); it != waiting.views.cend(); ++it)
        if (held.views.contains(it.key())) return std::nullopt;
    const int holds = standing(held).first;
    if (holds < waitingHolds) return std::nullopt;
    if (holds > kFairPlaces && waitingHolds < kFairPlaces) return held.placedAtMs;
    return held.placedAtMs + qint64(kYieldAfter.count());
}

void NetworkImageCache::startQueued() {
    // What nothing wants any longer goes first (out of the queue before
    // its loads hear of it).
    std::vector<std::shared_ptr<Fetch>> unwanted;
    std::erase_if(queue_, [&unwanted](const std::shared_ptr<Fetch>& fetch) {
        if (fetch->wanted > 0) return false;
        unwanted.push_back(fetch);
        return true;
    });
    for (const std::shared_ptr<Fetch>& fetch : unwanted) finish(fetch, nullptr);
    // The starts of views that want nothing any longer are forgotten.
    if (servedAt_.size() > 4 * fetches_.size() + 64) {
        QSet<const void*> live;
        for (const std::shared_ptr<Fetch>& fetch : std::as_const(fetches_))
            for (auto it = fetch->views.cbegin(); it != fetch->views.cend(); ++it) live.insert(it.key());
        servedAt_.removeIf([&live](const auto& entry) { return !live.contains(entry.key()); });
    }
    while (!queue_.empty()) {
        // The download of the view that holds the fewest, then of the one
        // whose last download started longest ago, the first in the queue
        // among equals.
        auto next = queue_.begin();
        std::pair<int, quint64> best = standing(**next);
        for (auto it = std::next(next); it != queue_.end(); ++it) {
            const std::pair<int, quint64> rank = standing(**it);
            if (rank < best) {
                next = it;
                best = rank;
            }
        }
        if (running_ < kMaxRunningDownloads) {
            const std::shared_ptr<Fetch> fetch = *next;
            queue_.erase(next);
            download(fetch);
            continue;
        }
        const std::shared_ptr<Fetch> waiting = *next;
        if (!makeRoomFor(*waiting) || running_ >= kMaxRunningDownloads) return;
    }
}

// A download that held its place kYieldAfter while another view waits (at
// once, one of a view that holds more than kFairPlaces for a view that holds
// fewer) gives its place up and goes on beside the places. When kMaxYieldedDownloads
// go on so already, the slowest of them that takes in less than
// kSlowBytesPerSecond is set back into the queue: its place beside the
// places comes free once it stopped.
bool NetworkImageCache::makeRoomFor(const Fetch& waiting) {
    const qint64 now = Clock::instance().nowMs();
    const int waitingHolds = standing(waiting).first;
    std::shared_ptr<Fetch> giving;
    std::pair<int, qint64> givingRank{};
    qint64 nextLook = std::numeric_limits<qint64>::max();
    for (const std::shared_ptr<Fetch>& held : receiving_) {
        // A download nothing wants keeps its grace.
        if (!held->slot || held->yielded || held->wanted <= 0 || held->setBack || held->abandoned || !held->reply)
            continue;
        const std::optional<qint64> freeAt = placeFreeAt(*held, waiting, waitingHolds);
        if (!freeAt) continue;
        if (*freeAt > now) {
            nextLook = std::min(nextLook, *freeAt);
            continue;
        }
        // The one of the view holding most, the longest in its place first.
        const std::pair<int, qint64> rank{-standing(*held).first, held->placedAtMs};
        if (!giving || rank < givingRank) {
            giving = held;
            givingRank = rank;
        }
    }
    if (!giving) {
        if (nextLook != std::numeric_limits<qint64>::max() && (!yieldLook_.isActive() || nextLook < yieldLookAtMs_)) {
            yieldLook_.cancel();
            yieldLookAtMs_ = nextLook;
            yieldLook_ = Clock::instance().singleShot(std::chrono::milliseconds(std::max<qint64>(1, nextLook - now)),
                                                      this, [this] { startQueuedCall_.request(); });
        }
        return false;
    }
    if (yielded_ < kMaxYieldedDownloads) {
        giving->yielded = true;
        giving->slot = std::make_shared<Slot>(this, true);
        return true;
    }
    std::shared_ptr<Fetch> slowest;
    qint64 slowestRate = kSlowBytesPerSecond;
    for (const std::shared_ptr<Fetch>& beside : receiving_) {
        if (!beside->yielded || beside->wanted <= 0 || beside->setBack || beside->abandoned || !beside->reply) continue;
        const qint64 running = now - beside->startedAtMs;
        if (running < kYieldAfter.count() || standing(*beside).first <= waitingHolds) continue;
        const qint64 rate = beside->received() * 1000 / std::max<qint64>(1, running);
        if (rate < slowestRate) {
            slowest = beside;
            slowestRate = rate;
        }
    }
    if (!slowest) {
        // Rates change: looked at again a while later.
        if (!yieldLook_.isActive()) {
            yieldLookAtMs_ = now + kYieldAfter.count();
            yieldLook_ = Clock::instance().singleShot(kYieldAfter, this, [this] { startQueuedCall_.request(); });
        }
        return false;
    }
    slowest->setBack = true;
    slowest->reply->abort();
    return false;
}

void NetworkImageCache::slotFreed(bool beside) {
    --(beside ? yielded_ : running_);
    // Not from inside the code that let the place go (a load's end).
    startQueuedCall_.request();
}

void NetworkImageCache::finish(const std::shared_ptr<Fetch>& fetch, std::shared_ptr<const Fetched> result) {
    fetch->finished = true;
    fetch->result = std::move(result);
    if (fetches_.value(fetch->key) == fetch) fetches_.remove(fetch->key);
    if (const QPointer<NetworkImageDownload> signal = fetch->signal) {
        Q_EMIT signal->done();
        if (signal) signal->deleteLater();
    }
}

QCoro::Task<> NetworkImageCache::download(std::shared_ptr<Fetch> fetch) {
    const CallGuard guard(this);
    fetch->started = true;
    fetch->slot = std::make_shared<Slot>(this);
    fetch->startedAtMs = fetch->placedAtMs = Clock::instance().nowMs();
    ++starts_;
    for (auto it = fetch->views.cbegin(); it != fetch->views.cend(); ++it) servedAt_.insert(it.key(), starts_);
    receiving_.push_back(fetch);
    const QString url = fetch->url;

    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         int(kIdleConnectionTime.count()));
    // A body sent compressed is inflated by the network layer, whose guard
    // gives it up once it inflated past the picture bound at a ratio no
    // picture has; the body's own bound below holds any other.
    request.setDecompressedSafetyCheckThreshold(kMaxDownloadBytes);
    QNetworkReply* reply = network_->get(request);
    fetch->reply = reply;
    // Fetched without the person asking: given up on a stall, and after a
    // bounded time however steadily it trickles in.
    ReplyTimeout* timeout = ReplyTimeout::watch(reply, kStallTimeout);
    timeout->limitTotal(kMaxPictureFetchTime);
    // Too large a picture is given up as soon as it says so or grows beyond.
    // The body is taken as it comes, so that the reply holds little (its
    // network side waits while its buffer is full, whatever the sender
    // pushes); progress alone is not enough, as a fast sender's stream may
    // not let it be reported. The body's room is set aside at once, so that
    // it never grows by copying: the system gives it memory only as bytes
    // arrive.
    reply->setReadBufferSize(kReadBufferBytes);
    auto body = std::make_shared<Body>();
    body->bytes.reserve(kMaxDownloadBytes);
    fetch->body = body;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [reply, body]() {
        if (announcesMoreThanAPicture(reply)) body->refuse(reply);
    });
    QObject::connect(reply, &QIODevice::readyRead, this, [reply, body]() {
        if (body->tooLarge) return;
        if (announcesMoreThanAPicture(reply)) return body->refuse(reply);
        const QByteArray chunk = reply->readAll();
        if (chunk.size() > kMaxDownloadBytes - body->bytes.size()) return body->refuse(reply);
        body->bytes.append(chunk);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this, url](qint64 received, qint64 total) {
        if (received <= kMaxDownloadBytes && total <= kMaxDownloadBytes) Q_EMIT downloadProgress(url, received, total);
    });
    const QPointer<QNetworkReply> liveReply(reply);
    co_await reply;
    if (!guard) co_return;
    std::erase(receiving_, fetch);
    // Its place, or its room beside the places, goes once the bytes are on
    // disk.
    std::shared_ptr<Slot> slot = std::move(fetch->slot);
    fetch->yielded = false;

    if (fetch->setBack) {
        // Stopped for a view that waited: back to the queue's head, to
        // start again from the beginning once a place comes its way.
        if (liveReply) reply->deleteLater();
        letGoOnPool(filePool_, std::move(body->bytes));
        fetch->reply = nullptr;
        fetch->started = false;
        fetch->setBack = false;
        queue_.push_front(fetch);
        startQueuedCall_.request();
        co_return;
    }

    std::optional<QByteArray> bytes;
    if (liveReply) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
            const QByteArray rest = reply->readAll();
            if (rest.size() <= kMaxDownloadBytes - body->bytes.size()) body->bytes.append(rest);
            else body->bytes.clear();
            if (!body->bytes.isEmpty()) {
                body->bytes.squeeze();
                bytes = std::move(body->bytes);
            }
        }
        // What the address sent is what it will send again: it is not asked
        // again (a body beyond the bound as sent or as inflated, or too slow).
        // A download let go because nothing wants it any longer is no
        // refusal.
        if (!fetch->abandoned && (body->tooLarge || failedToInflate(reply, status) || timeout->overran()))
            refused_.refuse(url, kMaxDownloadBytes);
        reply->deleteLater();
    }
    letGoOnPool(filePool_, std::move(body->bytes));
    body.reset();
    fetch->reply = nullptr;
    if (!bytes) co_return finish(fetch, nullptr);
    auto writing = writeDisk(url, *bytes);
    const bool stored = co_await writing;
    if (!guard) co_return;
    if (stored) {
        letGoOnPool(filePool_, std::move(*bytes));
        co_return finish(fetch, std::make_shared<const Fetched>(Fetched{true, {}, nullptr, filePool_}));
    }
    keepUnstored(url, *bytes);
    finish(fetch, std::make_shared<const Fetched>(Fetched{false, *bytes, slot, filePool_}));
}

}  // namespace velora
