#pragma once

#include "platform/async/coalesced_call.h"
#include "shared/media/media_limits.h"
#include "shared/media/refused_downloads.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class QImageReader;
class QThreadPool;
class QNetworkAccessManager;

namespace velora {

// One download, queued or running; every load of the same URL waits for it.
class NetworkImageDownload : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// The picture cache behind every network image view: decoded pictures in
// memory, the downloaded bytes on disk (below the
// cache folder, named by a digest of the URL, refreshed after a week).
// What it keeps on disk is what the client fetched on its own (avatars,
// covers, pictures in bubbles and rich texts): bounded in total by
// kDiskMaxBytes and kDiskMaxFiles, the least recently used going first when
// a new picture is stored. A view holds its decoded picture, never the file,
// so a file let go is fetched again only when it is asked for again.
// Only http and https URLs of at most kMaxAddressLength are loaded (and
// whatever is kept of an address, in memory or on disk, is kept by its
// digest); a download is given up beyond
// kMaxDownloadBytes (as sent, or as inflated from a compressed body), after
// a minute without progress or when it has not arrived within
// kMaxPictureFetchTime; a picture larger
// than kMaxSourcePixels is refused and none is decoded larger than needed
// to cover the asked size (and never beyond kMaxDecodedSide). An address
// given up for its bound or its time, or whose compressed body could not be
// inflated, is not asked again while the cache lives (RefusedDownloads): it
// answers nothing at once.
//
// At most kMaxRunningDownloads downloads run at once, whatever their hosts;
// the others wait. A load may name the view it is for (a bubble, a row, a
// widget): a place that comes free goes first to the waiting download of a
// view that holds the fewest places (none first), in turn among equals; and
// while a view holding fewer than kFairPlaces waits, a view holding more
// than kFairPlaces sets its newest running download back into the queue, so
// that no view's pictures (many slow hosts in one message) hold the others
// back. A download holds its place, and its bytes, until
// they are on disk and decoded for the loads that waited for them, so that
// what downloads hold in memory stays within kMaxRunningDownloads ×
// kMaxDownloadBytes. A load may name what wants it (a view): once every
// load of a download has lost what wanted it, the download is let go: a
// waiting one at once, a running one kLetGoAfter later unless a view wants
// it again by then.
//
// The files are read, written and let go on the cache's own few threads,
// where the pictures are decoded (never on Qt's global pool, which painting
// waits on), the writes and removals in the order they were asked for; the
// index of the folder (read from it on those threads at its first use) is
// kept on the cache's own thread. Loads of one source at one bound share one
// read and decode: a message naming one large picture many times decodes it
// once.
//
// Memory holds the decoded pictures that views still show, and beside them
// the most recently used of the others within kOffscreenBudgetBytes; a picture
// that fell out is read again from disk and decoded when a view asks for it.
// The memory limits bound the whole (views' pictures included). The bytes of
// a picture that could not be kept on disk (a full disk) stay in memory
// instead, the most recent within kUnstoredBudgetBytes, so that a view shown
// again does not fetch it again.
class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxDownloadBytes = kMaxPictureBytes;
    // The longest picture address taken (UTF-16 units): as long as the
    // request line common HTTP servers accept (8 KiB), so that no address a
    // host can serve is refused, while a peer's address padded to a
    // message's size (a fragment never sent to its host) is refused before
    // anything keeps it, and shows as failed.
    static constexpr qsizetype kMaxAddressLength = 8 * 1024;
    static constexpr int kMaxRunningDownloads = 4;
    // The places a view keeps while another view waits for one.
    static constexpr int kFairPlaces = 2;
    // Downloads that gave their place to a view waiting and go on beside
    // the places; with them, the most connections the cache holds open.
    static constexpr int kMaxYieldedDownloads = 4;
    static constexpr int kMaxConnections = kMaxRunningDownloads + kMaxYieldedDownloads;
    // The threads that read and decode pictures.
    static constexpr int kDecodeThreads = 2;
    // How long a running download that nothing wants any longer goes on, in
    // case a view wants it again.
    static constexpr std::chrono::milliseconds kLetGoAfter{2000};
    // How long a connection stays open after its last picture: the next of
    // a chat's pictures on the same host comes at once and reuses it, and a
    // flood of pictures on hosts of their own holds few descriptors.
    static constexpr std::chrono::seconds kIdleConnectionTime{5};
    static constexpr qint64 kMaxSourcePixels = 40'000'000;
    static constexpr int kMaxDecodedSide = 2048;
    static constexpr int kMemoryBudgetKb = 64 * 1024;
    static constexpr int kMemoryMaxImages = 1000;
    static constexpr qint64 kOffscreenBudgetBytes = 2LL * 1024 * 1024;
    static constexpr qint64 kUnstoredBudgetBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kDiskMaxAgeMs = 7LL * 24 * 3600 * 1000;
    static constexpr std::chrono::milliseconds kStallTimeout{60'000};
    // A picture weighs up to kMaxDownloadBytes, a chat's covers and pictures
    // typically 50-300 KB: the bytes hold a few thousand of those (and never
    // fewer than twenty of the largest), the count bounds the folder and the
    // index of it however small the pictures (avatars).
    static constexpr qint64 kDiskMaxBytes = 200LL * 1024 * 1024;
    static constexpr int kDiskMaxFiles = 2000;

    explicit NetworkImageCache(QString diskFolder, QObject* parent = nullptr);
    ~NetworkImageCache() override;

    // The cache of this process (its disk folder below the cache location).
    static NetworkImageCache& instance();

    // An http or https address of at most kMaxAddressLength.
    static bool isAllowedUrl(const QString& url);

    // The picture decoded for `bound` (device pixels; empty: natural size)
    // when memory holds it, else a null image.
    QImage memoryImage(const QString& url, const QSize& bound) const;
    // From memory, disk or the network; nothing for a refused URL or any
    // failure. Loads of the same URL share one download. The load is wanted
    // while `wanter` lives (without one: until it ends); one whose wanter is
    // gone answers nothing. `view` is what the load is for, for sharing the
    // places fairly (the same object for all the loads of one view; without
    // one, the wanter itself).
    QCoro::Task<std::optional<QImage>> load(QString url, QSize bound, const QObject* wanter = nullptr,
                                            const QObject* view = nullptr);
    // A picture file of this machine, decoded off the UI thread for `bound`
    // under the same limits and memory budget; nothing when it cannot be read.
    QCoro::Task<std::optional<QImage>> loadFile(QString path, QSize bound);

    // Where the bytes of `url` are kept on disk.
    QString diskPath(const QString& url) const;
    QString diskFolder() const { return diskFolder_; }
    void clearMemory();
    // The pictures this cache decoded so far (from downloaded bytes, from
    // disk, from files of this machine).
    int decodesStarted() const;
    // Bounds the decoded pictures held in memory (defaults: kMemoryBudgetKb
    // and kMemoryMaxImages); the least recently used go first.
    void setMemoryLimits(qint64 bytes, int images);
    // Decoded bytes held in memory, and how many of them no view shows.
    qint64 memoryBytes() const { return heldBytes_; }
    qint64 offscreenBytes() const;
    // Bounds the pictures kept on disk (defaults: kDiskMaxBytes and
    // kDiskMaxFiles); the least recently used go first, once the folder is
    // indexed.
    void setDiskLimits(qint64 bytes, int files);
    // Bytes and files kept on disk, as the index holds them (nothing before
    // the folder was indexed at its first use).
    qint64 diskBytes() const { return diskBytes_; }
    int diskFiles() const { return int(disk_.size()); }

    // Lets go of every picture kept on disk and of what stands in for them
    // in memory (the decoded pictures, the bytes the disk could not keep),
    // so that each is fetched again when it is shown again; with
    // `storedBeforeMs`, only the files stored before that time. Writes asked
    // for before land first and are let go too. True when every file that
    // was to go went.
    QCoro::Task<bool> clearDisk(std::optional<qint64> storedBeforeMs = std::nullopt);

    // The decoding rule on its own: the bytes' picture scaled to cover
    // `bound`, never enlarged and never beyond kMaxDecodedSide; nothing for
    // bytes that are no picture or one beyond kMaxSourcePixels.
    static std::optional<QImage> decode(const QByteArray& bytes, QSize bound);
    static std::optional<QImage> decodeFile(const QString& path, QSize bound);

Q_SIGNALS:
    // Bytes of a running download of `url` (total -1 when not reported).
    void downloadProgress(const QString& url, qint64 received, qint64 total);

private:
    struct Fetch;
    struct Fetched;
    struct Decoding;
    class Slot;
    struct DiskRead;
    struct Body;
    class DiskQueue;
    struct DiskFile {
        QString name;
        qint64 bytes = 0;
    };

    static std::optional<QImage> decodeReader(QImageReader& reader, QSize bound);
    // The files of the folder (not those being written, whose names hold a
    // "."), the least recently used first.
    static QList<DiskFile> listFolder(const QString& folder);
    // The outcome of `job` (a read or decode on the cache's threads) for
    // the decoded picture of `key`, or of the one under way for it.
    QCoro::Task<DiskRead> decodeOnce(QByteArray key, std::function<DiskRead()> job);
    QCoro::Task<std::optional<QImage>> decodeBytes(QByteArray key, QByteArray bytes, QSize bound);
    QCoro::Task<DiskRead> readDisk(QString url, QSize bound);
    QCoro::Task<bool> writeDisk(QString url, QByteArray bytes);
    std::shared_ptr<Fetch> fetchFor(const QString& url);
    void unwant(const std::shared_ptr<Fetch>& fetch, const void* view);
    static void dropView(Fetch& fetch, const void* view);
    // Starts waiting downloads while places are free, the fewest held
    // first, then sets back a download of a view that holds too many.
    void startQueued();
    // The places the running downloads that `view` wants hold.
    int placesOf(const void* view) const;
    // The fewest places any view that wants `fetch` holds.
    int fewestPlaces(const Fetch& fetch) const;
    void setBackOne();
    void slotFreed();
    QCoro::Task<> download(std::shared_ptr<Fetch> fetch);
    void finish(const std::shared_ptr<Fetch>& fetch, std::shared_ptr<const Fetched> result);
    // Runs `job` on the pool after every disk job asked for before it.
    template <typename Job>
    auto queueDisk(Job job);
    QCoro::Task<> indexDisk();
    void noteDiskUse(const QString& name, qint64 bytes);
    void forgetDiskUse(const QString& name);
    QCoro::Task<> trimDisk();
    QCoro::Task<> trimDiskWhenIndexed();
    void keepUnstored(const QString& url, const QByteArray& bytes);
    // A decoded picture's key: the digest of its source (a URL, or "file:"
    // and a path) and the size it was decoded for.
    static QByteArray memoryKey(const QString& source, const QSize& bound);
    const QImage* recall(const QByteArray& key) const;
    void remember(const QByteArray& key, const QImage& image);
    void forget(const QByteArray& key);
    void trim();

    struct MemoryEntry {
        QImage image;
        qint64 bytes = 0;
        std::list<QByteArray>::iterator recency;
    };

    QString diskFolder_;
    QNetworkAccessManager* network_;
    // Most recently used first.
    mutable std::list<QByteArray> recency_;
    QHash<QByteArray, MemoryEntry> memory_;
    qint64 heldBytes_ = 0;
    qint64 maxBytes_ = qint64(kMemoryBudgetKb) * 1024;
    int maxImages_ = kMemoryMaxImages;
    // The files kept on disk by name, most recently used first; read from the
    // folder at the first use.
    struct DiskEntry {
        qint64 bytes = 0;
        std::list<QString>::iterator recency;
    };
    enum class Indexed { No, Running, Yes };
    Indexed indexed_ = Indexed::No;
    QFuture<QList<DiskFile>> indexing_;
    quint64 indexRun_ = 0;
    std::list<QString> diskRecency_;
    QHash<QString, DiskEntry> disk_;
    qint64 diskBytes_ = 0;
    qint64 maxDiskBytes_ = kDiskMaxBytes;
    int maxDiskFiles_ = kDiskMaxFiles;
    // The disk jobs in the order asked for: each runs after the one before.
    std::unique_ptr<DiskQueue> diskQueue_;
    // Counts the clearings: what was asked of the disk before one is not
    // noted in the index after it.
    quint64 diskEpoch_ = 0;
    // The files being written (noted in the index already).
    QSet<QString> writing_;
    // Downloads by their URL's digest, queued or running; the queue in turn.
    QHash<QByteArray, std::shared_ptr<Fetch>> fetches_;
    std::deque<std::shared_ptr<Fetch>> queue_;
    // The downloads receiving now, oldest first.
    std::vector<std::shared_ptr<Fetch>> receiving_;
    int running_ = 0;
    // The decodes under way, by their picture's memory key.
    QHash<QByteArray, std::shared_ptr<Decoding>> decodings_;
    std::shared_ptr<std::atomic<int>> decodes_ = std::make_shared<std::atomic<int>>(0);
    QThreadPool* pool_;
    CoalescedCall startQueuedCall_{this, [this] { startQueued(); }};
    RefusedDownloads refused_;
    // Downloaded bytes that could not be kept on disk, by their URL's
    // digest, oldest first.
    QHash<QByteArray, QByteArray> unstored_;
    QList<QByteArray> unstoredOrder_;
    qint64 unstoredBytes_ = 0;
};

}  // namespace velora
