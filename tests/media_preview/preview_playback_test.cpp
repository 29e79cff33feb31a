// The media-preview page over the platform's player: a video that was never
// downloaded plays from its address on a loopback server, between pictures,
// and is left with › and ← at every moment of its playing; videos whose
// address answers "Not Found" fail and let their pipelines go cleanly.
#include "../media/media_fakes.h"
#include "log_capture.h"
#include "test_images.h"
#include "test_util.h"
#include "test_video.h"
#include "video_server.h"

#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

extern "C" velora::PreviewPlayer* veloraMakePreviewPlayer();

namespace velora::test {
namespace {

const QString kPlaybackChat = QStringLiteral("c2c_bob");

QVariantMap picture(const QString& id, qint64 ts, const QString& url) {
    return {{"msgId", id}, {"conversationID", kPlaybackChat}, {"type", 3}, {"timestamp", ts}, {"imageUrl", url}};
}

QVariantMap clip(const QString& id, qint64 ts, const QString& url) {
    return {{"msgId", id}, {"conversationID", kPlaybackChat}, {"type", 5}, {"timestamp", ts}, {"videoUrl", url}};
}

class PreviewPlaybackTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        videos = std::make_unique<VideoServer>(QHash<QString, std::pair<QByteArray, QByteArray>>{
            {QStringLiteral("/clip.avi"), {"video/x-msvideo", aviVideoBytes(2, {96, 64}, GetParam())}}});
        server.answer(QStringLiteral("/p.png"), HttpFake::Reply{200, pngBytes(Qt::red, {96, 64})});
        const QString png = server.origin() + QStringLiteral("/p.png");
        DesktopMediaPreviewPage::Services services;
        services.sendLoadMore = [](QJsonObject) -> QCoro::Task<MethodReply> { co_return MethodReply::success(); };
        services.playerFactory = [this]() {
            std::unique_ptr<PreviewPlayer> player(veloraMakePreviewPlayer());
            players.append(player.get());
            return player;
        };
        page = std::make_unique<DesktopMediaPreviewPage>(
            MediaPreviewArgs{{picture(QStringLiteral("p1"), 100, png),
                              clip(QStringLiteral("v"), 200, videos->url(QStringLiteral("/clip.avi"))),
                              picture(QStringLiteral("p2"), 300, png)},
                             0, kPlaybackChat, false},
            services);
        page->resize(640, 480);
        page->show();
    }
    void TearDown() override {
        page.reset();
        // Every player let go of is gone before the next case.
        EXPECT_TRUE(waitUntil([this] { return std::all_of(players.cbegin(), players.cend(), [](auto& p) { return !p; }); }));
    }

    QString shownId() const { return page->model().currentItem()->value("msgId").toString(); }
    // Forward with a click on the round › button, back with the ← key.
    void step(bool forward) {
        if (forward)
            QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("previewNext")), Qt::LeftButton);
        else
            QTest::keyClick(page.get(), Qt::Key_Left);
    }
    // Every player made has let go and is gone (left at once, the video never
    // had one); the page keeps painting.
    bool leftBehind() {
        const bool gone =
            waitUntil([this] { return std::all_of(players.cbegin(), players.cend(), [](auto& p) { return !p; }); });
        page->grab();
        return gone;
    }

    HttpFake server;
    std::unique_ptr<VideoServer> videos;
    QList<QPointer<PreviewPlayer>> players;
    std::unique_ptr<DesktopMediaPreviewPage> page;
};

// Onto the video and off it again: at once, once it is ready, while its frames
// show, and once it has played to its end; from either side.
TEST_P(PreviewPlaybackTest, AVideoPlayedFromItsAddressIsLeftAtAnyMoment) {
    ASSERT_EQ(shownId(), QStringLiteral("p1"));
    const auto video = [this] { return page->videoView(); };
    struct Moment {
        const char* name;
        std::function<bool()> reached;
    };
    const std::vector<Moment> moments = {
        {"at once", [] { return true; }},
        {"ready", [&] { return video() && video()->isInitialised(); }},
        {"playing", [&] { return video() && video()->player() && !video()->player()->frame().isNull(); }},
        {"ended", [&] { return video() && video()->hasEnded(); }},
    };
    bool forward = true;
    for (const Moment& moment : moments) {
        step(forward);
        ASSERT_EQ(shownId(), QStringLiteral("v")) << moment.name;
        ASSERT_TRUE(video()) << moment.name;
        ASSERT_TRUE(waitUntil(moment.reached)) << moment.name;
        EXPECT_FALSE(video()->hasError()) << moment.name;
        step(forward);
        EXPECT_EQ(shownId(), forward ? QStringLiteral("p2") : QStringLiteral("p1")) << moment.name;
        ASSERT_TRUE(leftBehind()) << moment.name;
        forward = !forward;
    }
}

// Videos whose address is not found, stepped through with ›: each shows as
// failed and its player is let go, its pipeline brought down first, without
// the media framework's complaint of an element disposed while still running.
TEST(PreviewFailedVideoTest, AFailedVideoLetsItsPipelineGoCleanly) {
    VideoServer videos({});
    QVariantList items;
    constexpr int kVideos = 8;  // the fault came in about half of them
    for (int i = 0; i < kVideos; ++i)
        items.append(clip(QStringLiteral("v%1").arg(i), 100 + i, videos.url(QStringLiteral("/missing%1.mp4").arg(i))));
    QList<QPointer<PreviewPlayer>> players;
    DesktopMediaPreviewPage::Services services;
    services.sendLoadMore = [](QJsonObject) -> QCoro::Task<MethodReply> { co_return MethodReply::success(); };
    services.playerFactory = [&players]() {
        std::unique_ptr<PreviewPlayer> player(veloraMakePreviewPlayer());
        players.append(player.get());
        return player;
    };
    LogCapture errors(stderr);
    {
        DesktopMediaPreviewPage page(MediaPreviewArgs{items, 0, kPlaybackChat, false}, services);
        page.resize(640, 480);
        page.show();
        for (int i = 0; i < kVideos; ++i) {
            ASSERT_EQ(page.model().currentItem()->value("msgId").toString(), QStringLiteral("v%1").arg(i));
            ASSERT_TRUE(waitUntil([&] { return page.videoView() && page.videoView()->hasError(); })) << i;
            ASSERT_EQ(players.size(), i + 1);
            // The failed player is let go at once; the next video follows.
            ASSERT_TRUE(waitUntil([&] { return !players.constLast(); })) << i;
            if (i + 1 < kVideos)
                QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("previewNext")), Qt::LeftButton);
        }
    }
    const QString printed = errors.finish();
    EXPECT_FALSE(printed.contains(QLatin1String("Trying to dispose element"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("CRITICAL"))) << printed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSound, PreviewPlaybackTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "withSound" : "silent"; });

}  // namespace
}  // namespace velora::test
