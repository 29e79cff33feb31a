/*
 * Turns a video's first frame into a small JPEG on disk. The frame grabber is looked up at run
 * time in the multimedia module, started, and awaited under a time limit; its image then goes to
 * writeCover. Each failure is answered with nothing, so callers need no error handling beyond an
 * empty result.
 */
#include "shared/media/video_thumbnailer.h"

#include "platform/async/signal_awaiter.h"
#include "platform/async/timeout.h"
#include "platform/logging/log_util.h"
#include "shared/media/first_frame_grab.h"
#include "shared/media/multimedia_module.h"
#include "shared/utils/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

namespace velora {

namespace {

// The grab may be left from inside its own signal: it goes once control is
// back in the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

class MultimediaThumbnailer final : public VideoThumbnailer {
public:
    QCoro::Task<std::optional<QString>> thumbnail(QString videoPath) override {
        if (!QFileInfo(videoPath).isFile()) co_return std::nullopt;
        using MakeGrab = FirstFrameGrab* (*)(const QString*);
        // The symbol is found by name alone, so the cast's signature must match the module's
        // function exactly; the compiler cannot check it.
        const auto make = reinterpret_cast<MakeGrab>(MultimediaModule::resolve("veloraMakeFirstFrameGrab"));
        const std::unique_ptr<FirstFrameGrab, DeleteLater> grab(make ? make(&videoPath) : nullptr);
        if (!grab || !grab->available()) {
            Log::w(QStringLiteral("视频缩略图失败: 没有可用的媒体后端"));
            co_return std::nullopt;
        }
        // The wait is created before start(), so that a grab finishing at once is not missed.
        QCoro::Task<std::optional<QImage>> frame = awaitSignal(grab.get(), &FirstFrameGrab::finished);
        grab->start();
        // The outer optional is empty on a timeout, the inner one when the grab ended without an
        // image.
        const std::optional<std::optional<QImage>> grabbed = co_await withTimeout(std::move(frame), frameTimeout);
        if (!grabbed || !*grabbed || (*grabbed)->isNull()) {
            Log::w(QStringLiteral("视频缩略图失败: 读不到第一帧"));
            co_return std::nullopt;
        }
        co_return writeCover(**grabbed);
    }
};

// Not owned: whoever installs a thumbnailer keeps it alive until it is replaced.
VideoThumbnailer* installed = nullptr;

}  // namespace

VideoThumbnailer& VideoThumbnailer::instance() {
    static MultimediaThumbnailer multimedia;
    return installed ? *installed : multimedia;
}

void VideoThumbnailer::install(VideoThumbnailer* thumbnailer) { installed = thumbnailer; }

std::optional<QString> VideoThumbnailer::writeCover(const QImage& frame) {
    if (frame.isNull()) return std::nullopt;
    // Scales down only: 1200 × 600 becomes 300 × 150, while 200 × 100 keeps its size.
    const QImage cover = frame.width() > maxSide || frame.height() > maxSide
                             ? frame.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : frame;
    const std::unique_ptr<QFile> file = TempDir::createFile(QStringLiteral("video_cover"), QStringLiteral(".jpg"));
    if (!file) {
        Log::w(QStringLiteral("视频缩略图失败: 无法创建临时文件"));
        return std::nullopt;
    }
    const QString path = file->fileName();
    // The format is named because it is not to be derived from a file name when saving to a
    // device.
    if (!cover.save(file.get(), "JPG", jpegQuality)) {
        // Closed before removal, since some platforms refuse to delete an open file; no partial
        // cover stays behind.
        file->close();
        QFile::remove(path);
        Log::w(QStringLiteral("视频缩略图失败: 无法写入"));
        return std::nullopt;
    }
    // Flushes buffered bytes, so whoever opens the path finds the whole JPEG.
    file->close();
    return path;
}

}  // namespace velora

