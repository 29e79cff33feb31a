/*
 * Keeps the media of messages on disk below one root and fetches what is missing. A download call
 * runs through fetchWithCache, which answers from disk when it can and otherwise works out the
 * size bound; downloadShared then joins a running download of the same file or starts
 * performDownload. Running tasks, progress, listeners and refusals sit in one State without a
 * lock, so the calls belong on one thread; only the sweep for stale files goes to the work pool,
 * with copies. The clearing functions remove folders and lift the holds that a full disk left
 * behind.
 */
#include "shared/media/media_storage_service.h"

#include "core/storage/owner_files.h"
#include "platform/async/work_pool.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "shared/media/file_download_util_stream.h"
#include "shared/media/file_url_util.h"
#include "shared/media/media_limits.h"
#include "shared/media/refused_downloads.h"
#include "shared/media/upload_limit_config.h"
#include "shared/utils/temp_dir.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <coroutine>
#include <limits>
#include <memory>
#include <vector>

namespace velora {

namespace {

// timestampToDate writes folder names in this format and clearOldCache parses them back with it.
// Folders named in another format would be skipped there as invalid and stay on disk.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Where one kind of media is stored and how its download is bounded. Directory and extension enter
// both the path on disk and the task key, so a lookup must use the same pair as the download.
struct Category {
    QString directory;
    QString extension;  // empty for files: taken from the file name
    // A picture is bounded by kMaxPictureBytes; anything else by the size its
    // message declares, within the upload limit.
    bool picture = false;
};
const Category kImages{QStringLiteral("images"), QStringLiteral("jpg"), true};
const Category kVideos{QStringLiteral("videos"), QStringLiteral("mp4")};
const Category kAudios{QStringLiteral("audios"), QStringLiteral("m4a")};
const Category kThumbnails{QStringLiteral("thumbnails"), QStringLiteral("jpg"), true};
// downloadFile does not use this value whole: it builds a Category of its own with the extension
// taken from the file name.
const Category kFiles{QStringLiteral("files"), QString()};

// The order of the storage page's sizes and of the clear by age.
const QStringList& categoryDirectories() {
    // The size count, the clear by age and the sweep for stale files all walk this list, so a
    // category missing from it would be passed over by all three.
    static const QStringList dirs = {kImages.directory, kVideos.directory, kAudios.directory, kFiles.directory,
                                     kThumbnails.directory};
    return dirs;
}

// One running download, awaited by its starter and by every caller that
// joined it.
struct SharedDownload {
    // Set together with result before the waiters are resumed; an awaiter that finds it true takes
    // the result without suspending.
    bool done = false;
    MediaDownload result;
    // Suspended joiners, resumed in the order in which they came.
    std::vector<std::coroutine_handle<>> waiters;
};

// Suspends a joining coroutine until downloadShared resumes it. The shared pointer keeps the
// result alive after the task has left downloadTasks.
struct JoinAwaiter {
    std::shared_ptr<SharedDownload> download;
    bool await_ready() const noexcept { return download->done; }
    void await_suspend(std::coroutine_handle<> h) { download->waiters.push_back(h); }
    MediaDownload await_resume() const { return download->result; }
};

// One follower of a running download; the id is what removeListener finds it by.
struct Listener {
    QString id;
    MediaStorageService::ProgressCallback callback;
};

// A file that could not be stored because the disk was full: when that was.
struct Unstored {
    qint64 atMs = 0;
};

struct State {
    // Empty until init finds a cache location, and unchanged from then on.
    std::optional<QString> root;
    // Keys of downloads whose file could not be stored for lack of space:
    // they are not fetched again until kUnstoredRetryMs passed or the cache
    // was cleared (opening a chat again does not fetch its pictures anew).
    QHash<QString, Unstored> unstored;
    // Downloads given up because their address sent more than their bound,
    // by file, address and bound: they are not fetched again while the
    // client runs, so opening a chat again writes nothing more for them.
    RefusedDownloads refused;
    // What the files of messages were last looked at for (noteLook), by a
    // digest of the message id.
    QHash<QByteArray, QByteArray> mediaLooks;
    // Running downloads by task key. Being in this table is what "downloading" means to the
    // queries and to addListener.
    QHash<QString, std::shared_ptr<SharedDownload>> downloadTasks;
    QHash<QString, QList<Listener>> progressListeners;
    QHash<QString, int> downloadProgressValues;
    // Only counts up, so the id of a removed listener is not given out again.
    quint64 listenerCount = 0;
    // Turns null by itself when the client is destroyed, upon which downloadClient creates
    // another.
    QPointer<QNetworkAccessManager> client;
};

State& state() {
    static State s;
    return s;
}

QNetworkAccessManager* downloadClient() {
    // Shared for the life of the application, like the other shared clients.
    if (!state().client) state().client = DownloadStream::createClient();
    return state().client;
}

// The file name of `key` without its extension: the id reduced to a safe
// name piece, which never adds a folder level and never holds "~" or ".",
// then for a rich-text piece "~", its position, "~" and a digest of its
// address, and for a message's own media with an address "~" and a digest of
// it. The names of one message's files that are named by an address all
// begin with the id's piece and "~"; no other file's name does.
QString addressedNamePrefix(const QString& messageId) { return safeIdSegment(messageId) + QLatin1Char('~'); }

QString cacheName(const MediaKey& key) {
    // For an id piece "abc", a rich-text piece at position 2 gives "abc~2~" and the digest, own
    // media with an address gives "abc~" and the digest, and own media without one gives plain
    // "abc".
    if (key.piece)
        return addressedNamePrefix(key.messageId) + QString::number(*key.piece) + QLatin1Char('~') +
               textDigest(key.source);
    if (key.source.isEmpty()) return safeIdSegment(key.messageId);
    return addressedNamePrefix(key.messageId) + textDigest(key.source);
}

// One running download per cached file: its place below the root, without
// the date.
QString downloadTaskKey(const QString& directory, const MediaKey& key, const QString& extension) {
    return directory + QLatin1Char('/') + cacheName(key) + QLatin1Char('.') + extension;
}

// Takes the extension through fileExtension just as downloadFile does; otherwise the queries and
// listeners would look under a key that no download uses.
QString fileTaskKey(const MediaKey& key, const QString& fileName) {
    return downloadTaskKey(kFiles.directory, key, MediaStorageService::fileExtension(fileName));
}

QString videoTaskKey(const MediaKey& key) { return downloadTaskKey(kVideos.directory, key, kVideos.extension); }

// root / category / date / name.extension
QString cachePath(const QString& root, const QString& directory, const MediaKey& key, qint64 timestamp,
                  const QString& extension) {
    return root + QLatin1Char('/') + directory + QLatin1Char('/') + MediaStorageService::timestampToDate(timestamp) +
           QLatin1Char('/') + cacheName(key) + QLatin1Char('.') + extension;
}

// The timestamp must fall on the same day as the one the file was stored with, since the date is a
// folder of the path. A download still in progress is not found, because its name ends in ".tmp".
std::optional<QString> existingPath(const QString& directory, const MediaKey& key, qint64 timestamp,
                                    const QString& extension) {
    const std::optional<QString> root = MediaStorageService::getStorageDir();
    if (!root) return std::nullopt;
    const QString path = cachePath(*root, directory, key, timestamp, extension);
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

// A percentage when the total is known: 50 of 200 bytes gives 25. Otherwise the negated count of
// whole KB: 5000 bytes gives -4. The sign tells the two apart.
int progressValue(qint64 received, qint64 total) {
    if (total >= 1) return static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100));
    // The division would give 0 for less than 1024 bytes, which would read as 0 percent; -1 keeps
    // the value negative from the first byte.
    if (received < 2048) return -1;
    return static_cast<int>(std::max<qint64>(-(received / 1024), std::numeric_limits<int>::min()));
}

// Stores the value before telling anyone, so a callback that asks for the last progress gets the
// one it is being told. The starter hears it first, then the listeners in the order they were
// added.
void notifyProgress(const QString& key, int value, const MediaStorageService::ProgressCallback& starter) {
    state().downloadProgressValues.insert(key, value);
    if (starter) starter(value);
    // Over a copy: a listener may remove itself.
    const QList<Listener> listeners = state().progressListeners.value(key);
    for (const Listener& listener : listeners)
        if (listener.callback) listener.callback(value);
}

// Listeners attach to a running download only; without one the answer is nullopt and the callback
// is dropped. An id is the key and a number, such as "videos/abc.mp4_7".
std::optional<QString> addListener(const QString& key, MediaStorageService::ProgressCallback callback) {
    State& s = state();
    if (!s.downloadTasks.contains(key)) return std::nullopt;
    const QString id = key + QLatin1Char('_') + QString::number(s.listenerCount++);
    s.progressListeners[key].append(Listener{id, std::move(callback)});
    return id;
}

// An unknown key or id is ignored, so removing a listener after its download has ended does no
// harm.
void removeListener(const QString& key, const QString& listenerId) {
    State& s = state();
    auto it = s.progressListeners.find(key);
    if (it == s.progressListeners.end()) return;
    it->removeIf([&](const Listener& l) { return l.id == listenerId; });
    if (it->isEmpty()) s.progressListeners.erase(it);
}

// Forgets the last value and the listeners but does not stop a download. One that is still running
// stores a value again at its next report, by then without the dropped listeners.
void clearProgress(const QString& key) {
    state().downloadProgressValues.remove(key);
    state().progressListeners.remove(key);
}

// Who follows the downloads of a file, by its download's key: each watch
// lives as long as the object it was asked for and leaves the record with it.
// Never destroyed, so that a watch ending at exit finds it.
QHash<QString, QList<QObject*>>& downloadWatches() {
    static auto* watches = new QHash<QString, QList<QObject*>>;
    return *watches;
}

// Enters itself in downloadWatches when made and leaves it when destroyed. Its context is its
// QObject parent and deletes it, so whoever creates one does not have to.
class DownloadWatch : public QObject {
public:
    DownloadWatch(QString task, std::function<void()> onChange, QObject* context)
        : QObject(context), task_(std::move(task)), onChange_(std::move(onChange)) {
        downloadWatches()[task_].append(this);
    }
    ~DownloadWatch() override {
        auto it = downloadWatches().find(task_);
        if (it == downloadWatches().end()) return;
        it->removeOne(this);
        if (it->isEmpty()) downloadWatches().erase(it);
    }
    void changed() const {
        if (onChange_) onChange_();
    }

private:
    QString task_;
    std::function<void()> onChange_;
};

// A download of `task` started or ended.
void tellWatches(const QString& task) {
    const auto it = downloadWatches().constFind(task);
    if (it == downloadWatches().constEnd()) return;
    // Over guarded copies: a watch may end another, or itself.
    QList<QPointer<QObject>> watches;
    for (QObject* watch : *it) watches.append(watch);
    // The cast holds because the DownloadWatch constructor is the one place that adds to these
    // lists. A watch destroyed by an earlier callback reads as null here and is skipped.
    for (const QPointer<QObject>& watch : std::as_const(watches))
        if (watch) static_cast<const DownloadWatch*>(watch.data())->changed();
}

// Empty before the first report and again after the end, when downloadShared clears the value.
std::optional<int> lastProgress(const QString& key) {
    const auto it = state().downloadProgressValues.constFind(key);
    if (it == state().downloadProgressValues.constEnd()) return std::nullopt;
    return *it;
}

// Fetches one file to its place in the cache and records why it failed. The parameters are taken
// by value because the coroutine goes on after its caller's arguments may be gone.
QCoro::Task<MediaDownload> performDownload(QString directory, QString extension, MediaKey key,
                                          qint64 timestamp, QString url, QString task, qint64 maxBytes,
                                          std::optional<std::chrono::milliseconds> totalTime,
                                          MediaStorageService::ProgressCallback onProgress) {
    const QString source = FileUrlUtil::normalizeDownloadUrl(url);
    const std::optional<QString> root = MediaStorageService::getStorageDir();
    MediaDownload result;
    if (!root) {
        Log::e(QStringLiteral("文件下载失败: 缓存目录不可用"));
        co_return result;
    }
    const QString finalPath = cachePath(*root, directory, key, timestamp, extension);
    const QString tmpPath = finalPath + QStringLiteral(".tmp");
    // Checked before mkpath, so that a path leading out of the root does not get a folder created
    // for it.
    if (!isInsideFolder(*root, finalPath)) {
        Log::e(QStringLiteral("文件下载失败: 路径不在缓存目录内"));
        co_return result;
    }
    QDir().mkpath(QFileInfo(finalPath).absolutePath());
    Log::i(QStringLiteral("开始下载: ") + FileUrlUtil::forLog(source) + QStringLiteral(" -> ") + tmpPath);

    // Shared, because the callback may be copied: all copies see the same flag, and the start is
    // logged once.
    auto started = std::make_shared<bool>(false);
    auto onChunk = [task, onProgress, started](qint64 received, qint64 total) {
        if (!*started) {
            *started = true;
            Log::i(QStringLiteral("下载开始: totalBytes=") + QString::number(total));
        }
        notifyProgress(task, progressValue(received, total), onProgress);
    };
    const DownloadStream::Outcome outcome =
        co_await DownloadStream::toFile(downloadClient(), QUrl(source), tmpPath, finalPath, maxBytes, onChunk,
                                        totalTime);
    if (!outcome.ok) {
        Log::e(QStringLiteral("文件下载失败: ") + outcome.error);
        result.noSpace = outcome.noSpace;
        // Kept under the task key, where recentlyUnstored looks before the next attempt.
        if (outcome.noSpace) state().unstored.insert(task, Unstored{Clock::instance().nowMs()});
        if (outcome.tooLarge) {
            // Recorded with the normalized address, the same form downloadShared asks with; the
            // raw one might not match.
            state().refused.refuse(source, maxBytes, task);
            result.tooLarge = MediaDownload::TooLarge::thanLimit;  // which bound: fetchWithCache knows
        }
        co_return result;
    }
    // The file fitted this time, so an earlier note of a full disk no longer holds.
    state().unstored.remove(task);
    // With an unknown total the reports so far were negative, so the final 100 has to be sent
    // explicitly.
    notifyProgress(task, 100, onProgress);
    Log::i(QStringLiteral("下载完成: ") + finalPath);
    result.path = finalPath;
    co_return result;
}

// Whether `key` could not be stored for lack of space a short while ago.
bool recentlyUnstored(const QString& key) {
    const auto it = state().unstored.constFind(key);
    if (it == state().unstored.constEnd()) return false;
    if (Clock::instance().nowMs() - it->atMs < MediaStorageService::kUnstoredRetryMs) return true;
    // The wait is over. The entry goes, so the download may run, and it notes a new time if the
    // disk is still full.
    state().unstored.remove(key);
    return false;
}

// One download per cached file: a caller that finds it running joins it.
QCoro::Task<MediaDownload> downloadShared(QString directory, QString extension, MediaKey key,
                                         qint64 timestamp, QString url, qint64 maxBytes,
                                         std::optional<std::chrono::milliseconds> totalTime,
                                         MediaStorageService::ProgressCallback onProgress) {
    const QString task = downloadTaskKey(directory, key, extension);
    State& s = state();
    // A joiner shares the outcome of the running download, including its failure. Its own address,
    // bound and time limit are not applied, and its callback becomes an ordinary listener that
    // ends with the download.
    if (const auto running = s.downloadTasks.value(task)) {
        Log::i(QStringLiteral("下载任务已存在，等待完成: ") + task);
        if (onProgress) addListener(task, std::move(onProgress));
        // The task leaves the table before done is set, with no suspension between the two that
        // await the download itself, so a download found in the table is one that will still
        // resume its waiters.
        JoinAwaiter awaiter{running};
        const MediaDownload joined = co_await awaiter;
        co_return joined;
    }
    // Asked after the search for a running download: a refusal keeps a new transfer from starting
    // and does not concern one already under way.
    if (s.refused.refuses(FileUrlUtil::normalizeDownloadUrl(url), maxBytes, task)) {
        Log::w(QStringLiteral("文件超过大小上限，不再下载: ") + task);
        MediaDownload refused;
        refused.tooLarge = MediaDownload::TooLarge::thanLimit;
        co_return refused;
    }
    if (recentlyUnstored(task)) {
        Log::w(QStringLiteral("磁盘空间不足，暂不重新下载: ") + task);
        MediaDownload skipped;
        skipped.noSpace = true;
        co_return skipped;
    }
    auto download = std::make_shared<SharedDownload>();
    // Nothing between the search above and this insert suspends, so two calls on the same thread
    // cannot both start the file. A co_await placed in between would break that.
    s.downloadTasks.insert(task, download);
    // Told after the insert, so that a watch asking isFileDownloading gets true.
    tellWatches(task);
    const MediaDownload result =
        co_await performDownload(directory, extension, key, timestamp, url, task, maxBytes, totalTime,
                                 std::move(onProgress));
    // Table and progress are cleared before the watches are told, so a callback finds the download
    // over and may start another. The comparison leaves an entry alone that belongs to a different
    // download.
    if (s.downloadTasks.value(task) == download) s.downloadTasks.remove(task);
    clearProgress(task);
    tellWatches(task);
    download->done = true;
    download->result = result;
    // Moved out first, so the loop runs over a list that nothing else can change. Each resume runs
    // a joiner up to its next suspension, so joiners continue before the starter receives its own
    // result.
    const std::vector<std::coroutine_handle<>> waiters = std::move(download->waiters);
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
    co_return result;
}

// Looks on disk first and goes to the network only on a miss. A key with a piece or a source is
// named by the address, so a new address misses the old file; a key with neither is found by its
// id whatever the address.
QCoro::Task<MediaDownload> fetchWithCache(Category category, MediaKey key, qint64 timestamp, QString url,
                                          MediaStorageService::ProgressCallback onProgress,
                                          std::optional<qint64> declaredSize = std::nullopt) {
    // A file named by an address is named by the one it is fetched from.
    if (key.piece || !key.source.isEmpty()) key.source = url;
    if (const std::optional<QString> cached = existingPath(category.directory, key, timestamp,
                                                           category.extension)) {
        Log::d(QStringLiteral("文件已缓存: ") + *cached);
        MediaDownload found;
        found.path = cached;
        co_return found;
    }
    // This may suspend, and another caller may start the same file meanwhile; downloadShared
    // therefore searches for a running download after it, not before.
    const qint64 maxBytes = co_await UploadLimitConfig::mediaBound(category.picture, declaredSize);
    // A picture comes without a click: it is bounded in time as well.
    const std::optional<std::chrono::milliseconds> totalTime =
        category.picture ? std::optional(kMaxPictureFetchTime) : std::nullopt;
    MediaDownload downloaded = co_await downloadShared(category.directory, category.extension, key, timestamp, url,
                                                       maxBytes, totalTime, std::move(onProgress));
    // performDownload reports thanLimit for either bound, as it does not know the declared size.
    // Here it is known and the reason is set right. Pictures pass no declared size and stay at
    // thanLimit.
    if (downloaded.tooLarge != MediaDownload::TooLarge::no)
        downloaded.tooLarge = MediaDownload::tooLargeFor(declaredSize, maxBytes);
    co_return downloaded;
}

// Reduces an outcome to its path for callers that do not ask why a download failed. The task is
// held by value, so it lives in this coroutine until it has finished.
QCoro::Task<std::optional<QString>> pathOf(QCoro::Task<MediaDownload> fetching) {
    const MediaDownload fetched = co_await std::move(fetching);
    co_return fetched.path;
}

}  // namespace

