/*
 * Runs MediaStorageService against loopback servers and checks where each kind of media lands,
 * when it is fetched again and when its file goes. A download takes a key, a timestamp in seconds
 * and an address; test::run drives it to its end, while waitUntil lets a test look at a transfer
 * halfway. Bytes gather in a ".tmp" file beside the target, which is gone once the download ends.
 * The service is used through static calls, so cache, running downloads and test hooks are shared:
 * the fixture clears the cache before each test, and a test that sets a hook resets it.
 */
#include "shared/media/media_limits.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/upload_limit_config.h"
#include "shared/utils/temp_dir.h"
#include "core/storage/owner_files.h"

#include "hostile_media_server.h"
#include "media_fakes.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>

#include <optional>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// 2024-03-05 00:00:30 in Asia/Shanghai: just after local midnight.
qint64 justAfterMidnight() { return QDateTime(QDate(2024, 3, 5), QTime(0, 0, 30)).toSecsSinceEpoch(); }

// A server of two small files, at the addresses `red` and `blue`.
struct TwoFiles {
    TwoFiles() {
        server.answer(QStringLiteral("/red"), {200, "red"});
        server.answer(QStringLiteral("/blue"), {200, "blue"});
    }
    // Must stay ahead of the two addresses: members are initialised in this order, and origin()
    // needs the port the server gets in its constructor.
    test::HttpFake server;
    const QString red = server.origin() + QStringLiteral("/red");
    const QString blue = server.origin() + QStringLiteral("/blue");
};

class MediaStorageTest : public ::testing::Test {
protected:
    // The cache's top folder, without a trailing slash. Below it files lie as category/day/name.
    QString root;

    void SetUp() override {
        // A file left by an earlier test would be served from the cache and upset the request
        // counts.
        ASSERT_TRUE(MediaStorageService::clearAllCache());
        root = *MediaStorageService::getStorageDir();
    }

    // A file that cannot be opened reads as empty, so compare only with contents that are not
    // empty.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folders on the way and replaces an existing file. The ASSERT leaves only this
    // helper, not the calling test, and it needs the void return type.
    static void write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_F(MediaStorageTest, OwnerOnlyRootInTheUserCacheAndTheLayout) {
    // The added slash keeps a neighbouring folder whose name merely begins the same from passing.
    EXPECT_TRUE(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/')));
    EXPECT_FALSE(root.startsWith(TempDir::path()));
    EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());

    test::HttpFake server;
    server.answer(QStringLiteral("/m"), {200, "media-bytes"});
    const QString url = server.origin() + QStringLiteral("/m");
    const qint64 ts = justAfterMidnight();
    // The "%1" stays open for the category, which each check below fills in through day.arg().
    const QString day = root + QStringLiteral("/%1/2024-03-05/");

    EXPECT_FALSE(MediaStorageService::getImagePath(QStringLiteral("m1"), ts));
    const auto image = test::run(MediaStorageService::downloadImage(QStringLiteral("m1"), ts, url));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, day.arg(QStringLiteral("images")) + QStringLiteral("m1.jpg"));
    EXPECT_EQ(readAll(*image), "media-bytes");
    EXPECT_EQ(MediaStorageService::getImagePath(QStringLiteral("m1"), ts), image);
    // Cached: no second request.
    EXPECT_EQ(test::run(MediaStorageService::downloadImage(QStringLiteral("m1"), ts, url)), image);
    // Neither the lookup nor the second download reached the server.
    EXPECT_EQ(server.seen().size(), 1);

    // A rich text's picture has a name no message id takes, with a digest of
    // its address, and a message under an id that looks like it has a file
    // of its own.
    server.answer(QStringLiteral("/peer"), {200, "peer-bytes"});
    // The key carries no address here, so the digest in the name comes from the address being
    // fetched. The lookup further down, whose key does carry it, must arrive at the same name.
    const auto piece = test::run(MediaStorageService::downloadImage(MediaKey(QStringLiteral("m1"), 1), ts, url));
    ASSERT_TRUE(piece);
    EXPECT_EQ(*piece,
              day.arg(QStringLiteral("images")) + QStringLiteral("m1~1~") + textDigest(url) + QStringLiteral(".jpg"));
    // If "m1~1" were used as a file name unchanged, another user's message could take a name of
    // the kind kept for pieces of "m1".
    for (const QString& lookAlike : {QStringLiteral("m1~1"), QStringLiteral("m1_img_1")}) {
        const auto peer = test::run(MediaStorageService::downloadImage(lookAlike, ts, server.origin() + QStringLiteral("/peer")));
        ASSERT_TRUE(peer);
        EXPECT_NE(*peer, *piece) << lookAlike.toStdString();
        EXPECT_EQ(readAll(*peer), "peer-bytes");
    }
    EXPECT_EQ(readAll(*piece), "media-bytes");
    EXPECT_EQ(MediaStorageService::getImagePath(MediaKey(QStringLiteral("m1"), 1, url), ts), piece);
    // The address is the same but the piece number differs, so the digest alone does not identify
    // a file.
    EXPECT_FALSE(MediaStorageService::getImagePath(MediaKey(QStringLiteral("m1"), 2, url), ts));

