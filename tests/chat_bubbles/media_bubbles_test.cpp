// The image and video bubbles and the file card: their rules as tables, and
// their downloads against a loopback file server.
#include "../media/media_fakes.h"
#include "hostile_media_server.h"
#include "media_cache_names.h"
#include "test_util.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace velora::test {

namespace {

// Checks the display rules of the media bubbles against tables, then drives real widgets through
// cached, running, failed and refused downloads. The table tests call plain functions. The widget
// tests build a message with one of the helpers, plant a cache file or start a local server for
// it, and read the outcome from the widget, its toast and the requests the server saw. The fixture
// empties the media cache first, since what lies there decides what a bubble shows. Messages and
// planted files share this timestamp, from which the cache's date folder is derived.
constexpr qint64 kTs = 1'700'000'000;

// Keeps the event loop turning for a fixed time. It serves the checks that something does not
// happen, such as a request, where there is no condition to wait for.
void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Creates the date folder but not the file. The caller supplies the full name with its suffix,
// which must match what the widget looks up for that id and address.
QString cachePath(const QString& category, const QString& name) {
    const QString dir = *MediaStorageService::getStorageDir() + QLatin1Char('/') + category + QLatin1Char('/') +
                        MediaStorageService::timestampToDate(kTs);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Returns the fields and not a finished message, so that a test can still change one, such as
// isFromThisDevice. Width and height are those the message claims and need not match the picture.
ChatMessageFields imageFields(const QString& id, const QString& url, std::optional<int> w, std::optional<int> h) {
    ChatMessageFields f;
    f.type = 3;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.timestamp = kTs;
    f.imageUrl = url;
    f.imageWidth = w;
    f.imageHeight = h;
    return f;
}

// Status 2 is a sent message, so the overlay depends on address, cache and download alone. A test
// that needs a further field, such as the cover, takes fields() from the result and builds a new
// message.
ChatMessage video(const QString& id, const QString& url) {
    ChatMessageFields f;
    f.type = 5;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.timestamp = kTs;
    f.status = 2;
    f.videoUrl = url;
    return ChatMessage(f);
}

// `size`: the size the message declares, which bounds its download.
ChatMessage file(const QString& id, const QString& name, const QString& url, bool isSelf = false, qint64 size = 2048) {
    ChatMessageFields f;
    f.type = 2;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.timestamp = kTs;
    f.status = 2;
    f.isSelf = isSelf;
    f.fileName = name;
    f.fileUrl = url;
    // A test whose server sends more than the default 2048 bytes must pass the real size, or the
    // download is stopped for exceeding it.
    f.fileSize = size;
    return ChatMessage(f);
}

class MediaBubbleTest : public ::testing::Test {
protected:
    // A file left by an earlier test would make a bubble start as downloaded. The assertion ends
    // the test here if the cache cannot be emptied.
    void SetUp() override { ASSERT_TRUE(MediaStorageService::clearAllCache()); }
};

// Encodes a picture in memory, for use as the body of a server's answer.
QByteArray jpeg(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

}  // namespace

TEST(MediaBubbleRules, ImageSizes) {
    struct Case {
        std::optional<int> w, h;
        QSize size;
    };
    // The longer side becomes 200, with limits on the width of pictures that are not landscape.
    // 1000x500 gives 200x100. 100x1000 would be 20 wide and is raised to 90, while 900x1000 would
    // be 180 wide and is held at 150. A missing or zero side gives the 150x150 square.
    const Case cases[] = {{1000, 500, {200, 100}}, {500, 1000, {100, 200}}, {100, 1000, {90, 200}},
                          {900, 1000, {150, 200}}, {800, 800, {150, 150}},  {{}, {}, {150, 150}},
                          {0, 500, {150, 150}},    {500, std::nullopt, {150, 150}}};
    // A missing side is printed as -1 when a case fails.
    for (const Case& c : cases)
        EXPECT_EQ(imageDisplaySize(c.w, c.h), c.size) << c.w.value_or(-1) << "x" << c.h.value_or(-1);
}

TEST(MediaBubbleRules, VideoOverlayChoiceAndText) {
    using O = VideoOverlay;
    struct Case {
        bool hasUrl;
        int status;
        std::optional<int> upload, download;
        bool downloaded;
        O overlay;
        const char* text;
    };
    // Upload and download are percentages when not negative. An upload of -1 has no percentage
    // yet, and a negative download counts kilobytes received, so -3 reads "3 KB". Without an
    // address a message in status 1 gets the card; with one it gets the veil, even if the video is
    // already stored.
    const Case cases[] = {
        {false, 1, -1, {}, false, O::UploadCard, "发送中"},
        {false, 1, 30, {}, false, O::UploadCard, "上传中 30%"},
        {false, 2, {}, {}, false, O::Placeholder, ""},       // a peer's video without URL
        {true, 1, 55, {}, false, O::UploadVeil, "55%"},
        {true, 1, -1, {}, true, O::UploadVeil, "发送中"},
        {true, 2, 55, {}, true, O::PlayMark, ""},            // progress alone is no upload once sent
        {true, 2, {}, 100, true, O::PlayMark, ""},
        {true, 2, {}, 100, false, O::DownloadMark, ""},      // 100 alone is not "downloaded"
        {true, 2, {}, {}, false, O::DownloadMark, ""},
        {true, 2, {}, 42, false, O::DownloadVeil, "下载中 42%"},
        {true, 2, {}, -3, false, O::DownloadVeil, "下载中 3 KB"},
    };
    for (const Case& c : cases) {
        const O got = chooseVideoOverlay(c.hasUrl, c.status, c.upload, c.download, c.downloaded);
        EXPECT_EQ(got, c.overlay) << c.text;
        // The text is made from the overlay actually chosen, so a wrong choice can fail both
        // checks.
        EXPECT_EQ(videoOverlayText(got, c.upload, c.download), QString::fromUtf8(c.text));
    }
}

TEST(MediaBubbleRules, FileCardStatusLine) {
    struct Case {
        FileCardInput in;
        const char* text;
        bool red;
        std::optional<double> ring;
        bool tappable;
    };
    // Fields not named keep their defaults. The ring is the percentage divided by 100, so 42 gives
    // 0.42; -1 stays -1.0 for an upload without a percentage, and no value means no ring. A card
    // can be tapped during a download, but not while sending or after a failed send.
    const Case cases[] = {
        {{.isSelf = true, .status = 1, .uploadProgress = 42}, "上传中 42%", false, 0.42, false},
        {{.isSelf = true, .status = 1, .uploadProgress = -1}, "发送中", false, -1.0, false},
        {{.status = 2, .payloadUploading = true}, "对方上传中", false, std::nullopt, false},
        {{.status = 2, .urlEmpty = true}, "对方上传中", false, std::nullopt, false},
        {{.isSelf = true, .status = 3}, "发送失败", true, std::nullopt, false},
        {{.status = 3, .urlEmpty = true}, "对方上传失败", true, std::nullopt, false},
        {{.status = 2, .downloadProgress = 30}, "下载中 30%", false, 0.3, true},
        {{.status = 2, .downloadProgress = 100, .downloaded = true}, "已下载", false, std::nullopt, true},
        {{.status = 2, .downloaded = true}, "已下载", false, std::nullopt, true},
        {{.status = 2}, "未下载", false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const FileCardStatus s = fileCardStatus(c.in);
        EXPECT_EQ(s.text, QString::fromUtf8(c.text));
        // Only red or not red is checked; the other colours are not told apart.
        EXPECT_EQ(s.color == QColor(0xE5, 0x39, 0x35), c.red) << c.text;
        EXPECT_EQ(s.ring.has_value(), c.ring.has_value()) << c.text;
        // Compared only when both have a value; a mismatch in presence has already been reported
        // by the line above. The tolerance allows for rounding in the division.
        if (s.ring && c.ring) {
            EXPECT_NEAR(*s.ring, *c.ring, 1e-9) << c.text;
        }
        EXPECT_EQ(s.tappable, c.tappable) << c.text;
    }
}

TEST(MediaBubbleRules, SizesPayloadAndNames) {
    // The units are powers of 1024: 1,610,612,736 is 1.5 times 1024 cubed. Gigabytes get two
    // decimals and kilobytes one, as 1536 bytes show. Zero is a known size, distinct from a
    // missing one.
    EXPECT_EQ(formatCardFileSize(1'610'612'736), QStringLiteral("1.50 GB"));
    EXPECT_EQ(formatCardFileSize(0), QStringLiteral("0 B"));
    EXPECT_EQ(formatCardFileSize(std::nullopt), QStringLiteral("未知"));
    EXPECT_EQ(formatCardFileSize(1536), QStringLiteral("1.5 KB"));

    // The flag may stand in the payload itself or in JSON text inside custom_elem_data. Text that
    // does not parse counts as not uploading.
    EXPECT_TRUE(payloadSaysUploading(QJsonObject{{"custom_elem_data", R"({"uploading":true})"}}));
    EXPECT_TRUE(payloadSaysUploading(QJsonObject{{"uploading", true}}));
    EXPECT_FALSE(payloadSaysUploading(QJsonObject{{"custom_elem_data", "not json"}}));

    // Direction overrides and controls from another user are dropped.
    EXPECT_EQ(displayFileName(QString::fromUtf8("inv\u202Eexe.txt\n")), QStringLiteral("invexe.txt"));
    // The name consists only of a right-to-left mark, so nothing is left after cleaning and the
    // fallback name is used.
    EXPECT_EQ(displayFileName(QStringLiteral("\u200F")), QStringLiteral("未知文件"));
}

TEST_F(MediaBubbleTest, FileWithoutDotIsLookedUpAsBinAndFolderErrorsAreClassified) {
    // "report" has no suffix to take over, so the stored file ends in .bin. It is written before
    // the card is built, because the card is asked for its status right afterwards.
    QFile cached(cachePath(QStringLiteral("files"),
                           addressedCacheName(QStringLiteral("f1"), QStringLiteral("https://h/f")) + QStringLiteral(".bin")));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write("x");
    cached.close();
    FileMessageWidget card(file(QStringLiteral("f1"), QStringLiteral("report"), QStringLiteral("https://h/f")));
    EXPECT_EQ(card.cardStatus().text, QStringLiteral("已下载"));
    EXPECT_EQ(card.localPath(), QFileInfo(cached).filePath());

    QList<QUrl> opened;
    // Stands in for the desktop's folder opener: it records the address and reports failure, which
    // the card must turn into NoApplication.
    card.setFolderOpener([&](const QUrl& url) {
        opened.append(url);
        return false;
    });
    // A missing folder is detected before the opener is called; the count of one below proves that
    // this call never reached it.
    EXPECT_EQ(card.openLocalFolder(QStringLiteral("/nonexistent/velora")), OpenFolderResult::NotFound);
    QTemporaryDir dir;
    EXPECT_EQ(card.openLocalFolder(dir.path()), OpenFolderResult::NoApplication);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(dir.path()));
    if (geteuid() != 0) {  // the superuser reads every folder
        QDir().mkpath(dir.path() + QStringLiteral("/closed"));
        // Leaves write permission only, so the folder exists but cannot be read, which must be
        // told apart from a missing one.
        QFile::setPermissions(dir.path() + QStringLiteral("/closed"), QFile::WriteOwner);
        EXPECT_EQ(card.openLocalFolder(dir.path() + QStringLiteral("/closed")), OpenFolderResult::NoPermission);
    }
    EXPECT_EQ(FileMessageWidget::openFolderErrorMessage(OpenFolderResult::NoPermission),
              QStringLiteral("没有权限打开该位置"));
}

// A message can carry a local path where an address belongs. The file exists in both halves of
// this test, so the difference lies in who sent the message: a peer must not make the card point
// at a file on this machine.
TEST_F(MediaBubbleTest, APeersLocalPathIsNotTakenAsDownloaded) {
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("secret.txt"));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FileMessageWidget peer(file(QStringLiteral("f2"), QStringLiteral("secret.txt"), local));
    EXPECT_EQ(peer.cardStatus().text, QStringLiteral("未下载"));
    EXPECT_FALSE(peer.effectiveLocalPath());

    // The same path counts as downloaded once the message is the user's own and was sent from this
    // device.
    ChatMessage own = file(QStringLiteral("f3"), QStringLiteral("secret.txt"), local, true)
                          .copyWith({.isFromThisDevice = true});
    FileMessageWidget mine(own);
    EXPECT_EQ(mine.cardStatus().text, QStringLiteral("已下载"));
    EXPECT_EQ(mine.effectiveLocalPath(), local);
}

TEST_F(MediaBubbleTest, CachedImageShowsWithoutDownload) {
    HttpFake server;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(cachePath(QStringLiteral("images"),
                                       addressedCacheName(QStringLiteral("i1"), server.origin() + QStringLiteral("/i.jpg")) +
                                           QStringLiteral(".jpg")),
                             "JPG"));
    // The message claims 1000x500 while the stored picture is 40x20. The view is 200x100 before
    // the picture has loaded, so its size comes from the message.
    ImageMessage view(ChatMessage(imageFields(QStringLiteral("i1"), server.origin() + QStringLiteral("/i.jpg"), 1000, 500)),
                      false, {}, false);
    view.show();
    EXPECT_EQ(view.size(), QSize(200, 100));
    // The look into the cache finishes later, through the event loop, so right after show() the
    // view is still loading.
    EXPECT_EQ(view.shows(), ImageMessage::Shows::Loading);
    ASSERT_TRUE(waitUntil([&] { return view.shows() == ImageMessage::Shows::Picture; }));
    EXPECT_TRUE(view.localPath());
    EXPECT_EQ(view.pictureSource(), *view.localPath());
    // Gives an unwanted request time to reach the server before its absence is checked.
    pump(100);
    EXPECT_TRUE(server.seen().isEmpty());
}

TEST_F(MediaBubbleTest, CachedVideoCoverShowsWithoutAskingTheNetwork) {
    HttpFake server;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ChatMessageFields f = video(QStringLiteral("vc1"), server.origin() + QStringLiteral("/v.mp4")).fields();
    f.videoCoverUrl = server.origin() + QStringLiteral("/cover.jpg");
    // The cover's cache name is made from the cover address, not from the video's.
    ASSERT_TRUE(picture.save(
        cachePath(QStringLiteral("thumbnails"), addressedCacheName(QStringLiteral("vc1"), *f.videoCoverUrl) + QStringLiteral(".jpg")),
        "JPG"));
    VideoMessage bubble{ChatMessage(f), false, {}, false};
    // No events have run since the constructor, so the stored cover must already have been found
    // there.
    ASSERT_TRUE(bubble.localThumbnailPath());
    pump(200);
    EXPECT_TRUE(server.seen().isEmpty());
}

// Every thread of the shared pool kept busy while this lives, as by a slow
// disk: work queued on it meanwhile (a view's look into the media cache)
// waits until this goes.
class BusyPool {
public:
    // Queues one blocking task for each thread and returns only once all of them run. Without that
    // wait a view made next could still get a free thread for its lookup.
    BusyPool() {
        for (int i = 0; i < threads_; ++i) {
            QThreadPool::globalInstance()->start([this] {
                started_.release();
                gate_.acquire();
                left_.release();
            });
        }
        started_.acquire(threads_);
    }
    // Opens the gate and waits until each task has passed it. The tasks use the semaphores of this
    // object, which therefore must not go before they are done.
    ~BusyPool() {
        gate_.release(threads_);
        left_.acquire(threads_);
    }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

private:
    // Read once, so that the constructor and the destructor count the same number of tasks even if
    // the pool's limit changes in between.
    const int threads_ = QThreadPool::globalInstance()->maxThreadCount();
    QSemaphore started_;
    QSemaphore gate_;
    QSemaphore left_;
};

// A picture the media cache does not hold is fetched once, by the picture
// loader alone: the bubble keeps no copy of its own, and one that failed is
// not fetched again by the view.
TEST_F(MediaBubbleTest, ImageViewGoneDuringLookupStartsNoDownloadAndAFailedPictureIsFetchedOnce) {
    HttpFake server;
    server.answer(QStringLiteral("/i.jpg"), {404, "no"});
    const QString url = server.origin() + QStringLiteral("/i.jpg");
    {
        // The view goes while its look into the media cache is still on the way.
        auto pool = std::make_unique<BusyPool>();
        // Built while the pool is full, so its lookup stays queued.
        auto view = std::make_unique<ImageMessage>(ChatMessage(imageFields(QStringLiteral("i2"), url, {}, {})), false,
                                                   MediaListSource(), false);
        // The order is the point: the view is destroyed first, and only then does the pool let the
        // lookup run, for a view that no longer exists.
        view.reset();
        pool.reset();
        pump(200);
        EXPECT_TRUE(server.seen().isEmpty());
    }
    // Uses the same address as the view above. That one caused no request, so a count of one
    // belongs to this view alone.
    ImageMessage view(ChatMessage(imageFields(QStringLiteral("i3"), url, {}, {})), false, {}, false);
    view.show();
    // Waits for both conditions, so that a placeholder shown before the request has arrived is not
    // taken for the final state.
    ASSERT_TRUE(waitUntil([&] { return view.shows() == ImageMessage::Shows::Placeholder && !server.seen().isEmpty(); }));
    pump(200);
    EXPECT_EQ(server.seen().size(), 1);
    EXPECT_FALSE(view.localPath());
    const QDir images(*MediaStorageService::getStorageDir() + QStringLiteral("/images"));
    // Passes if the folder was never created as well as if it is empty.
    EXPECT_FALSE(images.exists() && !images.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(MediaBubbleTest, VideoOfUnknownSizeCountsKilobytesThenPlays) {
    RawServer server;
    // No length is announced and the body comes in three pieces with pauses, so that progress is
    // seen in between: 1500 bytes are 1 KB, 2600 are 2 KB. Closing the connection marks the end of
    // the body. The guarded pointers cover a socket that goes before its timer fires.
    server.onRequest = [](QTcpSocket* socket) {
        socket->write(RawServer::head(-1) + QByteArray(1500, 'v'));
        QPointer<QTcpSocket> s(socket);
        QTimer::singleShot(150, socket, [s] { if (s) s->write(QByteArray(1100, 'v')); });
        QTimer::singleShot(300, socket, [s] { if (s) s->write(QByteArray(1100, 'v')); });
        QTimer::singleShot(450, socket, [s] { if (s) s->disconnectFromHost(); });
    };
    VideoMessage bubble(video(QStringLiteral("v1"), server.url(QStringLiteral("/v.mp4"))), false, {}, false);
    QStringList texts;
    QObject::connect(&bubble, &VideoMessage::overlayChanged, [&] {
        // Keeps a text only when it differs from the last one, since the signal may come more than
        // once for the same text.
        if (texts.isEmpty() || texts.last() != bubble.overlayText()) texts.append(bubble.overlayText());
    });
    EXPECT_EQ(bubble.overlay(), VideoOverlay::DownloadMark);
    auto first = bubble.startDownload();
    // The second call joins the running download instead of starting another, which the single
    // request below confirms. The veil shows at once, before any byte has arrived.
    auto second = bubble.startDownload();  // the second tap
    EXPECT_EQ(bubble.overlay(), VideoOverlay::DownloadVeil);
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("下载中 1 KB"))) << texts.join(',').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("下载中 2 KB"))) << texts.join(',').toStdString();
    EXPECT_EQ(bubble.overlay(), VideoOverlay::PlayMark);
    EXPECT_TRUE(bubble.localVideoPath());
}