void MediaStorageService::init() {
    State& s = state();
    // Later calls change nothing. When no cache location was found the root is still empty, so the
    // next getStorageDir tries again.
    if (s.root) return;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) {
        Log::e(QStringLiteral("MediaStorageService 初始化失败: 没有可用的缓存目录"));
        return;
    }
    // The root stays set even when it cannot be made now: downloads create
    // the folders they need.
    s.root = base + QStringLiteral("/media_cache");
    if (makeOwnerOnlyDir(*s.root))
        Log::i(QStringLiteral("MediaStorageService 初始化成功: ") + *s.root);
    else
        Log::e(QStringLiteral("MediaStorageService 初始化失败: 无法创建 ") + *s.root);
}

// Sets the root up on first use, so callers need not run init before. Empty only when the system
// names no cache location; a root that is returned may not exist on disk yet.
std::optional<QString> MediaStorageService::getStorageDir() {
    if (!state().root) init();
    return state().root;
}

// A look on disk that starts no download, like the four lookups after it. A key whose file is
// named by an address must carry the address it was fetched from.
std::optional<QString> MediaStorageService::getImagePath(const MediaKey& key, qint64 timestamp) {
    return existingPath(kImages.directory, key, timestamp, kImages.extension);
}

std::optional<QString> MediaStorageService::getVideoPath(const MediaKey& key, qint64 timestamp) {
    return existingPath(kVideos.directory, key, timestamp, kVideos.extension);
}