    // One id and address in another category is a separate file. The extension follows the
    // category here, not the address: "m4a" for audios, "jpg" for thumbnails.
    EXPECT_EQ(test::run(MediaStorageService::downloadAudio(QStringLiteral("m1"), ts, url)),
              day.arg(QStringLiteral("audios")) + QStringLiteral("m1.m4a"));
    EXPECT_EQ(test::run(MediaStorageService::downloadThumbnail(QStringLiteral("m1"), ts, url)),
              day.arg(QStringLiteral("thumbnails")) + QStringLiteral("m1.jpg"));
    // The stem comes from the message id; the sender's file name supplies only the extension, and
    // "bin" replaces a missing one.
    EXPECT_EQ(test::run(MediaStorageService::downloadFile(QStringLiteral("archive.tar.GZ"), QStringLiteral("m2"), {}, ts, url)).path,
              day.arg(QStringLiteral("files")) + QStringLiteral("m2.GZ"));
    EXPECT_EQ(test::run(MediaStorageService::downloadFile(QStringLiteral("README"), QStringLiteral("m3"), {}, ts, url)).path,
              day.arg(QStringLiteral("files")) + QStringLiteral("m3.bin"));
    EXPECT_TRUE(MediaStorageService::getFilePath(QStringLiteral("m2"), ts, QStringLiteral("GZ")));

    // Names and ids from other users stay inside the cache.
    for (const char* name : {"../../.bashrc", "a/b\\c.desktop", "", "..", "x\ny.sh"}) {
        // The id is hostile in each round as well, so both parts of the file name are tried
        // together.
        const auto path = test::run(MediaStorageService::downloadFile(QString::fromUtf8(name), QStringLiteral("../../../evil"),
                                                                      {}, ts, url)).path;
        ASSERT_TRUE(path) << name;
        EXPECT_TRUE(isInsideFolder(root + QStringLiteral("/files/2024-03-05"), *path)) << path->toStdString();
    }
    // Joined unchanged to root/files/2024-03-05, the id's three ".." would lead through files and
    // root to the folder beside root, where this file would then lie.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root).dir().filePath(QStringLiteral("evil.bin"))));

    // Only http and https are fetched.
    EXPECT_FALSE(test::run(MediaStorageService::downloadImage(QStringLiteral("m9"), ts, QStringLiteral("file:///etc/passwd"))));
}

// Ids the service keeps apart never share a file, also when they hold
// unpaired surrogates (which UTF-8 cannot carry) or what they turn into.
TEST_F(MediaStorageTest, IdsThatDifferInOneUnitKeepTheirOwnFiles) {
    test::HttpFake server;
    const qint64 ts = justAfterMidnight();
    const QList<QString> ids = {QStringLiteral("X") + QChar(0xD800), QStringLiteral("X") + QChar(0xDBFF),
                                QStringLiteral("X") + QChar(0xDC00), QStringLiteral("X?"),
                                QStringLiteral("X") + QChar(0xFFFD), QStringLiteral("X") + QChar(0xDC00) + QChar(0xD800),
                                QStringLiteral("X\U0001F600")};
    QSet<QString> paths;
    // Each id is fetched twice, for the message itself and for its piece 0, so 7 ids must give 14
    // files and 14 requests. Two ids sharing a name would lower both counts, as the second would
    // be served from the cache.
    for (int i = 0; i < ids.size(); ++i) {
        const QString path = QStringLiteral("/%1").arg(i);
        server.answer(path, {200, "picture " + QByteArray::number(i)});
        const auto image = test::run(MediaStorageService::downloadImage(ids.at(i), ts, server.origin() + path));
        ASSERT_TRUE(image) << i;
        paths.insert(*image);
        const auto piece =
            test::run(MediaStorageService::downloadImage(MediaKey(ids.at(i), 0), ts, server.origin() + path));
        ASSERT_TRUE(piece) << i;
        paths.insert(*piece);
    }
    EXPECT_EQ(paths.size(), 2 * ids.size());
    EXPECT_EQ(server.seen().size(), 2 * ids.size());
    // Reads back only after all downloads are done, so a later id that overwrote an earlier one's
    // file would show.
    for (int i = 0; i < ids.size(); ++i) {
        const QString url = server.origin() + QStringLiteral("/%1").arg(i);
        EXPECT_EQ(readAll(MediaStorageService::getImagePath(ids.at(i), ts).value_or(QString())),
                  "picture " + QByteArray::number(i));
        EXPECT_EQ(readAll(MediaStorageService::getImagePath(MediaKey(ids.at(i), 0, url), ts).value_or(QString())),
                  "picture " + QByteArray::number(i));
    }
}

