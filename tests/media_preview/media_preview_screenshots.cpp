// The media-preview page with an image, and with a video and its control bar,
// on a real display. Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x1024x24" media_preview_screenshots <out-dir>
#include "fake_preview_player.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "shared/media/media_storage_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "../support/media_cache_names.h"
#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// Used for the items and for the dated cache folder alike; if the two differed, the page would
// look for the picture in another folder.
constexpr qint64 kTs = 1'700'000'000;

QImage picture(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(size.width() / 3, size.height() / 4, -size.width() / 3,
                                                        -size.height() / 4));
    return image;
}

// Gives the path at which the media cache keeps a file of this category and date, and creates the
// folder, since saving an image does not create it.
QString cached(const QString& category, const QString& name) {
    const QString dir = *MediaStorageService::getStorageDir() + QLatin1Char('/') + category + QLatin1Char('/') +
                        MediaStorageService::timestampToDate(kTs);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Runs the event loop for a stretch of real time, so that timers, loading and painting go on; a
// plain sleep would block them.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool shoot(QWidget& page, const QString& file) {
    const bool ok = page.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const std::optional<QString> out = velora::test::outputFolder(argc, argv);
    if (!out) return 2;
    MediaStorageService::init();
    // Puts the picture into the cache before the page exists, so no download is needed. The id and
    // URL must equal those of imageItem below, because the file name is derived from them.
    picture({1200, 800}, QColor(0x4F, 0x8E, 0xF7), QColor(0xF7, 0x9E, 0x4F))
        .save(cached(QStringLiteral("images"),
                     velora::test::addressedCacheName(QStringLiteral("img1"), QStringLiteral("https://files.test/img1.jpg")) +
                         QStringLiteral(".jpg")),
              "JPG");

    const QVariantMap imageItem{{"msgId", "img1"}, {"conversationID", "c2c_bob"}, {"type", 3}, {"timestamp", kTs},
                                {"imageUrl", "https://files.test/img1.jpg"}};
    const QVariantMap videoItem{{"msgId", "vid1"}, {"conversationID", "c2c_bob"}, {"type", 5}, {"timestamp", kTs},
                                {"videoUrl", "https://files.test/vid1.mp4"}};
    velora::test::FakePlayers players;
    DesktopMediaPreviewPage::Services services;
    services.playerFactory = players.factory();
    DesktopMediaPreviewPage page(MediaPreviewArgs{{imageItem, videoItem}, 0, QStringLiteral("c2c_bob"), false},
                                 services);
    page.resize(900, 700);
    page.show();
    settle(600);
    bool ok = shoot(page, *out + QStringLiteral("/preview_image.png"));

    page.goNext();
    settle(int(VideoPreviewWidget::kPlayerDelay.count()) + 100);  // the player comes once the video stays
    velora::test::FakePreviewPlayer* player = players.last();
    // Without a player there is nothing to show in the second picture, so the run ends as failed.
    if (!player) return 1;
    player->picture = picture({1280, 720}, QColor(0x22, 0x22, 0x44), QColor(0x3C, 0xB3, 0x71));
    player->buffered = 60'000;
    player->becomeReady(95'000);
    // Plain field writes send no signal, so the two emits below are needed to make the view read
    // the position and the frame. The bar should then show 35 of 95 seconds, with 60 buffered.
    player->position = 35'000;
    Q_EMIT player->updated();
    Q_EMIT player->frameChanged();
    settle(300);
    // shoot() stands before the && so that the second picture is taken even when the first could
    // not be saved.
    ok = shoot(page, *out + QStringLiteral("/preview_video.png")) && ok;
    // 0 means both pictures were saved, 1 a failure, and 2 above a missing output folder.
    return ok ? 0 : 1;
}