std::optional<QString> MediaStorageService::getAudioPath(const MediaKey& key, qint64 timestamp) {
    return existingPath(kAudios.directory, key, timestamp, kAudios.extension);
}

std::optional<QString> MediaStorageService::getThumbnailPath(const MediaKey& key, qint64 timestamp) {
    return existingPath(kThumbnails.directory, key, timestamp, kThumbnails.extension);
}

std::optional<QString> MediaStorageService::getFilePath(const MediaKey& key, qint64 timestamp,
                                                        const QString& extension) {
    // Falls back to "bin" as fileExtension does, so a file stored without a usable extension is
    // found again.
    const QString ext = safeExtension(extension, true);
    return existingPath(kFiles.directory, key, timestamp, ext.isEmpty() ? QStringLiteral("bin") : ext);
}

QCoro::Task<std::optional<QString>> MediaStorageService::downloadImage(MediaKey key, qint64 timestamp,
                                                                       QString url) {
    return pathOf(fetchWithCache(kImages, std::move(key), timestamp, std::move(url), {}));
}

QCoro::Task<std::optional<QString>> MediaStorageService::downloadAudio(MediaKey key, qint64 timestamp,
                                                                       QString url,
                                                                       std::optional<qint64> declaredSize) {
    return pathOf(fetchWithCache(kAudios, std::move(key), timestamp, std::move(url), {}, declaredSize));
}