// A rich text's sender may point a piece at another picture: the file of
// the old address is not the piece's any more, and a change of the message
// drops the files of the addresses it no longer names, its own media's
// included, and one kept under its id alone, and no other; a voice message's
// sound, which its id alone keys, stays.
TEST_F(MediaStorageTest, APiecesFileHoldsForItsAddressAndAChangeDropsTheStaleOnes) {
    const TwoFiles served;
    const QString& red = served.red;
    const QString& blue = served.blue;
    const qint64 ts = justAfterMidnight();
    const QString rich = QStringLiteral("rich");

    const auto old = test::run(MediaStorageService::downloadImage(MediaKey(rich, 1, red), ts, red));
    ASSERT_TRUE(old);
    // Red's file for piece 1 is on disk, yet asking for blue must find nothing, or the message
    // would show the picture it no longer names.
    EXPECT_FALSE(MediaStorageService::getImagePath(MediaKey(rich, 1, blue), ts));
    const auto now = test::run(MediaStorageService::downloadImage(MediaKey(rich, 1, blue), ts, blue));
    ASSERT_TRUE(now);
    EXPECT_NE(*old, *now);
    EXPECT_EQ(readAll(*now), "blue");
    EXPECT_EQ(readAll(*old), "red");

    // Beside them: a piece kept under the name without an address, a piece
    // still named, a download under way, and files of other messages (one
    // whose id differs only in case).
    const QString folder = QFileInfo(*now).absolutePath();
    // The name of piece 1 without a digest. Nothing in it tells which address it came from, so it
    // cannot be kept for blue.
    const QString unaddressed = folder + QStringLiteral("/rich~1.jpg");
    write(unaddressed, "older");
    const auto cover = test::run(MediaStorageService::downloadThumbnail(MediaKey(rich, 2, red), ts, red));
    ASSERT_TRUE(cover);
    // Piece 3 is not among the keys kept below; only being an unfinished download spares this
    // file.
    const QString writing = folder + QStringLiteral("/rich~3~0.jpg.tmp");
    write(writing, "partial");
    QStringList others;
    // "Rich" would be hit by a comparison that ignores case, "rich2" by one that looks only at the
    // beginning of the name.
    for (const MediaKey& key : {MediaKey(QStringLiteral("Rich"), 1, red), MediaKey(QStringLiteral("rich2"), 1, red),
                                MediaKey(QStringLiteral("Rich")), MediaKey(QStringLiteral("rich2"))}) {
        const auto other = test::run(MediaStorageService::downloadImage(key, ts, red));
        ASSERT_TRUE(other);
        others << *other;
    }
    // A video kept under the id alone, before its message named an address.
    const auto idOnly = test::run(MediaStorageService::downloadVideo(MediaKey(rich), {}, ts, red));
    ASSERT_TRUE(idOnly);

    // The message's own media by address: one it names no more, one it still names.
    const auto oldVideo = test::run(MediaStorageService::downloadVideo(MediaKey(rich, std::nullopt, red), {}, ts, red));
    const auto ownFile = test::run(
        MediaStorageService::downloadFile(QStringLiteral("a.pdf"), MediaKey(rich, std::nullopt, blue), {}, ts, blue));
    ASSERT_TRUE(oldVideo && ownFile.path);
    // Neither the video from red nor the one kept under the id alone may stand in for blue.
    EXPECT_FALSE(MediaStorageService::getVideoPath(MediaKey(rich, std::nullopt, blue), ts));

    // The list holds what the message still names; its other finished files of that day go. The
    // keys carry no category, and the files checked below lie in images, thumbnails, videos and
    // files, so the sweep has to cover all four.
    test::run(MediaStorageService::dropStaleMedia(
        rich, ts, {MediaKey(rich, 1, blue), MediaKey(rich, 2, red), MediaKey(rich, std::nullopt, blue)}));
    EXPECT_FALSE(QFileInfo::exists(*oldVideo));
    EXPECT_TRUE(QFileInfo::exists(*ownFile.path));
    EXPECT_FALSE(QFileInfo::exists(*old));
    EXPECT_FALSE(QFileInfo::exists(unaddressed));
    EXPECT_FALSE(QFileInfo::exists(*idOnly));
    EXPECT_TRUE(QFileInfo::exists(*now));
    EXPECT_TRUE(QFileInfo::exists(*cover));
    EXPECT_TRUE(QFileInfo::exists(writing));
    for (const QString& other : others) EXPECT_TRUE(QFileInfo::exists(other)) << other.toStdString();
    EXPECT_EQ(MediaStorageService::getImagePath(MediaKey(rich, 1, blue), ts), now);

    const auto sound = test::run(MediaStorageService::downloadAudio(QStringLiteral("voice"), ts, red));
    ASSERT_TRUE(sound);
    // The key has no address and the sound was stored under its id alone, so the two match. The
    // id-only video above went because the list for "rich" held only keys with addresses.
    test::run(MediaStorageService::dropStaleMedia(QStringLiteral("voice"), ts, {MediaKey(QStringLiteral("voice"))}));
    EXPECT_TRUE(QFileInfo::exists(*sound));
}