TEST_F(MediaBubbleTest, FailedVideoDownloadShowsTheNoticeAndTheMarkAgain) {
    HttpFake server;
    server.answer(QStringLiteral("/v.mp4"), {500, "no"});
    QWidget window;
    window.resize(400, 300);
    auto* bubble = new VideoMessage(video(QStringLiteral("v2"), server.origin() + QStringLiteral("/v.mp4")), false,
                                    {}, false, &window);
    window.show();
    run(bubble->startDownload());
    // After the failure the bubble is back where it started, with no progress left over, so it can
    // be tapped again.
    EXPECT_EQ(bubble->overlay(), VideoOverlay::DownloadMark);
    EXPECT_FALSE(bubble->downloadProgress());
    EXPECT_EQ(ToastUtils::currentText(bubble), QStringLiteral("视频下载失败"));
}

TEST_F(MediaBubbleTest, RebuiltFileCardPicksUpTheRunningDownload) {
    RawServer server;
    QPointer<QTcpSocket> held;
    // Sends half of the 4000 announced bytes and keeps the socket, so the download stands at 50 %
    // until the test writes the rest.
    server.onRequest = [&](QTcpSocket* socket) {
        socket->write(RawServer::head(4000) + QByteArray(2000, 'f'));
        held = socket;
    };
    const ChatMessage message =
        file(QStringLiteral("f4"), QStringLiteral("a.txt"), server.url(QStringLiteral("/a.txt")), false, 4000);
    auto first = std::make_unique<FileMessageWidget>(message);
    // Replaces the real opener, so that a finished download opens no folder on the desktop.
    first->setFolderOpener([](const QUrl&) { return true; });
    auto download = first->startDownload();
    ASSERT_TRUE(waitUntil([&] { return first->downloadProgress() == 50; }));
    EXPECT_EQ(first->cardStatus().text, QStringLiteral("下载中 50%"));
    // The card goes while its download runs. The download must not depend on it.
    first.reset();

    FileMessageWidget second(message);
    // Read without running any events, so the new card has taken the progress from the running
    // download while being built.
    EXPECT_EQ(second.cardStatus().text, QStringLiteral("下载中 50%"));
    // The socket still being there shows that destroying the first card did not break off the
    // transfer.
    ASSERT_TRUE(held);
    held->write(QByteArray(2000, 'f'));
    held->disconnectFromHost();
    run(std::move(download));
    // The second card did not start the download and learns of its end through the event loop,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return second.cardStatus().text == QStringLiteral("已下载"); }))
        << second.cardStatus().text.toStdString();
    EXPECT_TRUE(second.localPath());
}