QCoro::Task<std::optional<QString>> MediaStorageService::downloadThumbnail(MediaKey key, qint64 timestamp,
                                                                           QString url) {
    return pathOf(fetchWithCache(kThumbnails, std::move(key), timestamp, std::move(url), {}));
}

QCoro::Task<std::optional<QString>> MediaStorageService::downloadVideo(MediaKey key,
                                                                       ProgressCallback onProgress,
                                                                       qint64 timestamp, QString url,
                                                                       std::optional<qint64> declaredSize) {
    return pathOf(
        fetchWithCache(kVideos, std::move(key), timestamp, std::move(url), std::move(onProgress), declaredSize));
}

// Returns the whole outcome rather than just the path, so the caller can tell the user through
// failureText about a full disk or a file too large.
QCoro::Task<MediaDownload> MediaStorageService::downloadFile(QString fileName, MediaKey key,
                                                             ProgressCallback onProgress, qint64 timestamp,
                                                             QString url, std::optional<qint64> declaredSize) {
    // The picture flag stays false, so the declared size enters the bound and no total time limit
    // is set.
    const Category category{kFiles.directory, fileExtension(fileName)};
    return fetchWithCache(category, std::move(key), timestamp, std::move(url), std::move(onProgress), declaredSize);
}

// Copies a video that is already on this device to the place where getVideoPath looks for the same
// key and timestamp, so it need not be downloaded. The source file stays where it is.
std::optional<QString> MediaStorageService::saveLocalVideo(const QString& localPath, const MediaKey& key,
                                                           qint64 timestamp) {
    const std::optional<QString> root = getStorageDir();
    if (!root) return std::nullopt;
    const QString target = cachePath(*root, kVideos.directory, key, timestamp, kVideos.extension);
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        Log::e(QStringLiteral("缓存本地视频失败: 无法创建目录"));
        return std::nullopt;
    }
    if (!QFileInfo(localPath).isFile()) return std::nullopt;
    // QFile::copy does not overwrite and would fail on an existing target, so a copy made earlier
    // counts as success.
    if (QFileInfo::exists(target)) return target;
    // QFile::copy writes a temporary file beside the target and renames it.
    if (!QFile::copy(localPath, target)) {
        Log::e(QStringLiteral("缓存本地视频失败: 复制失败"));
        return std::nullopt;
    }
    Log::i(QStringLiteral("本地视频已缓存: ") + target);
    return target;
}