// Messages as a chat loads them, on two days: each lets go of the files of
// addresses it names no more (a file whose own extension is "tmp" included),
// and keeps the one it names, a download under way and other messages' files.
TEST_F(MediaStorageTest, LoadedMessagesLetGoOfTheFilesTheyNameNoMore) {
    const TwoFiles served;
    const QString& red = served.red;
    const QString& blue = served.blue;
    const qint64 today = justAfterMidnight();
    // 86,400 seconds earlier is 2024-03-04 00:00:30, so this message's files lie in another day's
    // folder.
    const qint64 yesterday = today - 24 * 60 * 60;
    const QString video = QStringLiteral("video"), file = QStringLiteral("file"), other = QStringLiteral("other");

    const auto oldVideo = test::run(MediaStorageService::downloadVideo(MediaKey(video, std::nullopt, red), {}, today, red));
    const auto newVideo = test::run(MediaStorageService::downloadVideo(MediaKey(video, std::nullopt, blue), {}, today, blue));
    // Its finished file ends in ".tmp" because the sender's name does. An unfinished download has
    // its own extension before that, as in "video~0.mp4.tmp", so the ending alone must not spare a
    // file.
    const MediaDownload oldFile = test::run(
        MediaStorageService::downloadFile(QStringLiteral("notes.tmp"), MediaKey(file, std::nullopt, red), {}, yesterday, red));
    const auto others = test::run(MediaStorageService::downloadVideo(MediaKey(other, std::nullopt, red), {}, today, red));
    ASSERT_TRUE(oldVideo && newVideo && oldFile.path && others);
    const QString writing = QFileInfo(*newVideo).absolutePath() + QStringLiteral("/video~0.mp4.tmp");
    write(writing, "partial");

    // Red with "/cover" added is still named, but it is another address: the video fetched from
    // red itself has to go. Each entry brings its own timestamp, so one call works across both
    // days.
    QList<MediaStorageService::MessageMedia> loaded{
        {video, today, {MediaKey(video, std::nullopt, blue), MediaKey(video, std::nullopt, red + QStringLiteral("/cover"))}},
        {file, yesterday, {MediaKey(file, std::nullopt, blue)}}};
    test::run(MediaStorageService::dropStaleMedia(std::move(loaded)));
    EXPECT_FALSE(QFileInfo::exists(*oldVideo));
    EXPECT_FALSE(QFileInfo::exists(*oldFile.path));
    EXPECT_TRUE(QFileInfo::exists(*newVideo));
    EXPECT_TRUE(QFileInfo::exists(writing));
    EXPECT_TRUE(QFileInfo::exists(*others));
}

TEST_F(MediaStorageTest, TwoDownloadsOfOneKeyShareOneTransfer) {
    test::RawServer server;
    server.onRequest = [](QTcpSocket* socket) {
        // 1000 of the announced 4000 bytes make the 25 percent expected below; then the transfer
        // waits for the test to send more.
        socket->write(test::RawServer::head(4000) + QByteArray(1000, 'a'));
    };
    const QString url = server.url(QStringLiteral("/v.mp4"));
    const qint64 ts = justAfterMidnight();
    std::vector<int> first, second, listener, removed;

    // With no transfer under way for this key there is nothing to listen to, and no id is given
    // out.
    EXPECT_FALSE(MediaStorageService::addProgressListener(QStringLiteral("v1"), [](int) {}));
    // The task runs without being awaited, which lets the test watch its progress before
    // collecting the result.
    QCoro::Task<std::optional<QString>> a = MediaStorageService::downloadVideo(
        QStringLiteral("v1"), [&](int v) { first.push_back(v); }, ts, url);
    ASSERT_TRUE(test::waitUntil([&]() { return !first.empty(); }));
    EXPECT_EQ(first.back(), 25);
    EXPECT_TRUE(MediaStorageService::isVideoDownloading(QStringLiteral("v1")));
    EXPECT_EQ(MediaStorageService::getVideoDownloadProgress(QStringLiteral("v1")), 25);

    const auto listenerId =
        MediaStorageService::addProgressListener(QStringLiteral("v1"), [&](int v) { listener.push_back(v); });
    // Two listeners on one key, of which this one is removed at once, show that removal goes by id
    // and leaves the other in place.
    const auto removedId =
        MediaStorageService::addProgressListener(QStringLiteral("v1"), [&](int v) { removed.push_back(v); });
    ASSERT_TRUE(listenerId && removedId);
    EXPECT_NE(*listenerId, *removedId);
    MediaStorageService::removeProgressListener(QStringLiteral("v1"), *removedId);
    // Same key while the first transfer is still running: the call joins it, as the single request
    // counted below proves.
    QCoro::Task<std::optional<QString>> b = MediaStorageService::downloadVideo(
        QStringLiteral("v1"), [&](int v) { second.push_back(v); }, ts, url);

    server.lastSocket()->write(QByteArray(3000, 'b'));
    server.lastSocket()->disconnectFromHost();
    // Both must finish before either result is taken, since one transfer serves them both.
    ASSERT_TRUE(test::waitUntil([&]() { return a.isReady() && b.isReady(); }));
    const auto pathA = test::run(std::move(a));
    const auto pathB = test::run(std::move(b));
    ASSERT_TRUE(pathA);
    EXPECT_EQ(pathA, pathB);
    EXPECT_EQ(readAll(*pathA), QByteArray(1000, 'a') + QByteArray(3000, 'b'));
    EXPECT_EQ(server.requests(), 1);

    EXPECT_EQ(first.back(), 100);
    ASSERT_FALSE(second.empty());
    // The second caller and the listener joined with no event processed in between, so they see
    // the same steps. Neither is told the 25 reached before it joined: their first value is
    // already higher.
    EXPECT_EQ(second, listener);
    EXPECT_EQ(second.back(), 100);
    EXPECT_GT(second.front(), 25);
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(MediaStorageService::isVideoDownloading(QStringLiteral("v1")));
    EXPECT_FALSE(MediaStorageService::getVideoDownloadProgress(QStringLiteral("v1")));
    EXPECT_FALSE(QFileInfo::exists(*pathA + QStringLiteral(".tmp")));
}

