// The media-preview window over the platform's player, stepped with the arrow
// keys through a group whose videos are broken or oversized and whose covers
// are huge: whatever the players, pipelines and covers took is given back
// once the window is closed.
#include "../window_apps/window_fixture.h"
#include "test_images.h"
#include "test_util.h"
#include "test_video.h"
#include "video_server.h"

#include "app/windows/media_preview_app.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "shared/services/media_preview_page.h"
#include "shared/widgets/network_image_cache.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtEndian>

#include <malloc.h>

extern "C" velora::PreviewPlayer* veloraMakePreviewPlayer();

namespace velora::test {
namespace {

const QString kGroup = QStringLiteral("group_hostile");

// Runs what the keys and the closing queued, deferred deletions included.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The resident memory of this process, in MB, once the allocator has handed
// back what is free.
qint64 residentMb() {
    ::malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// A video whose every picture claims `size` in its own header and in the
// file's.
QByteArray claimingVideo(QSize size) {
    QByteArray avi = aviVideoBytes(2, {96, 64}, false);
    for (qsizetype i = 0; i + 9 < avi.size(); ++i) {
        if (uchar(avi[i]) != 0xFF || uchar(avi[i + 1]) != 0xC0) continue;
        qToBigEndian(quint16(size.height()), avi.data() + i + 5);
        qToBigEndian(quint16(size.width()), avi.data() + i + 7);
    }
    const qsizetype avih = avi.indexOf("avih") + 8;
    qToLittleEndian(quint32(size.width()), avi.data() + avih + 32);
    qToLittleEndian(quint32(size.height()), avi.data() + avih + 36);
    const qsizetype strh = avi.indexOf("strh") + 8;
    qToLittleEndian(quint16(size.width()), avi.data() + strh + 52);
    qToLittleEndian(quint16(size.height()), avi.data() + strh + 54);
    const qsizetype strf = avi.indexOf("strf") + 8;
    qToLittleEndian(quint32(size.width()), avi.data() + strf + 4);
    qToLittleEndian(quint32(size.height()), avi.data() + strf + 8);
    return avi;
}

// A video whose headers count a billion frames.
QByteArray billionFrameVideo() {
    QByteArray avi = aviVideoBytes(2, {96, 64}, true);
    qToLittleEndian(quint32(1'000'000'000), avi.data() + avi.indexOf("avih") + 8 + 16);
    qToLittleEndian(quint32(1'000'000'000), avi.data() + avi.indexOf("strh") + 8 + 32);
    return avi;
}

// A GIF of `frames` one-pixel frames on a `side` × `side` screen.
QByteArray manyFrameGif(int side, int frames) {
    QByteArray gif("GIF89a");
    const auto u16 = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    u16(side);
    u16(side);
    gif.append("\x80\x00\x00", 3);                  // a global table of two colours
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i) {
        gif.append("\x21\xf9\x04\x00\x01\x00\x00\x00", 8);  // 10 ms each
        gif.append(',');
        u16(i % side);
        u16(i % side);
        u16(1);
        u16(1);
        gif.append('\0');
        gif.append("\x02\x02\x44\x01\x00", 5);  // clear, index 0, end
    }
    gif.append(';');
    return gif;
}

class PreviewMemoryTest : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        cache = std::make_unique<NetworkImageCache>(folder.filePath(QStringLiteral("images")));
        const QByteArray good = aviVideoBytes(2, {96, 64}, true);
        const QByteArray picture = pngBytes(Qt::darkGreen, {6000, 6000});
        server = std::make_unique<VideoServer>(QHash<QString, std::pair<QByteArray, QByteArray>>{
            {QStringLiteral("/good.avi"), {"video/x-msvideo", good}},
            {QStringLiteral("/truncated.mp4"), {"video/mp4", good.left(good.size() / 2)}},
            {QStringLiteral("/empty.mp4"), {"video/mp4", QByteArray()}},
            {QStringLiteral("/text.mp4"), {"video/mp4", QByteArray("no video here\n").repeated(200)}},
            {QStringLiteral("/picture.mp4"), {"video/mp4", picture}},
            {QStringLiteral("/huge.mp4"), {"video/mp4", claimingVideo({60000, 60000})}},
            {QStringLiteral("/billion.mp4"), {"video/mp4", billionFrameVideo()}},
            {QStringLiteral("/cover.png"), {"image/png", picture}},
            {QStringLiteral("/cover.gif"), {"image/gif", manyFrameGif(6000, 20000)}},
        });
        registerMediaPreviewPage([this](const MediaPreviewArgs& args) -> QWidget* {
            DesktopMediaPreviewPage::Services services;
            services.sendLoadMore = [](QJsonObject) -> QCoro::Task<MethodReply> { co_return MethodReply::success(); };
            services.playerFactory = [this] {
                std::unique_ptr<PreviewPlayer> player(veloraMakePreviewPlayer());
                players.append(player.get());
                return player;
            };
            services.imageCache = cache.get();
            return new DesktopMediaPreviewPage(args, services);
        });
    }
    void TearDown() override {
        registerMediaPreviewPage({});
        WindowsFixture::TearDown();
        settle();
    }

    QVariantMap video(const QString& id, qint64 ts, const QString& url, const QString& cover) const {
        return {{"msgId", id}, {"conversationID", kGroup}, {"type", 5}, {"timestamp", ts}, {"videoUrl", url},
                {"videoCoverUrl", cover}};
    }
    QVariantList hostileGroup() const {
        const QString png = server->url(QStringLiteral("/cover.png"));
        const QString gif = server->url(QStringLiteral("/cover.gif"));
        QVariantList list;
        int n = 0;
        for (const QString& path : {QStringLiteral("/truncated.mp4"), QStringLiteral("/empty.mp4"),
                                    QStringLiteral("/text.mp4"), QStringLiteral("/picture.mp4"),
                                    QStringLiteral("/huge.mp4"), QStringLiteral("/billion.mp4")}) {
            list.append(video(QStringLiteral("v%1").arg(n), 100 + n, server->url(path), n % 2 ? gif : png));
            ++n;
        }
        list.append(video(QStringLiteral("v%1").arg(n), 100 + n, server->silentUrl(QStringLiteral("/never.mp4")), png));
        return list;
    }

    // Opens the window on `list` at `index` as the main window does: the
    // first time it is made, later the hidden one shows the new list.
    Engine* open(const QVariantList& list, int index) {
        Engine* window = nullptr;
        if (const std::optional<QString> id = DesktopWindowManager::instance().getWindowId(WindowType::mediaPreview)) {
            QJsonArray media;
            for (const QVariant& item : list) media.append(QJsonObject::fromVariantMap(item.toMap()));
            run(DesktopWindowManager::instance().open(
                WindowType::mediaPreview, QJsonObject{{"mediaList", media}, {"currentIndex", index}, {"conversationID", kGroup}}));
            window = MultiWindow::instance().engine(*id);
        } else {
            window = openWindow(QStringLiteral("mediaPreview"), new MediaPreviewApp(list, index, kGroup, false));
        }
        if (!window) return nullptr;
        if (!waitUntil([&] { return window->isVisible() && page(window); })) return nullptr;
        return window;
    }
    static DesktopMediaPreviewPage* page(Engine* window) {
        return window->window()->findChild<DesktopMediaPreviewPage*>();
    }
    // The arrows go to the page, which holds the keyboard focus of its window.
    static void press(Engine* window, Qt::Key key) {
        QTest::keyClick(page(window), key);
        settle();
    }
    static void close(Engine* window) {
        QTest::keyClick(window->window()->windowHandle(), Qt::Key_Escape);
        settle();
        ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    }

    QTemporaryDir folder;
    std::unique_ptr<NetworkImageCache> cache;
    std::unique_ptr<VideoServer> server;
    QList<QPointer<PreviewPlayer>> players;
};

// Twenty steps forward and twenty back, three rounds: pressed faster than the
// window takes them, then waiting on every item for what it shows, then fast
// again. Once the window is closed the memory is back near where it was.
TEST_F(PreviewMemoryTest, SteppingThroughHostileVideosGivesTheMemoryBackOnClose) {
    // The platform's media libraries are loaded once, by the first video.
    Engine* warm = open({video(QStringLiteral("w"), 1, server->url(QStringLiteral("/good.avi")), QString())}, 0);
    ASSERT_TRUE(warm);
    ASSERT_TRUE(waitUntil([&] {
        VideoPreviewWidget* view = page(warm)->videoView();
        return view && view->player() && !view->player()->frame().isNull();
    }));
    close(warm);
    settle();
    const qint64 before = residentMb();

    const QVariantList group = hostileGroup();
    Engine* window = open(group, 3);
    ASSERT_TRUE(window);
    DesktopMediaPreviewPage* shown = page(window);
    qint64 peak = before;
    for (int round = 0; round < 3; ++round) {
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
            if (round != 1) {
                // Pressed faster than the window takes them: they queue up.
                for (int i = 0; i < 20; ++i) {
                    QCoreApplication::postEvent(shown, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                    QCoreApplication::postEvent(shown, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
                }
                settle();
            } else {
                for (int i = 0; i < 20; ++i) {
                    press(window, key);
                    // The middle round waits on each item for its picture or
                    // its failure (an address that never answers shows neither).
                    waitUntil([&] {
                        VideoPreviewWidget* view = shown->videoView();
                        return view && (view->hasError() || (view->player() && !view->player()->frame().isNull()));
                    }, 3000);
                }
            }
            peak = std::max(peak, residentMb());
        }
    }
    close(window);
    // The libraries of the formats met stay loaded and the heap keeps some
    // fragments: 30-45 MB here. Pipelines decoding side by side, one for
    // every key queued, leave more than 110 MB behind; one left running
    // holds hundreds.
    constexpr qint64 kKeptMb = 80;
    qint64 after = residentMb();
    waitUntil([&] { return (after = residentMb()) < before + kKeptMb; }, 30'000);
    EXPECT_LT(after, before + kKeptMb) << "before " << before << " MB, peak " << peak << " MB, after " << after << " MB";
}

}  // namespace
}  // namespace velora::test