// Goes by the task key, which has no date, so no timestamp is needed to ask.
bool MediaStorageService::isVideoDownloading(const MediaKey& key) {
    return state().downloadTasks.contains(videoTaskKey(key));
}

bool MediaStorageService::isFileDownloading(const MediaKey& key, const QString& fileName) {
    return state().downloadTasks.contains(fileTaskKey(key, fileName));
}

// 0 to 100 is a percentage, a negative value the KB received while the total is unknown; see
// progressValue.
std::optional<int> MediaStorageService::getVideoDownloadProgress(const MediaKey& key) {
    return lastProgress(videoTaskKey(key));
}

std::optional<int> MediaStorageService::getFileDownloadProgress(const MediaKey& key, const QString& fileName) {
    return lastProgress(fileTaskKey(key, fileName));
}

// Empty when the video is not being downloaded, so a caller must start the download first. The id
// is of use until the download ends, when all its listeners are dropped.
std::optional<QString> MediaStorageService::addProgressListener(const MediaKey& key,
                                                                ProgressCallback callback) {
    return addListener(videoTaskKey(key), std::move(callback));
}

std::optional<QString> MediaStorageService::addFileProgressListener(const MediaKey& key,
                                                                    const QString& fileName,
                                                                    ProgressCallback callback) {
    return addListener(fileTaskKey(key, fileName), std::move(callback));
}

