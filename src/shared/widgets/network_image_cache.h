#pragma once

#include "platform/async/coalesced_call.h"
#include "platform/clock/clock.h"
#include "shared/media/media_limits.h"
#include "shared/media/raster_picture.h"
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

class QIODevice;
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
// Downloads take one of kMaxRunningDownloads places, whatever their hosts;
// the others wait. A load may name the view it is for (a bubble, a row, a
// widget): a place that comes free goes first to the waiting download of the
// view that has the fewest downloads running (none first), and among those
// to the view whose last download started longest ago (never first). While
// another view waits, a download that has held its place kYieldAfter (at
// once, when its views hold more than kFairPlaces and the one waiting fewer)
// gives its place up and goes on beside the places, among at most
// kMaxYieldedDownloads: no download is thrown away to share the places, and
// the cache never holds more than kMaxConnections connections open. Only when
// that set is full too is the slowest of it that takes in less than
// kSlowBytesPerSecond set back into the queue (to start again later), so
// that however many views of slow hosts there are, a view that waits gets a
// place within seconds, and a download that makes headway is never set back.
// A download holds its bytes until they are on disk (then the loads that
// waited for it read them from there), or, when the disk could not keep
// them, its place too until they are decoded: what downloads hold in memory
// stays within kMaxConnections × kMaxDownloadBytes. A load may name what
// wants it (a view): once every load of a download has lost what wanted it,
// the download is let go: a waiting one at once, a running one kLetGoAfter
// later unless a view wants it again by then; until then no sharing takes it.
//
// Only the picture kinds a chat shows are decoded (PNG, JPEG and GIF, told by
// their bytes' own signature), and only once their header told what the
// decode costs: a picture beyond kMaxSourcePixels, or whose decode would need
// more than kMaxDecodeBytes, is refused without decoding. A picture refused,
// or whose bytes do not decode, is remembered as refused for its address (it
// is not fetched or decoded again while the cache lives) and its file goes.
//
// The files are read, written and let go on the cache's own file threads, in
// the order asked for for writes and removals; the pictures are decoded on
// kDecodeThreads threads of its own (never on Qt's global pool, which painting
// waits on), where at most kCostlyDecodeThreads run a costly decode (a large
// source), so a cheap one (a face, a small picture) never waits behind a
// costly one; each kind is shared among the views as the places are, and a
// decode the person asked for (a preview) goes first. The index of the folder
// (read from it on the file threads at its first use) is kept on the cache's
// own thread. Loads of one source at one bound share one read and decode: a
// message naming one large picture many times decodes it once.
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
    // How long a download holds its place while another view waits for one.
    static constexpr std::chrono::milliseconds kYieldAfter{2000};
    // Below this, a download that gave its place up may be set back for a
    // view waiting (a host that trickles); a slow link's picture that makes
    // headway is not.
    static constexpr qint64 kSlowBytesPerSecond = 4 * 1024;
    // The threads that decode pictures, and how many of them may run a
    // costly decode at once: two large pictures decode side by side (a
    // chat's covers as they come), and one thread is always left for the
    // cheap ones.
    static constexpr int kDecodeThreads = 3;
    static constexpr int kCostlyDecodeThreads = 2;
    // The threads that read, write and let go of the files.
    static constexpr int kFileThreads = 2;
    // How long a running download that nothing wants any longer goes on, in
    // case a view wants it again.
    static constexpr std::chrono::milliseconds kLetGoAfter{2000};
    // How long a connection stays open after its last picture: the next of
    // a chat's pictures on the same host comes at once and reuses it, and a
    // flood of pictures on hosts of their own holds few descriptors.
    static constexpr std::chrono::seconds kIdleConnectionTime{5};
    static constexpr qint64 kMaxSourcePixels = kMaxRasterPixels;
    // The most memory one decode may need (that of the largest source taken
    // decoded whole): a 40-megapixel progressive JPEG in CMYK is refused.
    static constexpr qint64 kMaxDecodeBytes = ::velora::kMaxDecodeBytes;
    // A decode is costly beyond either: it holds a decode thread a while.
    static constexpr qint64 kCheapDecodeBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kCheapSourcePixels = 4'000'000;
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
    // One the person asked for (`asked`: a preview opened) is decoded first.
    QCoro::Task<std::optional<QImage>> loadFile(QString path, QSize bound, bool asked = false);

    // Where the bytes of `url` are kept on disk.
    QString diskPath(const QString& url) const;
    QString diskFolder() const { return diskFolder_; }
    void clearMemory();
    // The pictures this cache decoded so far (from downloaded bytes, from
    // disk, from files of this machine); a picture refused from its header
    // is not decoded.
    int decodesStarted() const;
    // Decodes running now, and how many of them are costly.
    int decodesRunning() const { return decodesRunning_; }
    int costlyDecodesRunning() const { return costlyRunning_; }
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
    // bytes that are no PNG, JPEG or GIF, one beyond kMaxSourcePixels or
    // one whose decode would need more than kMaxDecodeBytes.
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
    struct Probe;
    struct DecodeTurn;
    struct Body;
    class DiskQueue;
    struct DiskFile {
        QString name;
        qint64 bytes = 0;
    };

    // What a decode of the picture its device holds for `bound` takes: its
    // size, the size to decode to, whether it is costly; nothing for a
    // picture the cache does not decode.
    static std::optional<Probe> probe(QIODevice& device, QSize bound);
    static std::optional<QImage> decodeDevice(QIODevice& device, const Probe& probe);
    // The files of the folder (not those being written, whose names hold a
    // "."), the least recently used first.
    static QList<DiskFile> listFolder(const QString& folder);
    // The decoded picture of `key`, or the one under way for it: `open`
    // (on the file threads) opens its source and looks at its header, then
    // it is decoded in its turn for `view`.
    QCoro::Task<DiskRead> decodeOnce(QByteArray key, QSize bound, std::function<DiskRead(QSize)> open,
                                     std::function<std::unique_ptr<QIODevice>()> reopen, const void* view,
                                     bool asked);
    QCoro::Task<DiskRead> decodeBytes(QByteArray key, QByteArray bytes, QSize bound, const void* view);
    QCoro::Task<DiskRead> readDisk(QString url, QSize bound, const void* view);
    // Waits for a decode thread, in turn among the views.
    QCoro::Task<> decodeTurn(const void* view, bool costly, bool asked);
    void startDecodes();
    // The address is not fetched or decoded again; its file goes.
    void refuseForGood(const QString& url);
    QCoro::Task<bool> writeDisk(QString url, QByteArray bytes);
    std::shared_ptr<Fetch> fetchFor(const QString& url);
    void unwant(const std::shared_ptr<Fetch>& fetch, const void* view);
    static void dropView(Fetch& fetch, const void* view);
    // Starts waiting downloads while places are free, the view holding
    // fewest first; then lets a download give its place up, or sets back a
    // slow one, for a view waiting.
    void startQueued();
    // The running downloads (in a place or yielded) that `view` wants.
    int placesOf(const void* view) const;
    // Of the views that want `fetch`: the fewest downloads one holds, and
    // when the last download of such a view started (0: never).
    std::pair<int, quint64> standing(const Fetch& fetch) const;
    // From when the running `held` gives its place up for `waiting` (whose
    // views hold `waitingHolds`); never: nothing.
    std::optional<qint64> placeFreeAt(const Fetch& held, const Fetch& waiting, int waitingHolds) const;
    // Lets a download give its place up for `waiting`, or sets one back;
    // false when none may (and a later look is asked for, when one will).
    bool makeRoomFor(const Fetch& waiting);
    void slotFreed(bool beside);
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
    // The downloads receiving now (in a place or yielded), oldest first.
    std::vector<std::shared_ptr<Fetch>> receiving_;
    int running_ = 0;
    int yielded_ = 0;
    // When each view's last download started, counted in starts.
    QHash<const void*, quint64> servedAt_;
    quint64 starts_ = 0;
    // A look at the places once a download held its place long enough.
    ClockTimer yieldLook_;
    qint64 yieldLookAtMs_ = 0;
    // The decodes under way, by their picture's memory key.
    QHash<QByteArray, std::shared_ptr<Decoding>> decodings_;
    std::shared_ptr<std::atomic<int>> decodes_ = std::make_shared<std::atomic<int>>(0);
    // Decodes waiting for a thread, in the order asked; and those running.
    std::list<std::shared_ptr<DecodeTurn>> decodeTurns_;
    quint64 decodeStarts_ = 0;
    QHash<const void*, quint64> decodeServedAt_;
    QHash<const void*, int> decodesOf_;
    int decodesRunning_ = 0;
    int costlyRunning_ = 0;
    QThreadPool* pool_;
    QThreadPool* filePool_;
    CoalescedCall startQueuedCall_{this, [this] { startQueued(); }};
    RefusedDownloads refused_;
    // Downloaded bytes that could not be kept on disk, by their URL's
    // digest, oldest first.
    QHash<QByteArray, QByteArray> unstored_;
    QList<QByteArray> unstoredOrder_;
    qint64 unstoredBytes_ = 0;
};

}  // namespace velora