// A picture the full disk could not take is not fetched again at once; it
// is after a while, after the cache was cleared, and then it is kept.
TEST_F(MediaStorageTest, AFileTheDiskCouldNotTakeIsFetchedAgainOnlyAfterAWhileOrAClearedCache) {
    ScopedVirtualClock clock;
    test::HttpFake server;
    server.answer(QStringLiteral("/p.jpg"), {200, QByteArray(4096, 'j')});
    const QString url = server.origin() + QStringLiteral("/p.jpg");
    const qint64 ts = 1'709'600'000;
    // Held in an optional so that the disk can get room again in the middle of the test, through
    // reset().
    std::optional<test::FullDisk> full(std::in_place);
    EXPECT_FALSE(test::run(MediaStorageService::downloadImage(QStringLiteral("u1"), ts, url)));
    EXPECT_FALSE(test::run(MediaStorageService::downloadImage(QStringLiteral("u1"), ts, url)));
    EXPECT_EQ(server.seen().size(), 1);
    // Another file is fetched as usual (and fails as well).
    const MediaDownload other = test::run(MediaStorageService::downloadFile(QStringLiteral("a.pdf"), QStringLiteral("u2"), {}, ts, url));
    EXPECT_FALSE(other.path);
    // downloadFile says why it failed; downloadImage above only returns nothing.
    EXPECT_TRUE(other.noSpace);
    EXPECT_EQ(server.seen().size(), 2);

    // Moving by exactly the waiting time is enough to make the next call ask the server again. The
    // clock is not advanced after that, so the last fetch can go through only because the cache
    // was cleared.
    clock->advance(std::chrono::milliseconds(MediaStorageService::kUnstoredRetryMs));
    EXPECT_FALSE(test::run(MediaStorageService::downloadImage(QStringLiteral("u1"), ts, url)));
    EXPECT_EQ(server.seen().size(), 3);
    full.reset();  // room again: the user cleared the cache
    ASSERT_TRUE(MediaStorageService::clearAllCache());
    EXPECT_TRUE(test::run(MediaStorageService::downloadImage(QStringLiteral("u1"), ts, url)));
    EXPECT_EQ(server.seen().size(), 4);
}

// With no length to divide by, progress is the negative count of whole kilobytes, at least one:
// 1000 bytes give -1, 3000 give -2 (2.9 cut down) and 6200 give -6. The sign tells the caller that
// the value is no percentage.
TEST_F(MediaStorageTest, ProgressWithoutContentLengthCountsKilobytes) {
    test::RawServer server;
    server.onRequest = [](QTcpSocket* socket) { socket->write(test::RawServer::head(-1) + QByteArray(1000, 'x')); };
    std::vector<int> values;
    QCoro::Task<MediaDownload> task = MediaStorageService::downloadFile(
        QStringLiteral("log.txt"), QStringLiteral("f1"), [&](int v) { values.push_back(v); }, justAfterMidnight(),
        server.url(QStringLiteral("/f")));
    ASSERT_TRUE(test::waitUntil([&]() { return !values.empty(); }));
    EXPECT_EQ(values.back(), -1);
    // Asked with another name of the same extension, the download is still found by its message
    // id.
    EXPECT_TRUE(MediaStorageService::isFileDownloading(QStringLiteral("f1"), QStringLiteral("other.txt")));
    server.lastSocket()->write(QByteArray(2000, 'x'));  // 3000 bytes
    ASSERT_TRUE(test::waitUntil([&]() { return values.back() == -2; }));
    EXPECT_EQ(MediaStorageService::getFileDownloadProgress(QStringLiteral("f1"), QStringLiteral("log.txt")), -2);
    server.lastSocket()->write(QByteArray(3200, 'x'));  // 6200 bytes
    ASSERT_TRUE(test::waitUntil([&]() { return values.back() == -6; }));
    // No length was announced, so only the close tells the client that the body is complete.
    server.lastSocket()->disconnectFromHost();
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    const auto path = test::run(std::move(task)).path;
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).size(), 6200);
    EXPECT_EQ(values.back(), 100);
    // The last value is left out because it is the 100 sent on completion; all before it must be
    // counts, not percentages.
    for (size_t i = 0; i + 1 < values.size(); ++i) EXPECT_LT(values[i], 0);
}