void MediaStorageService::removeProgressListener(const MediaKey& key, const QString& listenerId) {
    removeListener(videoTaskKey(key), listenerId);
}

void MediaStorageService::removeFileProgressListener(const MediaKey& key, const QString& fileName,
                                                     const QString& listenerId) {
    removeListener(fileTaskKey(key, fileName), listenerId);
}

void MediaStorageService::watchFileDownloads(const MediaKey& key, const QString& fileName, QObject* context,
                                             std::function<void()> onChange) {
    // The context owns the watch, so the pointer is not kept; without a context none is made.
    // Unlike a progress listener, a watch can be set before a download runs and outlasts it.
    if (context) new DownloadWatch(fileTaskKey(key, fileName), std::move(onChange), context);
}

void MediaStorageService::clearVideoDownloadProgress(const MediaKey& key) {
    clearProgress(videoTaskKey(key));
}

void MediaStorageService::clearFileDownloadProgress(const MediaKey& key, const QString& fileName) {
    clearProgress(fileTaskKey(key, fileName));
}

// Empty when there is no root folder. Otherwise every category has an entry, 0 for one whose
// folder does not exist.
QMap<QString, qint64> MediaStorageService::getCacheSizeByType() {
    QMap<QString, qint64> sizes;
    const std::optional<QString> root = getStorageDir();
    if (!root || !QFileInfo(*root).isDir()) return sizes;
    for (const QString& directory : categoryDirectories())
        sizes.insert(directory, folderBytes(*root + QLatin1Char('/') + directory));
    return sizes;
}

qint64 MediaStorageService::folderBytes(const QString& folder) {
    qint64 total = 0;
    if (!QFileInfo(folder).isDir()) return total;
    // Includes hidden files and unfinished ".tmp" ones. Links are left out, so files outside the
    // folder do not add to its size.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) total += it.nextFileInfo().size();
    return total;
}

