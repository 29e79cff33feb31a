// The image and video views of the preview window, over a fake player and a
// loopback file server.
#include "../media/media_fakes.h"
#include "fake_preview_player.h"
#include "media_cache_names.h"
#include "test_images.h"
#include "test_util.h"

#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"
#include "features/chat/presentation/widgets/preview_views/video_preview_widget.h"
#include "platform/clock/clock.h"
#include "shared/media/media_storage_service.h"
#include "shared/widgets/network_image_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QStringList>
#include <QTest>

namespace velora::test {
namespace {

// Shared by both message builders and by cachePath, which derives its folder from it, so a planted
// file lies under the date of the message that looks for it.
constexpr qint64 kTs = 1'700'000'000;

// Gives the path storage folder / category / date / name and creates the folders, not the file, so
// a test can open it for writing straight away. The storage folder is dereferenced unchecked, so
// MediaStorageService::init() has to run first, as the callers do.
QString cachePath(const QString& category, const QString& name) {
    const QString dir = *MediaStorageService::getStorageDir() + QLatin1Char('/') + category + QLatin1Char('/') +
                        MediaStorageService::timestampToDate(kTs);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// A video as the preview gets the client's videos: a custom message's.
ChatMessage videoMessage(const QString& id, std::optional<QString> url) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 2;
    f.timestamp = kTs;
    f.videoUrl = std::move(url);
    return ChatMessage(f);
}

// The address goes into the message unchanged; the tests pass web addresses, paths on disk and an
// empty string.
ChatMessage imageMessage(const QString& id, const QString& url) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 3;
    f.timestamp = kTs;
    f.imageUrl = url;
    return ChatMessage(f);
}

// Views run on a virtual clock and get their players from FakePlayers, so a test decides when the
// player delay passes, when a video is ready, ends or fails. The views are locals of the test
// bodies, so they go before the clock, the players and the counters their callbacks write to.
class VideoPreviewTest : public ::testing::Test {
protected:
    // The view once it has stayed long enough for its player (`stay`).
    std::unique_ptr<VideoPreviewWidget> make(const ChatMessage& message, bool stay = true) {
        auto view = std::make_unique<VideoPreviewWidget>(
            message, [this]() { ++saves; }, [this](VideoPreviewWidget* state) { handed = state; }, nullptr,
            players.factory());
        view->resize(640, 400);
        view->show();
        // Virtual time jumps by exactly the delay, so with `stay` the player has been built by the
        // time make returns. Without it the test has to advance the clock itself.
        if (stay) clock->advance(VideoPreviewWidget::kPlayerDelay);
        return view;
    }
    void tap(QWidget* view) { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(320, 100)); }

    ScopedVirtualClock clock;
    FakePlayers players;
    int saves = 0;
    // The view that last handed itself over, not owned. It isn't cleared when that view goes, so
    // compare it only while the view is alive.
    VideoPreviewWidget* handed = nullptr;
};

TEST_F(VideoPreviewTest, ACachedCopyWinsOverTheUrl) {
    MediaStorageService::init();
    const QString cached = cachePath(QStringLiteral("videos"),
                                     addressedCacheName(QStringLiteral("v-cached"), QStringLiteral("https://files.test/v.mp4")) +
                                         QStringLiteral(".mp4"));
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content doesn't matter: only the address given to the player is compared.
    file.write("not really a video");
    file.close();

    auto view = make(videoMessage(QStringLiteral("v-cached"), QStringLiteral("https://files.test/v.mp4")));
    EXPECT_EQ(handed, view.get());
    ASSERT_TRUE(players.last());
    EXPECT_EQ(players.last()->opened, QUrl::fromLocalFile(cached));

    // Same address but another message id: the cache name is built from both, so the copy planted
    // for v-cached isn't taken and the player gets the address itself.
    auto streamed = make(videoMessage(QStringLiteral("v-remote"), QStringLiteral("https://files.test/v.mp4")));
    EXPECT_EQ(players.last()->opened, QUrl(QStringLiteral("https://files.test/v.mp4")));
}