TEST_F(MediaStorageTest, StalledDownloadTimesOutAndCanBeFetchedAgain) {
    ScopedVirtualClock clock;
    test::RawServer server;
    // 10 of 100 announced bytes, then silence: progress stops at 10.
    server.onRequest = [](QTcpSocket* socket) { socket->write(test::RawServer::head(100) + QByteArray(10, 's')); };
    const QString url = server.url(QStringLiteral("/v"));
    const qint64 ts = justAfterMidnight();
    const QString finalPath = root + QStringLiteral("/videos/2024-03-05/v2.mp4");
    std::vector<int> values;

    QCoro::Task<std::optional<QString>> task =
        MediaStorageService::downloadVideo(QStringLiteral("v2"), [&](int v) { values.push_back(v); }, ts, url);
    ASSERT_TRUE(test::waitUntil([&]() { return !values.empty(); }));
    EXPECT_EQ(values.back(), 10);
    EXPECT_TRUE(QFileInfo::exists(finalPath + QStringLiteral(".tmp")));
    // Lets events already waiting be handled at the old time, before the clock moves.
    QCoreApplication::processEvents();
    // One millisecond short of 60 seconds must not end the transfer; the single millisecond after
    // it must.
    clock->advance(59'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    EXPECT_FALSE(test::run(std::move(task)));
    EXPECT_FALSE(QFileInfo::exists(finalPath + QStringLiteral(".tmp")));
    EXPECT_FALSE(QFileInfo::exists(finalPath));
    EXPECT_FALSE(MediaStorageService::isVideoDownloading(QStringLiteral("v2")));

    // The new handler serves the next connection in full. Two requests in all show that the
    // stalled download was not repeated by itself, and that a stall, unlike a full disk, does not
    // hold back the next call.
    server.onRequest = [](QTcpSocket* socket) {
        socket->write(test::RawServer::head(100) + QByteArray(100, 'v'));
        socket->disconnectFromHost();
    };
    EXPECT_EQ(test::run(MediaStorageService::downloadVideo(QStringLiteral("v2"), {}, ts, url)), finalPath);
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(readAll(finalPath), QByteArray(100, 'v'));
}

// A cover comes without a click: one that trickles in steadily, never
// stalling, is given up once its time is up, its connection closed and
// nothing of it kept.
TEST_F(MediaStorageTest, ACoverThatTricklesIsGivenUpInTimeAndItsConnectionClosed) {
    ScopedVirtualClock clock;
    test::TricklingMediaServer server;
    const qint64 ts = justAfterMidnight();
    auto task = MediaStorageService::downloadThumbnail(QStringLiteral("t1"), ts, server.url(QStringLiteral("/c.jpg")));
    // The clock moves only once bytes are flowing, so that the total time is what gets tested and
    // not a server that never answered.
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 1 && server.sent() > 0; }));
    // Up to one second before the limit the cover must still be loading, although the 60 seconds a
    // silent transfer is given may be long past: bytes keep arriving.
    ASSERT_TRUE(server.passWhileTrickling(clock.get(), kMaxPictureFetchTime - 1s, 10s));
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(server.openConnections(), 1);
    ASSERT_TRUE(server.passWhileTrickling(clock.get(), 1s, 1s));
    // Waits for the server's side as well, since a task could report failure while its connection
    // went on receiving.
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady() && server.openConnections() == 0; }))
        << server.openConnections() << " open after " << server.sent() << " bytes";
    EXPECT_FALSE(test::run(std::move(task)));
    // Lists each file in the folder whatever its extension, so a forgotten ".tmp" would be found
    // too.
    EXPECT_TRUE(QDir(root + QStringLiteral("/thumbnails/2024-03-05")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(MediaStorageTest, ErrorStatusLeavesNoFile) {
    test::HttpFake server;
    server.answer(QStringLiteral("/gone"), {404, "not here"});
    const qint64 ts = justAfterMidnight();
    EXPECT_FALSE(test::run(MediaStorageService::downloadImage(QStringLiteral("g1"), ts, server.origin() + QStringLiteral("/gone"))));
    // The total also counts unfinished files, so zero means that the body of the 404 was stored
    // neither as a picture nor as a leftover.
    EXPECT_EQ(MediaStorageService::getCacheSizeByType().value(QStringLiteral("images")), 0);
}

TEST_F(MediaStorageTest, ClearByAgeAndSizesPerCategory) {
    // Seven days before March 15 is March 8: that folder is due, and March 9 is the oldest one
    // kept.
    ScopedVirtualClock clock(QDateTime(QDate(2024, 3, 15), QTime(11, 0)).toMSecsSinceEpoch());
    const QStringList categories = {QStringLiteral("images"), QStringLiteral("videos"), QStringLiteral("audios"),
                                    QStringLiteral("files"), QStringLiteral("thumbnails")};
    for (const QString& c : categories) {
        write(root + QLatin1Char('/') + c + QStringLiteral("/2024-03-08/a"), "old");
        write(root + QLatin1Char('/') + c + QStringLiteral("/2024-03-09/a"), "kept");
        // The folder name "tmp" is no date, so its age is unknown and clearing by age must leave
        // it.
        write(root + QLatin1Char('/') + c + QStringLiteral("/tmp/a"), "odd");
    }
    // The result counts day folders, here one in each of the five categories.
    EXPECT_EQ(MediaStorageService::clearOldCache(7), 5);
    for (const QString& c : categories) {
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + c + QStringLiteral("/2024-03-08")));
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + c + QStringLiteral("/2024-03-09/a")));
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + c + QStringLiteral("/tmp/a")));
    }

    ASSERT_TRUE(MediaStorageService::clearAllCache());
    EXPECT_TRUE(QDir(root).isEmpty());
    write(root + QStringLiteral("/images/2024-03-09/i1.jpg"), QByteArray(10, 'i'));
    // Unfinished downloads take up space as well: 10 and 5 bytes are reported as 15.
    write(root + QStringLiteral("/images/2024-03-09/i2.jpg.tmp"), QByteArray(5, 'i'));
    const QMap<QString, qint64> sizes = MediaStorageService::getCacheSizeByType();
    EXPECT_EQ(sizes.size(), 5);
    EXPECT_EQ(sizes.value(QStringLiteral("images")), 15);
    // A category without files is still listed with 0; the default of -1 would reveal a missing
    // entry.
    for (const QString& c : categories.mid(1)) EXPECT_EQ(sizes.value(c, -1), 0) << c.toStdString();
}

