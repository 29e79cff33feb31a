#pragma once

#include "shared/media/media_download.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora {

// Whose file a cache entry is: a message's own picture, video, cover, sound
// or file, or the picture or video at position `piece` among the pieces of
// the rich text `messageId`, fetched from `source`. A sender may change a
// message to point elsewhere, so a file holds only for the address it came
// from: a key that names an address keys the file by it. Two keys share a
// file only when all their parts are equal, whatever characters the ids and
// addresses hold: a message id is a name its sender chose.
struct MediaKey {
    // Not explicit: a message id alone keys media that have no address of
    // their own (a voice message's sound, fetched from an address asked for
    // each time).
    MediaKey(QString id, std::optional<int> position = std::nullopt, QString address = {})
        : messageId(std::move(id)), piece(position), source(std::move(address)) {}
    QString messageId;
    std::optional<int> piece;
    // The address the file is fetched from (always given for a piece). A
    // download names its file by the address it fetches.
    QString source;
};

// Local copies of the media that chat messages point to, kept in the user's
// own cache folder (owner-only) as
//   root / category / yyyy-MM-dd (of the message time) / name.extension
// where the name is the message id as a safe name piece, followed for a
// rich-text piece by "~", its position, "~" and a digest of its address, and
// for a message's own media with an address by "~" and that digest ("~" is a
// character no id piece holds).
// with the categories "images" (jpg), "videos" (mp4), "audios" (m4a),
// "thumbnails" (jpg) and "files" (the file name's own extension, else "bin").
//
// A download is written to the final name + ".tmp" and renamed when complete,
// or given up and its ".tmp" deleted once it passes its bound: a picture or
// a cover kMaxPictureBytes, a video, a voice message or a file the size its
// message declares, within the upload limit (UploadLimitConfig::downloadBound);
// a picture or a cover is also given up when it has not arrived within
// kMaxPictureFetchTime, as it is fetched without the person asking;
// a second request for the same file joins the one running and gets the same
// answer. A download given up for its bound is not asked for again while
// the client runs (RefusedDownloads); one given up for its time may be. A file that could not be stored because the disk was full is not
// fetched again for kUnstoredRetryMs, or until the cache is cleared: a chat
// opened again does not download its pictures anew only to fail again.
// Every operation logs its own failures and answers nothing, false, 0 or an
// empty map. Timestamps are message times in seconds.
class MediaStorageService {
public:
    // Progress of a download: 0-100 with a known length, else minus the whole
    // kilobytes received (-1 below 2048 bytes); 100 when complete.
    using ProgressCallback = std::function<void(int)>;
    static constexpr qint64 kUnstoredRetryMs = 5 * 60 * 1000;

    static void init();
    // The root folder, running init first when none is set.
    static std::optional<QString> getStorageDir();

    // The path of a cached file, when it exists.
    static std::optional<QString> getImagePath(const MediaKey& key, qint64 timestamp);
    static std::optional<QString> getVideoPath(const MediaKey& key, qint64 timestamp);
    static std::optional<QString> getAudioPath(const MediaKey& key, qint64 timestamp);
    static std::optional<QString> getThumbnailPath(const MediaKey& key, qint64 timestamp);
    static std::optional<QString> getFilePath(const MediaKey& key, qint64 timestamp, const QString& extension);

    // The cached file, else a download of `url`. `declaredSize`: the size
    // the message gives for its sound, video or file, if any.
    static QCoro::Task<std::optional<QString>> downloadImage(MediaKey key, qint64 timestamp, QString url);
    static QCoro::Task<std::optional<QString>> downloadAudio(MediaKey key, qint64 timestamp, QString url,
                                                             std::optional<qint64> declaredSize = std::nullopt);
    static QCoro::Task<std::optional<QString>> downloadThumbnail(MediaKey key, qint64 timestamp, QString url);
    static QCoro::Task<std::optional<QString>> downloadVideo(MediaKey key, ProgressCallback onProgress,
                                                             qint64 timestamp, QString url,
                                                             std::optional<qint64> declaredSize = std::nullopt);
    // With the reason of a failure the user is told of.
    static QCoro::Task<MediaDownload> downloadFile(QString fileName, MediaKey key, ProgressCallback onProgress,
                                                   qint64 timestamp, QString url,
                                                   std::optional<qint64> declaredSize = std::nullopt);