TEST_F(MediaBubbleTest, FileTapConfirmsDownloadsAndOpensTheFolderThenShowsDetails) {
    HttpFake server;
    server.answer(QStringLiteral("/r.pdf"), {200, "pdf-bytes"});
    QWidget window;
    window.resize(500, 400);
    auto* card = new FileMessageWidget(file(QStringLiteral("f9"), QStringLiteral("r.pdf"),
                                            server.origin() + QStringLiteral("/r.pdf")), &window);
    QList<QUrl> opened;
    card->setFolderOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    window.show();

    // Runs up to the question before it returns, so the dialog can be looked up without waiting.
    // The task is run to its end only after the click has answered it.
    auto tap = card->handleDownload();
    ConfirmDialog* confirm = DialogUtil::openDialog(card);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->confirmButton()->text(), QStringLiteral("接收"));
    confirm->confirmButton()->click();
    run(std::move(tap));
    EXPECT_EQ(card->cardStatus().text, QStringLiteral("已下载"));
    EXPECT_EQ(ToastUtils::currentText(card), QStringLiteral("文件已下载"));
    ASSERT_EQ(opened.size(), 1);
    // It is the folder holding the file that gets opened, not the file itself.
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(*card->localPath()).absolutePath()));

    // The file is stored now, so the same tap shows its details. Confirming opens the folder a
    // second time, and the request count stays at one.
    auto details = card->handleDownload();
    ConfirmDialog* shown = DialogUtil::openDialog(card);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->cancelButton()->text(), QStringLiteral("关闭"));
    shown->confirmButton()->click();
    run(std::move(details));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(server.seen().size(), 1);

    // The user's own message without an address asks nothing and answers with a notice straight
    // away.
    auto* empty = new FileMessageWidget(file(QStringLiteral("f10"), QStringLiteral("x.txt"), QString(), true), &window);
    run(empty->handleDownload());
    EXPECT_EQ(ToastUtils::currentText(empty), QStringLiteral("文件URL为空"));
}