TEST_F(MediaStorageTest, ClearByAgeReportsAFolderItCouldNotDeleteOrList) {
    ScopedVirtualClock clock(QDateTime(QDate(2024, 3, 15), QTime(11, 0)).toMSecsSinceEpoch());
    write(root + QStringLiteral("/images/2024-03-01/a"), "stuck");
    write(root + QStringLiteral("/videos/2024-03-01/a"), "old");
    // Refuses only the images folder and really deletes the others, so the test can tell whether
    // clearing goes on after a failure. It does: the videos are gone although the result is -1.
    MediaStorageService::setFolderRemoverForTest(
        [](const QString& path) { return !path.contains(QStringLiteral("/images/")) && QDir(path).removeRecursively(); });
    EXPECT_EQ(MediaStorageService::clearOldCache(7), -1);
    // The hook is static and would otherwise affect the tests that follow.
    MediaStorageService::setFolderRemoverForTest({});
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/images/2024-03-01/a")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/videos/2024-03-01")));

    // A category that is a file cannot be listed; nothing due is still 0.
    ASSERT_TRUE(MediaStorageService::clearAllCache());
    write(root + QStringLiteral("/audios"), "not a folder");
    EXPECT_EQ(MediaStorageService::clearOldCache(7), -1);
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/audios")));
    EXPECT_EQ(MediaStorageService::clearOldCache(7), 0);
}

TEST_F(MediaStorageTest, SavedLocalVideoIsCopiedOnce) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("sent.mp4"));
    write(source, "video-1");
    const qint64 ts = justAfterMidnight();
    const auto target = MediaStorageService::saveLocalVideo(source, QStringLiteral("s1"), ts);
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, root + QStringLiteral("/videos/2024-03-05/s1.mp4"));
    EXPECT_EQ(readAll(*target), "video-1");
    // The source now differs from the copy, so a second copying would show in the contents. The
    // second save must return the existing file untouched.
    write(source, "video-2");
    EXPECT_EQ(MediaStorageService::saveLocalVideo(source, QStringLiteral("s1"), ts), target);
    EXPECT_EQ(readAll(*target), "video-1");
    EXPECT_EQ(MediaStorageService::getVideoPath(QStringLiteral("s1"), ts), target);
    EXPECT_FALSE(MediaStorageService::saveLocalVideo(dir.filePath(QStringLiteral("missing.mp4")), QStringLiteral("s2"), ts));
}

