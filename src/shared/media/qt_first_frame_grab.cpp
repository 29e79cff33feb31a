// Part of the multimedia module: the first-frame grab over Qt Multimedia.
#include "shared/media/first_frame_grab.h"

#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace velora {

namespace {
// Plays a local video into an off-screen sink until one frame converts to an image, then stops and
// emits finished with it. An error, unplayable media or an end without a usable frame gives a null
// image instead. Whichever comes first goes through finish, so one object reports at most once.
class QtFirstFrameGrab final : public FirstFrameGrab {
public:
    explicit QtFirstFrameGrab(const QString& videoPath) : path_(videoPath) {
        player_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (!frame.isValid()) return;
            const QImage image = frame.toImage();
            if (!image.isNull()) finish(image);
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { finish(QImage()); });
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia) finish(QImage());
        });
    }

    bool available() const override { return player_.isAvailable(); }
    void start() override {
        player_.setSource(QUrl::fromLocalFile(path_));
        player_.play();
    }

private:
    void finish(const QImage& frame) {
        if (done_) return;
        // Set before stop() and the signal, so that a frame or status change they cause finds the
        // grab already done.
        done_ = true;
        player_.stop();
        Q_EMIT finished(frame);
    }

    QString path_;
    QMediaPlayer player_;
    QVideoSink sink_;
    bool done_ = false;
};
}  // namespace

}  // namespace velora

// C linkage keeps the name unmangled for lookup by dlsym. videoPath must not be null; its string
// is copied.
extern "C" velora::FirstFrameGrab* veloraMakeFirstFrameGrab(const QString* videoPath) {
    return new velora::QtFirstFrameGrab(*videoPath);
}
