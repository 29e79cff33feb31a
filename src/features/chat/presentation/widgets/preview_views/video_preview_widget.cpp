/*
 * Shows one video message as a spinner, then a still picture, then moving frames. Construction
 * starts two independent paths: a coroutine that loads the still picture, and a delayed timer that
 * makes the player. The player reports back through signals, whose handlers update a few flags and
 * call refreshControls, which works out from them whether the bar is visible. Painting reads the
 * same flags, so a state change needs only a repaint. Letting the player go first takes it out of
 * player_, so code running afterwards falls back to the still picture or the failure view.
 */
#include "features/chat/presentation/widgets/preview_views/video_preview_widget.h"

#include "domain/chat/media_item.h"

#include "features/chat/presentation/widgets/preview_views/preview_parts.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/memory/freed_memory.h"
#include "shared/media/media_storage_service.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velora {

namespace {
constexpr int kControlsHeight = 60;

QToolButton* controlButton(QWidget* parent, PreviewIcon icon, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(previewIcon(icon, Qt::white, 24));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}
}  // namespace

VideoPreviewWidget::VideoPreviewWidget(ChatMessage message, SaveAction onSave, StateCallback onState,
                                       QWidget* parent, PreviewPlayerFactory factory, NetworkImageCache* cache)
    : QWidget(parent),
      message_(std::move(message)),
      onSave_(std::move(onSave)),
      factory_(factory ? std::move(factory) : PreviewPlayerFactory(createMediaPreviewPlayer)),
      cache_(cache),
      wants_(new ShownWants(this)) {
    setObjectName(QStringLiteral("VideoPreviewWidget"));
    // The flag is cleared before the load starts, so showing the view repeatedly asks once; a load
    // that is let go again sets it again.
    connect(wants_, &ShownWants::shownAgain, this, [this] {
        if (std::exchange(coverLetGo_, false)) loadThumbnail();
    });
    gesture_ = new PressGesture(this);
    // Taps before the player is ready are dropped, which leaves showControls_ true and lets the
    // bar appear by itself at readiness.
    connect(gesture_, &PressGesture::tapped, this, [this]() {
        if (!initialised_) return;
        showControls_ = !showControls_;
        refreshControls();
    });
    connect(gesture_, &PressGesture::longPressed, this, [this]() {
        if (onSave_) onSave_();
    });

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("videoControls"));
    auto* column = new QVBoxLayout(controls_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    progress_ = new PreviewProgressBar(controls_);
    column->addWidget(progress_);
    auto* bar = new QWidget(controls_);
    bar->setObjectName(QStringLiteral("videoControlBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#videoControlBar { background: rgba(0, 0, 0, 140); }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    playButton_ = controlButton(bar, PreviewIcon::play, QStringLiteral("playPause"));
    timeLabel_ = new QLabel(bar);
    timeLabel_->setObjectName(QStringLiteral("videoTime"));
    timeLabel_->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    downloadButton_ = controlButton(bar, PreviewIcon::download, QStringLiteral("videoDownload"));
    row->addWidget(playButton_);
    row->addWidget(timeLabel_);
    row->addStretch(1);
    row->addWidget(downloadButton_);
    column->addWidget(bar);
    connect(playButton_, &QToolButton::clicked, this, &VideoPreviewWidget::togglePlayPause);
    connect(downloadButton_, &QToolButton::clicked, this, [this]() {
        if (onSave_) onSave_();
    });
    connect(progress_, &PreviewProgressBar::seekRequested, this, [this](qint64 positionMs) {
        if (player_) player_->seek(positionMs);
    });
    controls_->hide();

    auto* spin = new QTimer(this);
    spin->setInterval(40);
    // Each 40 ms tick turns the ring by 12 degrees, so a full turn takes 30 ticks or 1.2 seconds.
    // The timer runs as long as the widget, but a tick does nothing once there is an error, a
    // still picture or a ready player.
    connect(spin, &QTimer::timeout, this, [this]() {
        if (error_ || (initialised_ && player_) || !thumbnail_.isNull()) return;
        phase_ = (phase_ + 12) % 360;
        update();
    });
    spin->start();

    // The callback runs before loading starts, so its receiver already has the widget when a
    // missing source sets the error flag.
    if (onState) onState(this);
    initVideoPlayer();
}

// Releasing here still reaches the child controls, since QWidget deletes its children only after
// this body has run. The player itself outlives the widget until the event loop deletes it.
VideoPreviewWidget::~VideoPreviewWidget() { releasePlayer(); }

void VideoPreviewWidget::initVideoPlayer() {
    const QString id = message_.msgId();
    const MediaKey key = mediaKeyOf(message_);
    const qint64 timestamp = message_.timestamp();
    // The cover is kept under the cover's address.
    thumbnailPath_ = MediaStorageService::getThumbnailPath(coverKeyOf(message_), timestamp);
    // Not awaited: the coroutine runs to its first suspension and choosing a video source
    // continues without the picture.
    loadThumbnail();

    const QString url = message_.videoUrl().value_or(QString());
    const QString cached = MediaStorageService::getVideoPath(key, timestamp).value_or(QString());
    Log::i(QStringLiteral("VideoPreview: msgId=") + id + QStringLiteral(", videoPath=") + cached +
           QStringLiteral(", videoUrl=") + url);
    // A local copy wins over the message's URL. A URL such as "/videos/a.mp4" is a plain path
    // without a scheme, so it has to be turned into a file URL before a player can open it.
    if (!cached.isEmpty()) {
        source_ = QUrl::fromLocalFile(cached);
    } else if (!url.isEmpty()) {
        source_ = url.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(url) : QUrl(url);
    } else {
        Log::w(QStringLiteral("VideoPreview: 无可用的视频源 (videoPath=") + cached + QStringLiteral(", videoUrl=") + url +
               QStringLiteral(")"));
        error_ = true;
        update();
        return;
    }
    // The handle is kept so that releasePlayer can cancel a start that is still pending.
    playerTimer_ = Clock::instance().singleShot(kPlayerDelay, this, [this]() { startPlayer(); });
}

void VideoPreviewWidget::startPlayer() {
    if (player_ || error_) return;
    player_ = factory_();
    // A factory that returns nothing takes the same route as a player that fails later, so the
    // view ends in one failure state.
    if (!player_) {
        onPlayerFailed(QStringLiteral("no player"));
        return;
    }
    // Signals are connected before open, so a player that reports at once is still heard. A
    // failure during open empties player_, but the object lives until its deferred deletion, which
    // is why the local pointer makes the call.
    PreviewPlayer* player = player_.get();
    connect(player, &PreviewPlayer::updated, this, &VideoPreviewWidget::onVideoUpdate);
    connect(player, &PreviewPlayer::frameChanged, this, qOverload<>(&QWidget::update));
    connect(player, &PreviewPlayer::ready, this, &VideoPreviewWidget::onPlayerReady);
    connect(player, &PreviewPlayer::failed, this, &VideoPreviewWidget::onPlayerFailed);
    player->open(source_);
}

void VideoPreviewWidget::onPlayerReady() {
    // A repeated ready signal is ignored; otherwise it would restart a video the user has paused.
    if (!player_ || initialised_) return;
    initialised_ = true;
    error_ = false;
    refreshControls();
    player_->play();
}

void VideoPreviewWidget::onPlayerFailed(const QString& error) {
    Log::w(QStringLiteral("VideoPreview: 初始化失败 - ") + error);
    // Set before the release, because the refresh at the end of releasePlayer reads it and
    // repaints the failure view.
    error_ = true;
    // A failed pipeline shows nothing more; what it decoded goes now.
    releasePlayer();
}

void VideoPreviewWidget::onVideoUpdate() {
    if (!player_) return;
    const qint64 duration = player_->durationMs();
    // A duration of 0 means the length is not known yet and does not count as the end. With a
    // duration of 10000 ms, a stopped player at 10000 is at the end; after a seek to 0 it no
    // longer is, and ended_ is cleared.
    const bool atEnd = duration > 0 && player_->positionMs() >= duration;
    if (atEnd && !player_->isPlaying() && !ended_) {
        // Set before pause, so an update emitted by that call does not enter this branch again.
        ended_ = true;
        player_->pause();
    } else if (!atEnd && ended_) {
        ended_ = false;
    }
    refreshControls();
}

void VideoPreviewWidget::togglePlayPause() {
    if (!player_ || !initialised_) return;
    if (player_->isPlaying()) {
        player_->pause();
    } else {
        // Playing from the end would have nothing left to show, so it restarts at 0.
        if (player_->positionMs() >= player_->durationMs()) player_->seek(0);
        player_->play();
    }
    refreshControls();
}

void VideoPreviewWidget::releasePlayer() {
    // Cancelled first, or a pending start would create a new player after the release. Calling
    // this again with no player only refreshes the controls.
    playerTimer_.cancel();
    // Emptying the member first makes handlers that run during the shutdown see no player and
    // return.
    std::unique_ptr<PreviewPlayer> player = std::move(player_);
    if (player) {
        player->disconnect(this);
        player->setVolume(0);
        player->pause();
        // A pipeline holds decoded pictures in buffers of its own besides the
        // frame shown; once it is gone, the heap's freed pages go back.
        const qint64 held = std::max<qint64>(kWorthReturningBytes, 4 * player->frame().sizeInBytes());
        // No context object and a copied number: the widget may already be gone when this runs.
        // QObject emits destroyed after the derived parts of the player are torn down, so their
        // memory has been freed by then.
        connect(player.get(), &QObject::destroyed, [held]() { returnFreedMemory(held); });
        // The release can be running inside the player's own failed signal, where deleting the
        // sender directly would pull it from under its caller.
        player.release()->deleteLater();
    }
    refreshControls();
}

// 3,725,000 ms is 3725 seconds, or 62 minutes and 5 seconds; the minutes wrap to 2 and the text is
// "02:05". Negative input gives "00:00".
QString VideoPreviewWidget::formatDuration(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString VideoPreviewWidget::timeText() const {
    if (!player_) return formatDuration(0) + QStringLiteral(" / ") + formatDuration(0);
    return formatDuration(player_->positionMs()) + QStringLiteral(" / ") + formatDuration(player_->durationMs());
}

void VideoPreviewWidget::refreshControls() {
    // Includes the player check, so the block below can read the player without testing it again.
    const bool visible = initialised_ && player_ && showControls_ && !error_;
    if (visible) {
        playButton_->setIcon(previewIcon(player_->isPlaying() ? PreviewIcon::pause : PreviewIcon::play, Qt::white, 24));
        timeLabel_->setText(timeText());
        progress_->setValues(player_->positionMs(), player_->bufferedMs(), player_->durationMs());
    }
    controls_->setVisible(visible);
    update();
}

QCoro::Task<> VideoPreviewWidget::loadThumbnail() {
    // The widget can be destroyed while a picture is loading, so the guard is tested after a
    // suspension before members are touched.
    const CallGuard guard(this);
    NetworkImageCache& cache = cache_ ? *cache_ : NetworkImageCache::instance();
    // Never shown larger than the screen: decoded no larger than that.
    const QScreen* screen = this->screen();
    // Logical size times pixel ratio gives physical pixels: 1920x1080 at 1.5 becomes 2880x1620.
    // Without a screen the bound is an invalid size.
    const QSize bound = screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : QSize();
    std::optional<QImage> image;
    // The cover URL is tried only when there is no thumbnail path; a stored file that yields no
    // image does not fall through to it.
    if (thumbnailPath_ && !thumbnailPath_->isEmpty()) {
        auto decoding = cache.loadFile(*thumbnailPath_, bound);
        image = co_await decoding;
    } else if (const QString cover = message_.videoCoverUrl().value_or(QString()); !cover.isEmpty()) {
        auto loading = wants_->load(&cache, cover, bound);
        ShownWants::Loaded loaded = co_await loading;
        if (!guard) co_return;
        // Let go as the preview closed: asked for again once it shows.
        coverLetGo_ = loaded.letGo;
        image = std::move(loaded.image);
    }
    if (!guard || !image) co_return;
    thumbnail_ = *image;
    update();
}

void VideoPreviewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The controls sit over the picture, outside any layout, so they are pinned to the bottom edge
    // by hand.
    controls_->setGeometry(0, height() - kControlsHeight, width(), kControlsHeight);
}

void VideoPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (error_) {
        paintPreviewFailure(painter, rect(), PreviewIcon::error, QStringLiteral("视频加载失败"));
        return;
    }
    // Until the first frame arrives the still picture stays up, which avoids a black gap between
    // readiness and playback.
    const QImage picture = (initialised_ && player_ && !player_->frame().isNull()) ? player_->frame() : thumbnail_;
    if (picture.isNull()) {
        paintPreviewRing(painter, QRectF(rect()).center(), std::nullopt, phase_);
        return;
    }
    // Fits the whole picture and centres it: 1920x1080 in a 400x600 view becomes 400x225, placed
    // 187 pixels down.
    const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

void VideoPreviewWidget::mousePressEvent(QMouseEvent* event) {
    // The gesture helper gets the event first; what it does not take goes on to QWidget.
    if (!gesture_->press(event)) QWidget::mousePressEvent(event);
}

void VideoPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!gesture_->move(event)) QWidget::mouseMoveEvent(event);
}

void VideoPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!gesture_->release(event)) QWidget::mouseReleaseEvent(event);
}

PreviewProgressBar::PreviewProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("videoProgress"));
    setFixedHeight(16);
    setCursor(Qt::PointingHandCursor);
}

void PreviewProgressBar::setValues(qint64 positionMs, qint64 bufferedMs, qint64 durationMs) {
    position_ = positionMs;
    buffered_ = bufferedMs;
    duration_ = durationMs;
    update();
}

void PreviewProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF track(12, height() / 2.0 - 2, width() - 24, 4);
    // Converts a time to a part of the track, so 2500 of 10000 ms gives 0.25. An unknown duration
    // gives 0, and values past the end stay within the track.
    const auto share = [this](qint64 value) {
        return duration_ > 0 ? std::clamp(double(value) / double(duration_), 0.0, 1.0) : 0.0;
    };
    painter.fillRect(track, QColor(255, 255, 255, 50));
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * share(buffered_), track.height()),
                     QColor(255, 255, 255, 110));
    // Painted last, because both bars start at the left edge and the loaded part would otherwise
    // cover the played part.
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * share(position_), track.height()), Qt::white);
}

void PreviewProgressBar::seekTo(double x) {
    if (duration_ <= 0) return;
    // In a bar 224 wide the track is 200, so x = 112 gives 0.5, or 5000 of 10000 ms. The minimum
    // of 1 prevents a division by zero in a very narrow bar.
    const double share = std::clamp((x - 12) / std::max(1.0, double(width() - 24)), 0.0, 1.0);
    // Moved at once so the bar follows the pointer before the player reports its new position.
    position_ = qint64(share * double(duration_));
    update();
    Q_EMIT seekRequested(position_);
}

void PreviewProgressBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) seekTo(event->position().x());
}

void PreviewProgressBar::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no single button, so the held buttons are tested. Qt keeps sending moves
    // during a drag outside the widget, and seekTo clamps those.
    if (event->buttons() & Qt::LeftButton) seekTo(event->position().x());
}

}  // namespace velora