// Whatever an address sends, a download writes no more than what the file is
// for allows: a picture or cover kMaxPictureBytes, a video or file the size
// its message declares within the upload limit. A longer announced body is
// refused before anything is written, an endless one is stopped at the bound;
// either way the download fails and leaves no file.
TEST_F(MediaStorageTest, ADownloadWritesNoMoreThanItsBoundAndLeavesNothingWhenItPassesIt) {
    constexpr qint64 kUploadLimit = 64 * 1024;
    test::HttpFake fileServer;
    // The failed answer leaves the service without a limit from the server, so the
    // defaultUploadLimit set below takes effect.
    fileServer.answer(QStringLiteral("/file/file-types"), {500, "{}"});  // the built-in limit applies
    test::ScopedConfig config([&](AppConfig& c) {
        c.fileBaseUrl = fileServer.origin() + QStringLiteral("/file");
        c.defaultUploadLimit = kUploadLimit;
    });
    // Drops a limit that an earlier test may have loaded; the same call at the end keeps these 64
    // KiB from reaching later tests.
    UploadLimitConfig::resetCache();
    const qint64 ts = justAfterMidnight();
    const auto path = [](std::optional<QString> p) { return p; };
    // Each row is one address and one way of fetching it. The bound is the most that may be
    // written to disk, and it is 0 where the announced length alone is reason to refuse. Each row
    // has its own message id, because a refused download is remembered.
    const struct {
        const char* what;
        qint64 announce;  // -1: no length, endless
        qint64 bound;
        const char* folder;
        std::function<std::optional<QString>(const QString& url)> fetch;
    } rows[] = {
        {"endless cover", -1, kMaxPictureBytes, "thumbnails",
         [&](const QString& url) { return path(test::run(MediaStorageService::downloadThumbnail(QStringLiteral("c1"), ts, url))); }},
        {"cover announced over the bound", kMaxPictureBytes + 1, 0, "thumbnails",
         [&](const QString& url) { return path(test::run(MediaStorageService::downloadThumbnail(QStringLiteral("c2"), ts, url))); }},
        {"endless rich-text picture", -1, kMaxPictureBytes, "images",
         [&](const QString& url) {
             return path(test::run(MediaStorageService::downloadImage(MediaKey(QStringLiteral("r1"), 1, url), ts, url)));
         }},
        {"video past its declared size", -1, 4096, "videos",
         [&](const QString& url) { return test::run(MediaStorageService::downloadVideo(QStringLiteral("v1"), {}, ts, url, 4096)); }},
        {"video declaring more than the upload limit", -1, kUploadLimit, "videos",
         [&](const QString& url) {
             // The message declares 6,553,600 bytes, but a sender's figure can only lower the
             // limit, so writing stops at 65,536.
             return test::run(MediaStorageService::downloadVideo(QStringLiteral("v2"), {}, ts, url, 100 * kUploadLimit));
         }},
        {"file announcing more than it declares", 4097, 0, "files",
         [&](const QString& url) {
             return test::run(MediaStorageService::downloadFile(QStringLiteral("a.pdf"), QStringLiteral("f1"), {}, ts, url, 4096)).path;
         }},
        {"file declaring 0 bytes", -1, 0, "files",
         [&](const QString& url) {
             // A declared 0 is a size like any other, not a missing one; read as missing, it would
             // allow the whole upload limit.
             return test::run(MediaStorageService::downloadFile(QStringLiteral("a.pdf"), QStringLiteral("f2"), {}, ts, url, 0)).path;
         }},
        {"voice message declaring no size, past the upload limit", -1, kUploadLimit, "audios",
         [&](const QString& url) { return test::run(MediaStorageService::downloadAudio(QStringLiteral("a1"), ts, url)); }},
        {"voice message past its declared size", -1, 5000, "audios",
         [&](const QString& url) { return test::run(MediaStorageService::downloadAudio(QStringLiteral("a2"), ts, url, 5000)); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Never more than three times the largest bound, for a client without one.
        test::EndlessMediaServer server(3 * kMaxPictureBytes, r.announce);
        test::DownloadWriteMeter meter;
        EXPECT_FALSE(r.fetch(server.url(QStringLiteral("/m"))));
        EXPECT_FALSE(r.fetch(server.url(QStringLiteral("/m"))));  // asked again: not fetched again
        EXPECT_EQ(server.requests(), 1);
        EXPECT_EQ(meter.downloads(), 1);
        // Writing less is fine, since a client may stop before it reaches the bound.
        EXPECT_LE(meter.mostWritten(), r.bound);
        const QString day = root + QLatin1Char('/') + QLatin1String(r.folder) + QStringLiteral("/2024-03-05");
        EXPECT_TRUE(QDir(day).entryList(QDir::Files | QDir::Hidden).isEmpty()) << day.toStdString();
    }

    // A body well within the upload limit but longer than a small declared
    // size (a voice message's 5000 bytes, a file's 0) is refused all the same.
    test::RawServer longer;
    // 6000 bytes are far below the upload limit of 65,536 and the body ends in an orderly way, so
    // nothing but the declared size can make these downloads fail.
    longer.onRequest = [](QTcpSocket* socket) {
        socket->write(test::RawServer::head(-1) + QByteArray(6000, 'l'));
        socket->disconnectFromHost();
    };
    EXPECT_FALSE(test::run(MediaStorageService::downloadAudio(QStringLiteral("a3"), ts, longer.url(QStringLiteral("/a")), 5000)));
    EXPECT_FALSE(test::run(MediaStorageService::downloadFile(QStringLiteral("z.bin"), QStringLiteral("f3"), {}, ts,
                                                             longer.url(QStringLiteral("/f")), 0))
                     .path);
    // Both were asked for (the network stack may ask once more on a
    // connection the server closed at once, on a busy machine).
    EXPECT_GE(longer.requests(), 2);

    // A body of exactly the bound is kept.
    test::RawServer exact;
    // No length is announced, so the client has to count. The 4096th byte must still be accepted,
    // and only one more would be too many.
    exact.onRequest = [](QTcpSocket* socket) {
        socket->write(test::RawServer::head(-1) + QByteArray(4096, 'v'));
        socket->disconnectFromHost();
    };
    const auto kept = test::run(MediaStorageService::downloadVideo(QStringLiteral("v3"), {}, ts, exact.url(QStringLiteral("/v")), 4096));
    ASSERT_TRUE(kept);
    EXPECT_EQ(QFileInfo(*kept).size(), 4096);
    UploadLimitConfig::resetCache();
}

// Sizes go by steps of 1024, and the unit is chosen before rounding: 1048575 bytes are just under
// a megabyte, so they show as "1024.0 KB" and not "1.0 MB".
TEST(MediaStorageText, SizesAndDates) {
    const struct {
        qint64 bytes;
        const char* text;
    } rows[] = {{0, "0 B"},          {1023, "1023 B"},         {1024, "1.0 KB"},           {1536, "1.5 KB"},
                {1048575, "1024.0 KB"}, {5 * 1048576, "5.0 MB"}, {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto& r : rows) EXPECT_EQ(MediaStorageService::formatFileSize(r.bytes), QString::fromUtf8(r.text)) << r.bytes;
    // The day is the local one: 00:00:30 in Shanghai is 16:00:30 UTC on March 4, so a date taken
    // in UTC would fail here.
    EXPECT_EQ(MediaStorageService::timestampToDate(justAfterMidnight()), QStringLiteral("2024-03-05"));
    // 31 seconds back from 00:00:30 is 23:59:59 on the day before.
    EXPECT_EQ(MediaStorageService::timestampToDate(justAfterMidnight() - 31), QStringLiteral("2024-03-04"));
}

}  // namespace