// The size a file card and its "接收文件" dialog show is what its download
// may write: a file declaring 0 bytes shows "0 B", writes nothing past 0 and
// fails; one declaring no size does not claim "0 B".
TEST_F(MediaBubbleTest, AFileShowsTheSizeItDeclaresAndItsDownloadWritesNoMore) {
    EndlessMediaServer endless(1024 * 1024);  // a client without a bound stops here
    DownloadWriteMeter meter;
    QWidget window;
    window.resize(500, 400);
    auto* zero = new FileMessageWidget(
        file(QStringLiteral("f20"), QStringLiteral("z.bin"), endless.url(QStringLiteral("/z.bin")), false, 0), &window);
    ChatMessageFields unsized = file(QStringLiteral("f21"), QStringLiteral("u.bin"), endless.url(QStringLiteral("/u.bin"))).fields();
    // file() always declares a size, so it is removed here to get a message with none, as opposed
    // to one declaring 0.
    unsized.fileSize.reset();
    auto* unknown = new FileMessageWidget(ChatMessage(unsized), &window);
    // Moves the second card down, as both would otherwise lie at the window's corner.
    unknown->move(0, 150);
    window.show();
    // Clicks the card and answers the dialog it opens; the dialog's text.
    const auto ask = [&](FileMessageWidget* card, bool accept) -> QString {
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        ConfirmDialog* dialog = nullptr;
        // Stores the dialog while waiting for it. If none appears the text is empty, so the
        // caller's comparison fails instead of a null pointer being used.
        if (!waitUntil([&] { return (dialog = DialogUtil::openDialog(card)) && dialog->isVisible(); })) return {};
        const auto* content = dialog->findChild<QLabel*>(QStringLiteral("confirmContent"));
        const QString text = content ? content->text() : QString();
        QTest::mouseClick(accept ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        // Waits until the dialog is gone, so that the next call cannot pick up the old one.
        EXPECT_TRUE(waitUntil([&] { return !DialogUtil::openDialog(card); }));
        return text;
    };

    EXPECT_EQ(unknown->cardSizeText(), QStringLiteral("大小未知"));
    // Declined, so this card starts no download and the counts below belong to the other one
    // alone.
    EXPECT_EQ(ask(unknown, false), QStringLiteral("文件名: u.bin\n大小: 未知"));

    // The refusal says why, also when asked again (not fetched again).
    const QString refused = QStringLiteral("文件下载失败：文件大小超过声明的大小，已停止下载");
    EXPECT_EQ(zero->cardSizeText(), QStringLiteral("0 B"));
    EXPECT_EQ(ask(zero, true), QStringLiteral("文件名: z.bin\n大小: 0 B"));
    EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentText(zero) == refused; }))
        << meter.mostWritten() << " bytes written, " << ToastUtils::currentText(zero).toStdString();
    EXPECT_EQ(zero->cardStatus().text, QStringLiteral("未下载"));
    // The first notice is removed, so the same text can only be found again if the second attempt
    // shows its own.
    if (QWidget* toast = ToastUtils::currentToast(zero)) delete toast;
    ask(zero, true);
    EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentText(zero) == refused; }));
    // Two accepted dialogs but one download: the refusal is remembered and repeated without asking
    // the server again.
    EXPECT_EQ(meter.downloads(), 1);
    EXPECT_EQ(meter.mostWritten(), 0);
    // Hidden files are included, so a partial file under a dotted name would be found as well.
    QDirIterator kept(*MediaStorageService::getStorageDir() + QStringLiteral("/files"), QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    EXPECT_FALSE(kept.hasNext()) << kept.next().toStdString();
}

