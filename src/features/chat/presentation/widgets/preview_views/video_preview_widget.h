#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/preview_views/preview_player.h"
#include "platform/clock/clock.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace velora {

class NetworkImageCache;
class ShownWants;
class PressGesture;
class PreviewProgressBar;

// One video of the preview window: the cached copy, else the stream from its
// URL; the cached thumbnail or the cover until the player is ready; then it
// plays on its own, pauses at the end and plays again from the start. A tap
// shows or hides the control bar once the player is ready, a long press runs
// the save action.
//
// The player is made only once the view has stayed kPlayerDelay on screen:
// stepping quickly through a conversation builds and tears down no pipeline
// for the items passed over. A player that fails is let go at once.
class VideoPreviewWidget : public QWidget {
    Q_OBJECT
public:
    using SaveAction = std::function<void()>;
    using StateCallback = std::function<void(VideoPreviewWidget*)>;
    static constexpr std::chrono::milliseconds kPlayerDelay{300};

    // `factory`: where the player comes from (the platform's when empty);
    // `cache`: the picture cache for the thumbnail and cover.
    VideoPreviewWidget(ChatMessage message, SaveAction onSave, StateCallback onState, QWidget* parent = nullptr,
                       PreviewPlayerFactory factory = {}, NetworkImageCache* cache = nullptr);
    ~VideoPreviewWidget() override;

    // Stops and frees the player; the view then shows its thumbnail.
    void releasePlayer();

    const ChatMessage& message() const { return message_; }
    PreviewPlayer* player() const { return player_.get(); }
    bool isInitialised() const { return initialised_; }
    bool controlsShown() const { return showControls_; }
    bool hasError() const { return error_; }
    bool hasEnded() const { return ended_; }
    const std::optional<QString>& thumbnailPath() const { return thumbnailPath_; }
    // What the player was given (empty when nothing could be played).
    const QUrl& source() const { return source_; }
    // The control bar (play button, progress, times, download).
    QWidget* controls() const { return controls_; }
    QString timeText() const;

    void togglePlayPause();

    // Minutes within the hour and seconds, "mm:ss"; hours are not shown.
    static QString formatDuration(qint64 ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initVideoPlayer();
    void startPlayer();
    void onPlayerReady();
    void onPlayerFailed(const QString& error);
    void onVideoUpdate();
    void refreshControls();
    QCoro::Task<> loadThumbnail();

    ChatMessage message_;
    SaveAction onSave_;
    PreviewPlayerFactory factory_;
    NetworkImageCache* cache_;
    // What wants the cover's download: the view while it shows.
    ShownWants* wants_;
    bool coverLetGo_ = false;
    std::unique_ptr<PreviewPlayer> player_;
    ClockTimer playerTimer_;
    bool initialised_ = false;
    bool showControls_ = true;
    bool error_ = false;
    bool ended_ = false;
    std::optional<QString> thumbnailPath_;
    QImage thumbnail_;
    QUrl source_;
    int phase_ = 0;

    PressGesture* gesture_ = nullptr;
    QWidget* controls_ = nullptr;
    PreviewProgressBar* progress_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QToolButton* downloadButton_ = nullptr;
};

// The draggable progress bar of the video view: played part white, loaded
// part faint white, the rest fainter.
class PreviewProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit PreviewProgressBar(QWidget* parent = nullptr);
    void setValues(qint64 positionMs, qint64 bufferedMs, qint64 durationMs);

Q_SIGNALS:
    void seekRequested(qint64 positionMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);
    qint64 position_ = 0;
    qint64 buffered_ = 0;
    qint64 duration_ = 0;
};

}  // namespace velora