    // Copies a video the user just sent from this device into the cache.
    static std::optional<QString> saveLocalVideo(const QString& localPath, const MediaKey& key,
                                                 qint64 timestamp);

    static bool isVideoDownloading(const MediaKey& key);
    static bool isFileDownloading(const MediaKey& key, const QString& fileName);
    // Last progress value of the running download.
    static std::optional<int> getVideoDownloadProgress(const MediaKey& key);
    static std::optional<int> getFileDownloadProgress(const MediaKey& key, const QString& fileName);
    // Joins the progress of a running download: the listener id, or nothing
    // when no download of that file runs.
    static std::optional<QString> addProgressListener(const MediaKey& key, ProgressCallback callback);
    static std::optional<QString> addFileProgressListener(const MediaKey& key, const QString& fileName,
                                                          ProgressCallback callback);
    // Removes the listener that the add operation answered `listenerId` for.
    static void removeProgressListener(const MediaKey& key, const QString& listenerId);
    static void removeFileProgressListener(const MediaKey& key, const QString& fileName,
                                           const QString& listenerId);
    // Calls `onChange` each time a download of the file `fileName` of `key`
    // starts or ends, whoever asked for it (a card's own tap, 复制, 另存为),
    // for as long as `context` lives.
    static void watchFileDownloads(const MediaKey& key, const QString& fileName, QObject* context,
                                   std::function<void()> onChange);
    // Forgets the last progress value and the listeners of that file.
    static void clearVideoDownloadProgress(const MediaKey& key);
    static void clearFileDownloadProgress(const MediaKey& key, const QString& fileName);

    // Deletes the cached files of the message `messageId` (sent at
    // `timestamp`) that none of `current`, the keys of its media as they are
    // now, names: those of addresses its sender changed it away from, and one
    // named by its id alone (a video kept before its message named its
    // address) unless `current` holds that key. Files of other messages and
    // files being written are left alone. The folders are read off the UI
    // thread; answers once they were.
    static QCoro::Task<> dropStaleMedia(QString messageId, qint64 timestamp, QList<MediaKey> current);
    // One message's media as the message names them now.
    struct MessageMedia {
        QString messageId;
        qint64 timestamp = 0;
        QList<MediaKey> current;
    };
    // The same for messages as they were loaded (a sign-in gets a message as
    // its sender last changed it, perhaps while the client was closed): each
    // date folder is read once for all of them. A message whose files were
    // last looked at for the same keys while the client runs (as loaded or
    // changed) is passed over; the record of those holds at most
    // kMediaLooksKept messages.
    static QCoro::Task<> dropStaleMedia(QList<MessageMedia> messages);
    static constexpr qsizetype kMediaLooksKept = 4096;

    // Category → total bytes below it (".tmp" files included).
    static QMap<QString, qint64> getCacheSizeByType();
    // The bytes of the files below `folder`, as the disk says (any thread).
    static qint64 folderBytes(const QString& folder);
    static bool clearAllCache();
    // Deletes the date folders of every category whose date lies before now
    // minus `days`; answers how many were deleted (0 without a cache root),
    // or -1 when a category could not be listed or a due folder could not be
    // deleted (the other due folders are still deleted).
    static int clearOldCache(int days);

    // Tests replace the removal of a date folder or of the cache root (true:
    // removed); an empty
    // function restores QDir::removeRecursively.
    static void setFolderRemoverForTest(std::function<bool(const QString& path)> remover);

    // "1023 B", "1.5 KB", "3.2 MB", "1.0 GB".
    static QString formatFileSize(qint64 bytes);
    // The local calendar date of a time in seconds, as yyyy-MM-dd.
    static QString timestampToDate(qint64 timestamp);
    // The extension a file is cached under: the file name's own (case kept)
    // when it is 1-10 letters or digits, else "bin".
    static QString fileExtension(const QString& fileName);
};

}  // namespace velora