TEST_F(MediaBubbleTest, APeersLocalImagePathIsNotRead) {
    QTemporaryDir dir;
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString local = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(picture.save(local));
    ImageMessage peer(ChatMessage(imageFields(QStringLiteral("i4"), local, 10, 10)), false, {}, false);
    peer.show();
    // Waits for any end of loading, so that the next check tells which one it was.
    ASSERT_TRUE(waitUntil([&] { return peer.shows() != ImageMessage::Shows::Loading; }));
    EXPECT_EQ(peer.shows(), ImageMessage::Shows::Placeholder);
    EXPECT_TRUE(peer.pictureSource().isEmpty());

    ChatMessageFields own = imageFields(QStringLiteral("i5"), local, 10, 10);
    // The mark for this device is the only change besides the id, and it is enough to have the
    // local picture read.
    own.isFromThisDevice = true;
    ImageMessage mine{ChatMessage(own), false, {}, false};
    mine.show();
    ASSERT_TRUE(waitUntil([&] { return mine.shows() == ImageMessage::Shows::Picture; }));
}

TEST_F(MediaBubbleTest, AFileDownloadOnAFullDiskSaysSoAndKeepsNothing) {
    HttpFake server;
    // The body is exactly as long as the message declares, so the size limit cannot be what stops
    // this download; only the full disk can.
    server.answer(QStringLiteral("/big.pdf"), {200, QByteArray(256 * 1024, 'p')});
    const FullDisk full;
    QWidget window;
    window.resize(500, 400);
    auto* card = new FileMessageWidget(file(QStringLiteral("f11"), QStringLiteral("big.pdf"),
                                            server.origin() + QStringLiteral("/big.pdf"), false, 256 * 1024),
                                       &window);
    window.show();

    auto tap = card->handleDownload();
    ConfirmDialog* confirm = DialogUtil::openDialog(card);
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    run(std::move(tap));
    EXPECT_EQ(ToastUtils::currentText(card), QStringLiteral("文件下载失败：磁盘空间不足，请清理磁盘空间后重试"));
    EXPECT_EQ(card->cardStatus().text, QStringLiteral("未下载"));
    EXPECT_FALSE(card->localPath());
    const QString files = *MediaStorageService::getStorageDir() + QStringLiteral("/files");
    // No folder at all is accepted too, as nothing may have been created.
    EXPECT_TRUE(QDir(files).entryList(QDir::Files | QDir::Hidden, QDir::NoSort).isEmpty() ||
                !QDir(files).exists());
}