TEST_F(VideoPreviewTest, NoSourceFailsAtOnce) {
    // A missing address and an empty one have to end the same way.
    for (const std::optional<QString>& url : {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto view = make(videoMessage(QStringLiteral("v-none"), url));
        EXPECT_TRUE(view->hasError());
        // make has already let the delay pass, so an empty list means that no player is coming,
        // not that it is still due.
        EXPECT_TRUE(players.made.isEmpty());
        EXPECT_FALSE(view->controls()->isVisible());
    }
}

TEST_F(VideoPreviewTest, PlaysWhenReadyPausesAtTheEndAndRestartsFromTheStart) {
    auto view = make(videoMessage(QStringLiteral("v1"), QStringLiteral("https://files.test/v.mp4")));
    FakePreviewPlayer* player = players.last();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->plays, 0);
    // 75,000 ms are 75 s, one minute and 15 seconds, hence 01:15 as the total below. Playing
    // starts here, without a tap; before this the player had been opened but not played.
    player->becomeReady(75'000);
    EXPECT_TRUE(view->isInitialised());
    EXPECT_EQ(player->plays, 1);
    EXPECT_EQ(view->timeText(), QStringLiteral("00:00 / 01:15"));

    player->reachEnd();
    EXPECT_TRUE(view->hasEnded());
    EXPECT_EQ(player->pauses, 1);

    // After the end the toggle first seeks to 0 and then plays, the second play in all. That
    // clears the ended state, so the next toggle is a plain pause.
    view->togglePlayPause();
    EXPECT_EQ(player->seeks, QList<qint64>{0});
    EXPECT_EQ(player->plays, 2);
    EXPECT_FALSE(view->hasEnded());
    view->togglePlayPause();
    EXPECT_FALSE(player->playing);
}

TEST_F(VideoPreviewTest, TapsToggleTheBarOnlyOnceThePlayerIsReady) {
    auto view = make(videoMessage(QStringLiteral("v2"), QStringLiteral("https://files.test/v.mp4")));
    tap(view.get());
    // Two separate states: controlsShown is what the taps switch, while the bar is visible only if
    // the player is ready as well. This early tap must leave the first one true, or the bar would
    // stay hidden when the player becomes ready.
    EXPECT_TRUE(view->controlsShown());
    EXPECT_FALSE(view->controls()->isVisible());

    players.last()->becomeReady(10'000);
    EXPECT_TRUE(view->controls()->isVisible());
    tap(view.get());
    EXPECT_FALSE(view->controlsShown());
    EXPECT_FALSE(view->controls()->isVisible());
    tap(view.get());
    EXPECT_TRUE(view->controls()->isVisible());
    EXPECT_EQ(saves, 0);

    // A hold without moving saves; the bar stays as it is.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(320, 100));
    // The clock moves between press and release, so the hold costs no real time.
    clock->advance(std::chrono::milliseconds(500));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(320, 100));
    EXPECT_EQ(saves, 1);
    // The release that ends a hold must not count as a tap too, which would have hidden the bar.
    EXPECT_TRUE(view->controlsShown());
}

TEST_F(VideoPreviewTest, ReleaseSilencesAndFreesThePlayer) {
    auto view = make(videoMessage(QStringLiteral("v3"), QStringLiteral("https://files.test/v.mp4")));
    // A QPointer turns null when its object is destroyed, which lets the test tell a player let go
    // of from one already deleted.
    QPointer<FakePreviewPlayer> player = players.last();
    player->becomeReady(10'000);
    view->releasePlayer();
    EXPECT_EQ(view->player(), nullptr);
    ASSERT_TRUE(player);  // freed later, never during the call
    EXPECT_EQ(player->volume, 0);
    EXPECT_FALSE(player->playing);
    EXPECT_FALSE(view->controls()->isVisible());
    // Being initialised outlasts the player, so it doesn't mean that player() can be used.
    EXPECT_TRUE(view->isInitialised());
    // No event loop runs here, so the deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(player);
}

// Stepping past a video builds no player for it; one that fails is let go.
TEST_F(VideoPreviewTest, ThePlayerComesOnlyToAViewThatStaysAndGoesWhenItFails) {
    {
        auto passed = make(videoMessage(QStringLiteral("v4"), QStringLiteral("https://files.test/v.mp4")), false);
        // One millisecond short of the delay: still no player.
        clock->advance(VideoPreviewWidget::kPlayerDelay - std::chrono::milliseconds(1));
        EXPECT_EQ(passed->player(), nullptr);
        // Releasing before there is a player has to call off the pending one as well, or the next
        // advance would build it for a closed window.
        passed->releasePlayer();  // the window closed meanwhile
        clock->advance(VideoPreviewWidget::kPlayerDelay);
        EXPECT_EQ(passed->player(), nullptr);
    }
    auto gone = make(videoMessage(QStringLiteral("v5"), QStringLiteral("https://files.test/v.mp4")), false);
    // Destroyed while the delay is still running; the clock then passes the moment at which the
    // player would have been built.
    gone.reset();
    clock->advance(VideoPreviewWidget::kPlayerDelay);
    // Covers both views above, since the list belongs to the whole test.
    EXPECT_TRUE(players.made.isEmpty());

    auto view = make(videoMessage(QStringLiteral("v6"), QStringLiteral("https://files.test/v.mp4")));
    QPointer<FakePreviewPlayer> player = players.last();
    ASSERT_TRUE(player);
    // The player is the sender here, so deleting it during the emission would destroy it under its
    // own signal. The view drops its pointer at once, and the object is expected gone only after
    // deferred deletions are delivered.
    Q_EMIT player->failed(QStringLiteral("not a video"));
    EXPECT_TRUE(view->hasError());
    EXPECT_EQ(view->player(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(player);
}

TEST(VideoPreviewFormatTest, MinutesAndSecondsWithinTheHour) {
    struct Case {
        qint64 ms;
        const char* text;
    };
    // Hours are dropped: 3,725,000 ms are 62 minutes and 5 seconds, shown as 02:05. Parts of a
    // second are cut, not rounded, so 59,999 ms stay at 00:59.
    for (const Case& c : {Case{0, "00:00"}, Case{75'000, "01:15"}, Case{3'725'000, "02:05"}, Case{59'999, "00:59"}})
        EXPECT_EQ(VideoPreviewWidget::formatDuration(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

class ImagePreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        cache = std::make_unique<NetworkImageCache>(dir.filePath(QStringLiteral("pictures")));
        MediaStorageService::init();
    }
    std::unique_ptr<ImagePreviewWidget> make(const ChatMessage& message) {
        auto view = std::make_unique<ImagePreviewWidget>(message, nullptr, cache.get());
        view->resize(400, 300);
        view->show();
        return view;
    }
    // True once loading is over, whether the picture is shown or failed, so callers check the
    // status next. False means the wait ran out.
    static bool settled(const ImagePreviewWidget& view) {
        return waitUntil([&view]() { return view.status() != ImagePreviewWidget::Status::loading; });
    }

    // Declared before the cache, so it is destroyed after it: the cache keeps its files in this
    // folder.
    QTemporaryDir dir;
    std::unique_ptr<NetworkImageCache> cache;
    HttpFake server;
};

TEST_F(ImagePreviewTest, ALocalPathIsReadFromDisk) {
    const QString path = dir.filePath(QStringLiteral("local.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::red, {40, 20}));
    file.close();

    auto view = make(imageMessage(QStringLiteral("i-local"), path));
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->status(), ImagePreviewWidget::Status::shown);
    EXPECT_EQ(view->source(), path);
    EXPECT_EQ(view->image().size(), QSize(40, 20));
    // The loopback server saw no request, so the path was not treated as a web address.
    EXPECT_TRUE(server.seen().isEmpty());
}

// A picture not in the media cache is fetched once, by the picture cache,
// which keeps the one copy: the next view shows it from there, also once
// memory let it go, and the media cache holds none.
TEST_F(ImagePreviewTest, AnUncachedImageIsFetchedOnceKeptOnceAndReusedByTheNextView) {
    server.answer(QStringLiteral("/pic.png"), HttpFake::Reply{200, pngBytes(Qt::green, {40, 20})});
    const QString url = server.origin() + QStringLiteral("/pic.png");
    const ChatMessage message = imageMessage(QStringLiteral("i-net"), url);
    const MediaKey key(message.msgId(), std::nullopt, url);
    ASSERT_FALSE(MediaStorageService::getImagePath(key, kTs));

    auto first = make(message);
    ASSERT_TRUE(settled(*first));
    EXPECT_EQ(first->status(), ImagePreviewWidget::Status::shown);
    EXPECT_EQ(first->source(), url);
    EXPECT_TRUE(QFileInfo(cache->diskPath(url)).isFile());

    // With memory emptied, the second view can only find the picture on disk or fetch it again;
    // the single request counted below rules out the fetch.
    cache->clearMemory();
    auto second = make(message);
    ASSERT_TRUE(settled(*second));
    EXPECT_EQ(second->status(), ImagePreviewWidget::Status::shown);
    EXPECT_EQ(second->image().size(), QSize(40, 20));
    EXPECT_EQ(server.seen().size(), 1);
    EXPECT_FALSE(MediaStorageService::getImagePath(key, kTs));
}

TEST_F(ImagePreviewTest, NothingToShowFails) {
    server.answer(QStringLiteral("/missing.png"), HttpFake::Reply{404, "no"});
    // Three ways to have nothing: an empty address, a server answering 404 and a path with no file
    // behind it.
    for (const QString& url : QStringList{QString(), server.origin() + QStringLiteral("/missing.png"),
                               dir.filePath(QStringLiteral("absent.png"))}) {
        auto view = make(imageMessage(QStringLiteral("i-bad"), url));
        ASSERT_TRUE(settled(*view)) << url.toStdString();
        EXPECT_EQ(view->status(), ImagePreviewWidget::Status::failed) << url.toStdString();
    }
}

TEST_F(ImagePreviewTest, ACachedFileThatCannotBeDecodedFallsBackToTheUrl) {
    server.answer(QStringLiteral("/good.png"), HttpFake::Reply{200, pngBytes(Qt::blue, {40, 20})});
    // The file is planted under the name made from this message's id and address, so the view
    // comes upon it before it turns to the server.
    QFile broken(cachePath(QStringLiteral("images"),
                           addressedCacheName(QStringLiteral("i-broken"), server.origin() + QStringLiteral("/good.png")) +
                               QStringLiteral(".jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("garbage");
    broken.close();

    auto view = make(imageMessage(QStringLiteral("i-broken"), server.origin() + QStringLiteral("/good.png")));
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->status(), ImagePreviewWidget::Status::shown);
    // The source names the address rather than the broken file, which shows that the picture came
    // through the fallback.
    EXPECT_EQ(view->source(), server.origin() + QStringLiteral("/good.png"));
}

}  // namespace
}  // namespace velora::test