namespace {

// The cached files of each message's date folders that its keys do not name
// (see dropStaleMedia); each folder is read once, off the UI thread.
QCoro::Task<> dropFilesNotNamed(QList<MediaStorageService::MessageMedia> messages) {
    const std::optional<QString> root = MediaStorageService::getStorageDir();
    if (!root) co_return;
    // date → the id's name piece → the names its keys give.
    QHash<QString, QHash<QString, QSet<QString>>> byDate;
    for (const MediaStorageService::MessageMedia& m : messages) {
        const QString date = MediaStorageService::timestampToDate(m.timestamp);
        // Without a date there is no folder to look in, and without an id no name piece to match,
        // so such a message is skipped.
        if (date.isEmpty() || m.messageId.isEmpty()) continue;
        // Creates the entry even when no key follows: a message with an empty list of keys has all
        // its files of that date removed. A message listed twice keeps the names of both entries.
        QSet<QString>& kept = byDate[date][safeIdSegment(m.messageId)];
        for (const MediaKey& key : m.current)
            if (key.messageId == m.messageId) kept.insert(cacheName(key));
    }
    if (byDate.isEmpty()) co_return;
    // The worker gets the root, the names and the directories as copies and does not touch State,
    // which has no lock.
    QFuture<int> dropping = QtConcurrent::run(workPool(), [base = *root, byDate, directories = categoryDirectories()]() {
        int dropped = 0;
        for (auto date = byDate.cbegin(); date != byDate.cend(); ++date) {
            for (const QString& directory : directories) {
                QDirIterator it(base + QLatin1Char('/') + directory + QLatin1Char('/') + date.key(),
                                QDir::Files | QDir::Hidden | QDir::NoSymLinks);
                while (it.hasNext()) {
                    const QFileInfo file = it.nextFileInfo();
                    const QString name = file.fileName();
                    // A name and its extension hold no "."; a file still being
                    // written (name.extension.tmp) is left to its download.
                    if (name.count(QLatin1Char('.')) != 1) continue;
                    // For "abc~2~9f.jpg" the stem is "abc~2~9f" and its owner is "abc". The part
                    // before the first "~" is the id's piece because that piece cannot hold a "~"
                    // itself.
                    const QString stem = name.section(QLatin1Char('.'), 0, 0);
                    const auto owner = date->constFind(stem.section(QLatin1Char('~'), 0, 0));
                    // A file whose owner was not asked about stays, as does one that a current key
                    // names. The extension and category play no part in the comparison.
                    if (owner == date->cend() || owner->contains(stem)) continue;
                    if (QFile::remove(file.absoluteFilePath())) ++dropped;
                }
            }
        }
        return dropped;
    });
    // Suspends this coroutine instead of blocking the thread; after it result() returns at once.
    co_await qCoro(dropping).waitForFinished();
    const int dropped = dropping.result();
    if (dropped > 0) Log::i(QStringLiteral("删除了 %1 个过时的缓存文件").arg(dropped));
}

// Each text goes in after its length, so that {"ab", "c"} and {"a", "bc"} give different digests.
QByteArray digestOf(const QStringList& texts) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& text : texts) {
        const QByteArray bytes = text.toUtf8();
        const qint64 length = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof(length)));
        hash.addData(bytes);
    }
    return hash.result();
}

// Notes what the files of `m` were last looked at for: the names of its keys
// (and its date). False when that is what they were looked at for already.
bool noteLook(const MediaStorageService::MessageMedia& m) {
    QStringList names;
    for (const MediaKey& key : m.current)
        if (key.messageId == m.messageId) names.append(cacheName(key));
    // Sorted and without repeats, so the same keys in another order count as the same look. The
    // timestamp is added after the sort and thus stays first.
    names.sort();
    names.removeDuplicates();
    names.prepend(QString::number(m.timestamp));
    QByteArray look = digestOf(names);
    QHash<QByteArray, QByteArray>& looks = state().mediaLooks;
    const QByteArray id = digestOf({m.messageId});
    const auto it = looks.constFind(id);
    if (it != looks.constEnd() && *it == look) return false;
    // A full table is emptied as a whole, which bounds its memory. The cost is that messages seen
    // before are looked at once more.
    if (it == looks.constEnd() && looks.size() >= MediaStorageService::kMediaLooksKept) looks.clear();
    looks.insert(id, std::move(look));
    return true;
}

}  // namespace

// Sweeps in any case, because the answer of noteLook is not used. The note still serves the list
// version below, which then skips this message until its keys or timestamp change.
QCoro::Task<> MediaStorageService::dropStaleMedia(QString messageId, qint64 timestamp, QList<MediaKey> current) {
    QList<MessageMedia> changed{MessageMedia{std::move(messageId), timestamp, std::move(current)}};
    noteLook(changed.constFirst());
    co_await dropFilesNotNamed(std::move(changed));
}

// For whole lists of messages: those already looked at with the same keys and timestamp are left
// out, and when none remains the disk is not read.
QCoro::Task<> MediaStorageService::dropStaleMedia(QList<MessageMedia> messages) {
    QList<MessageMedia> unseen;
    for (MessageMedia& m : messages)
        if (noteLook(m)) unseen.append(std::move(m));
    if (unseen.isEmpty()) co_return;
    co_await dropFilesNotNamed(std::move(unseen));
}