// The chat is opened three times while the media cache's disk is full: its
// picture is shown each time, and fetched only the first time, once.
TEST_F(MediaBubbleTest, APictureThatCouldNotBeStoredIsNotFetchedAgainWhenItsChatOpensAgain) {
    HttpFake server;
    server.answer(QStringLiteral("/unstored.jpg"), {200, jpeg(QSize(64, 48))});
    const QString url = server.origin() + QStringLiteral("/unstored.jpg");
    const FullDisk full;
    int fetchesAfterFirstOpen = 0;
    // Each round builds a new view and destroys it at the end, as closing and opening the chat
    // does. Id and address stay the same throughout.
    for (int open = 0; open < 3; ++open) {
        ImageMessage view(ChatMessage(imageFields(QStringLiteral("i9"), url, 64, 48)), false, {}, false);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.shows() == ImageMessage::Shows::Picture; })) << "open " << open;
        if (open == 0) {
            // The view's picture alone: the bubble fetches no copy of its own.
            ASSERT_TRUE(waitUntil([&] { return server.seen().size() == 1; }));
            // Leaves time for a second request to show up before the count is taken as the
            // reference for the later rounds.
            pump(200);
            fetchesAfterFirstOpen = int(server.seen().size());
        } else {
            pump(300);
        }
        // The picture is on screen although no file holds it, so a later round cannot have taken
        // it from the cache folder.
        EXPECT_FALSE(view.localPath());
    }
    EXPECT_EQ(server.seen().size(), fetchesAfterFirstOpen);
}

}  // namespace velora::test
