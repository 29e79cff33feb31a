// Part of the multimedia module: the video preview's player over Qt Multimedia.
#include "features/chat/presentation/widgets/preview_views/preview_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace velora {

namespace {

class QtPreviewPlayer final : public PreviewPlayer {
public:
    // 8K video; a picture beyond it makes the player fail.
    static constexpr qint64 kMaxFramePixels = 7680LL * 4320;

    QtPreviewPlayer() {
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // A picture larger than any video the preview plays is a header's
            // claim, not a frame to convert and keep on this thread.
            if (qint64(frame.width()) * frame.height() > kMaxFramePixels) {
                if (tooLarge_) return;
                tooLarge_ = reported_ = true;
                frame_ = QImage();
                Q_EMIT failed(QStringLiteral("frame of %1 x %2 refused").arg(frame.width()).arg(frame.height()));
                return;
            }
            frame_ = frame.toImage();
            Q_EMIT frameChanged();
        });
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (!reported_ && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
                reported_ = true;
                Q_EMIT ready();
            } else if (status == QMediaPlayer::InvalidMedia) {
                broken_ = true;
                if (!reported_) {
                    reported_ = true;
                    Q_EMIT failed(player_.errorString());
                }
            }
            Q_EMIT updated();
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
            broken_ = true;
            if (reported_) return;
            reported_ = true;
            Q_EMIT failed(text);
        });
        for (auto signal : {&QMediaPlayer::positionChanged, &QMediaPlayer::durationChanged})
            connect(&player_, signal, this, &PreviewPlayer::updated);
        connect(&player_, &QMediaPlayer::playbackStateChanged, this, &PreviewPlayer::updated);
        connect(&player_, &QMediaPlayer::bufferProgressChanged, this, &PreviewPlayer::updated);
    }

    // The player lets go of the sink and the sound output before any member
    // goes: letting go of the sink stops the pipeline, which hands the sink
    // one last (empty) frame, and that frame must not reach a picture already
    // destroyed (its data would be released a second time). The player's own
    // end takes the pipeline down; stopping it first, or emptying its source,
    // only waits on the UI thread for the pipeline once more.
    ~QtPreviewPlayer() override {
        QObject::disconnect(&sink_, nullptr, this, nullptr);
        QObject::disconnect(&player_, nullptr, this, nullptr);
        player_.setVideoSink(nullptr);
        player_.setAudioOutput(nullptr);
    }

    void open(const QUrl& source) override { player_.setSource(source); }
    void play() override { player_.play(); }
    // A pipeline that failed is not paused: pausing starts its loading
    // again, and its end, meeting that load half-way, cannot bring it down
    // to NULL before it is disposed.
    void pause() override {
        if (!broken_) player_.pause();
    }
    void stop() override { player_.stop(); }
    void seek(qint64 positionMs) override { player_.setPosition(positionMs); }
    void setVolume(float volume) override { audio_.setVolume(volume); }
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    qint64 positionMs() const override { return player_.position(); }
    qint64 durationMs() const override { return player_.duration(); }
    qint64 bufferedMs() const override {
        if (player_.source().isLocalFile()) return player_.duration();
        const QMediaTimeRange range = player_.bufferedTimeRange();
        if (!range.isEmpty()) return std::min(range.latestTime(), player_.duration());
        return qint64(player_.bufferProgress() * double(player_.duration()));
    }
    QImage frame() const override { return frame_; }

private:
    // Declared before the player, which uses them, so that it goes first.
    QAudioOutput audio_;
    QVideoSink sink_;
    QImage frame_;
    bool reported_ = false;
    bool tooLarge_ = false;
    bool broken_ = false;  // the pipeline reported an error
    QMediaPlayer player_;
};

}  // namespace

}  // namespace velora

extern "C" velora::PreviewPlayer* veloraMakePreviewPlayer() { return new velora::QtPreviewPlayer(); }