namespace {
std::function<bool(const QString&)>& folderRemover() {
    static std::function<bool(const QString&)> remover;
    return remover;
}
// Both clearing functions delete through here, so a remover set for a test covers them alike; with
// none set the folder is really removed.
bool removeFolder(const QString& path) {
    if (const auto& remover = folderRemover()) return remover(path);
    return QDir(path).removeRecursively();
}
}  // namespace

// Removes the root with everything in it and creates it again, readable by its owner only. False
// means that there is no root, or that deleting or creating it failed.
bool MediaStorageService::clearAllCache() {
    const std::optional<QString> root = getStorageDir();
    if (!root) return false;
    if (QFileInfo::exists(*root) && !removeFolder(*root)) {
        Log::e(QStringLiteral("清空缓存失败: 无法删除 ") + *root);
        return false;
    }
    // Reached only once the old folder is gone. The refusals stay, since free space does not make
    // an oversized file smaller.
    state().unstored.clear();  // there may be room now
    if (!makeOwnerOnlyDir(*root)) {
        Log::e(QStringLiteral("清空缓存失败: 无法创建 ") + *root);
        return false;
    }
    return true;
}

// Passing an empty function brings the real removal back.
void MediaStorageService::setFolderRemoverForTest(std::function<bool(const QString& path)> remover) {
    folderRemover() = std::move(remover);
}

// Removes whole date folders, not single files, and returns how many. A single failure turns the
// answer into -1, even when other folders were removed; the loop still goes on through the rest.
int MediaStorageService::clearOldCache(int days) {
    const std::optional<QString> root = getStorageDir();
    if (!root || !QFileInfo(*root).isDir()) return 0;
    // Widening days first keeps the product in 64 bits; as a 32-bit int it would overflow from 25
    // days on.
    const qint64 cutoff = Clock::instance().nowMs() - qint64(days) * 24 * 60 * 60 * 1000;
    int deleted = 0;
    bool failed = false;
    for (const QString& directory : categoryDirectories()) {
        const QString categoryPath = *root + QLatin1Char('/') + directory;
        const QFileInfo categoryInfo(categoryPath);
        // A category that has not stored anything yet has no folder, which is not a failure.
        if (!categoryInfo.exists()) continue;
        if (!categoryInfo.isDir() || !categoryInfo.isReadable()) {
            Log::e(QStringLiteral("清理过期缓存失败: 无法读取 ") + categoryPath);
            failed = true;
            continue;
        }
        QDirIterator it(categoryPath, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        // The entries are collected before the first removal, so the iterator does not walk a
        // folder that is changing.
        QFileInfoList entries;
        while (it.hasNext()) entries.append(it.nextFileInfo());
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const QDate date = QDate::fromString(name, kDateFormat);
            if (!date.isValid()) {
                Log::w(QStringLiteral("跳过无效日期目录: ") + name);
                continue;
            }
            // A folder counts from its local midnight. With 7 days, on the 10th at 15:00 the
            // cutoff is the 3rd at 15:00: the folder of the 3rd goes, that of the 4th stays.
            if (QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch() >= cutoff) continue;
            if (!removeFolder(entry.absoluteFilePath())) {
                Log::e(QStringLiteral("删除过期缓存目录失败: ") + entry.absoluteFilePath());
                failed = true;
                continue;
            }
            ++deleted;
            Log::i(QStringLiteral("删除过期缓存目录: ") + entry.absoluteFilePath());
        }
    }
    Log::i(QStringLiteral("清理过期缓存完成，删除了 %1 个目录").arg(deleted));
    if (deleted > 0) state().unstored.clear();  // there may be room now
    return failed ? -1 : deleted;
}

// Steps of 1024 with one decimal above the bytes: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1048576 gives "1.0 MB".
QString MediaStorageService::formatFileSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= 1073741824) return QString::number(bytes / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// Takes seconds since the epoch and gives the local calendar day, the same local time that
// clearOldCache reckons in.
QString MediaStorageService::timestampToDate(qint64 timestamp) {
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    // Beyond this limit the multiplication by 1000 would overflow; the answer is then an empty
    // string.
    if (timestamp > limit || timestamp < -limit) return {};
    return QDateTime::fromMSecsSinceEpoch(timestamp * 1000).toString(kDateFormat);
}

QString MediaStorageService::fileExtension(const QString& fileName) {
    // Only the last path component counts.
    QString base = fileName;
    // Backslashes count as separators too, so a Windows path is cut to its last part. For
    // "dir.v1/readme" that part is "readme", which has no dot and gives "bin"; for "a.tar.gz" only
    // "gz" is considered.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : safeExtension(base.mid(dot + 1), true);
    return ext.isEmpty() ? QStringLiteral("bin") : ext;
}

}  // namespace velora
