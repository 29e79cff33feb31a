/*
 * Draws a video bubble and runs its clicks from one derived value, the overlay, computed afresh
 * from the message, the upload and download progress and the file on disk. Upload callbacks,
 * download callbacks and file lookups change those inputs and then call refresh(), which updates
 * the child widgets and asks for a repaint; paintOverlay() and mouseReleaseEvent() work the
 * overlay out again for themselves. Three layers are stacked: cover picture, painted overlay,
 * endless spinner. Code that runs after a wait or from a service callback must first check that
 * the bubble still exists.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"

#include "domain/chat/media_item.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/media/file_url_util.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/controls.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace velora {

namespace {
// Shared by the picture's corners and every veil painted over it, so that no veil shows outside
// the rounded picture.
constexpr qreal kRadius = 8;
// Size of both the spinner widget and the painted progress ring, which replace each other at the
// same spot.
constexpr int kRing = 36;
constexpr int kGap = 8;
}  // namespace

VideoMessage::VideoMessage(ChatMessage message, bool previewWithConversation, MediaListSource mediaList,
                           bool sameKindOnly, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      previewWithConversation_(previewWithConversation),
      mediaList_(std::move(mediaList)),
      sameKindOnly_(sameKindOnly),
      thumbnail_(new CachedNetworkImage(this)),
      layer_(new BubbleOverlayLayer(this, [this](QPainter& p, const QRectF& r) { paintOverlay(p, r); })),
      overlaySpinner_(new Spinner(Qt::white, kRing, this)) {
    initMessageIcons();
    setFixedSize(kWidth, kHeight);
    thumbnail_->setCornerRadius(kRadius);
    thumbnail_->setGeometry(rect());
    layer_->setGeometry(rect());
    overlaySpinner_->hide();
    connect(thumbnail_, &CachedNetworkImage::statusChanged, this, [this] { onThumbnailStatus(); });
    // The callback holds a QPointer and not a bare this, so a progress report that arrives after
    // the bubble is gone does nothing.
    QPointer<VideoMessage> self(this);
    watchUploadProgress(this, message_, [self](std::optional<int> progress) {
        if (!self) return;
        self->uploadProgress_ = progress;
        self->refresh();
    });
    // A stored message's cover comes from the media cache when it is there;
    // the network cover is asked for only when it is not.
    if (message_.msgId().isEmpty()) showThumbnail();
    else loadLocalFiles();
    refresh();
}

// The listener sits in a static service under the message's key, so it has to be taken out here;
// listenerId_ is set only when loadLocalFiles() joined a running download.
VideoMessage::~VideoMessage() {
    if (listenerId_ && !message_.msgId().isEmpty())
        MediaStorageService::removeProgressListener(mediaKeyOf(message_), *listenerId_);
}

// A known path is not enough: the disk is asked on each call, so a file deleted later stops
// counting as downloaded the next time the overlay is worked out.
bool VideoMessage::isDownloaded() const { return localVideoPath_ && QFileInfo(*localVideoPath_).isFile(); }

VideoOverlay VideoMessage::overlay() const {
    const bool hasUrl = message_.videoUrl() && !message_.videoUrl()->isEmpty();
    return chooseVideoOverlay(hasUrl, message_.status(), uploadProgress_, downloadProgress_, isDownloaded());
}

QString VideoMessage::overlayText() const { return videoOverlayText(overlay(), uploadProgress_, downloadProgress_); }

// Has to follow every change of the progress values or the local video path, because cursor,
// visibility and spinner do not follow them by themselves. The signal goes out on each call, even
// when the overlay stayed the same.
void VideoMessage::refresh() {
    const VideoOverlay now = overlay();
    const bool tappable = now == VideoOverlay::PlayMark || now == VideoOverlay::DownloadMark;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const bool cardOrPlaceholder = now == VideoOverlay::UploadCard || now == VideoOverlay::Placeholder;
    thumbnail_->setVisible(!cardOrPlaceholder);
    // Progress without a known share gets the spinner: -1 while uploading, any negative value
    // while downloading. A missing download value counts as 0 and so gets the painted ring.
    const bool endless = (now == VideoOverlay::UploadCard || now == VideoOverlay::UploadVeil)
                             ? uploadProgress_ == -1
                             : now == VideoOverlay::DownloadVeil && downloadProgress_.value_or(0) < 0;
    overlaySpinner_->setVisible(endless);
    if (endless) overlaySpinner_->move((kWidth - kRing) / 2, (kHeight - kRing - kGap - 16) / 2);
    // The order matters: the layer goes above the picture, then the spinner above the layer, or a
    // veil would cover the spinner.
    layer_->raise();
    overlaySpinner_->raise();
    layer_->update();
    update();
    Q_EMIT overlayChanged();
}

void VideoMessage::showThumbnail() {
    if (localThumbnailPath_ && !thumbnailFileFailed_) {
        thumbnail_->setFile(*localThumbnailPath_);
        return;
    }
    // An empty or refused cover URL leaves the placeholder beneath.
    thumbnail_->setUrl(message_.videoCoverUrl().value_or(QString()));
}

void VideoMessage::onThumbnailStatus() {
    // Only a failure of the stored cover file itself leads to the network cover; the comparison
    // leaves out a failure that belongs to another source. The flag allows this switch once, so a
    // failing network cover cannot start a loop.
    if (thumbnail_->status() == CachedNetworkImage::Status::Failed && localThumbnailPath_ && !thumbnailFileFailed_ &&
        thumbnail_->url() == *localThumbnailPath_) {
        thumbnailFileFailed_ = true;
        showThumbnail();
        return;
    }
    refresh();
}

// Nothing is awaited here, and a QCoro task starts at once, so the lookup is finished when the
// constructor goes on to its own refresh().
QCoro::Task<> VideoMessage::loadLocalFiles() {
    const MediaKey id = mediaKeyOf(message_);
    QPointer<VideoMessage> self(this);
    if (MediaStorageService::isVideoDownloading(id)) {
        listenerId_ = MediaStorageService::addProgressListener(id, [self](int value) {
            if (self) self->onDownloadProgress(value);
        });
        // Joins a download that was already running, for instance one begun by an earlier bubble
        // of the message: the ring starts at the value reached so far, or at 0 when none is known.
        if (listenerId_) downloadProgress_ = std::clamp(MediaStorageService::getVideoDownloadProgress(id).value_or(0), 0, 100);
    } else {
        MediaStorageService::clearVideoDownloadProgress(id);
    }
    const std::optional<QString> video = MediaStorageService::getVideoPath(id, message_.timestamp());
    const std::optional<QString> thumbnail = MediaStorageService::getThumbnailPath(coverKeyOf(message_), message_.timestamp());
    // A stored video outranks progress, so a value just taken over from the service is dropped
    // again.
    if (video) downloadProgress_.reset();
    localVideoPath_ = video;
    localThumbnailPath_ = thumbnail;
    // Recorded once the bubble's build is over (a queued call, dropped with
    // the bubble): the list building it reads the state the record changes.
    if (video) microtask(this, [this, path = *video] { markDownloaded(path); });
    // Without a stored cover the bubble's picture loader fetches it, once,
    // into the bounded picture cache; it is not stored a second time.
    showThumbnail();
    refresh();
    Q_EMIT localFilesLoaded();
    co_return;
}

void VideoMessage::onDownloadProgress(int value) {
    downloadProgress_ = value;
    refresh();
}

// Without a provider container only the shared chat record is skipped; localVideoPath_ still
// serves this bubble.
void VideoMessage::markDownloaded(const QString& path) {
    ProviderContainer* container = containerFor(this);
    if (!container) return;
    container->read(chatProvider, message_.conversationID())->markVideoDownloaded(message_.msgId(), path);
}

QCoro::Task<> VideoMessage::startDownload() {
    const QString url = message_.videoUrl().value_or(QString());
    // Any value below 100, negative ones included, means a download is running, so a second click
    // returns here. This relies on progress being set to 0 before the wait and reset after it.
    if (url.isEmpty() || (downloadProgress_ && *downloadProgress_ < 100)) co_return;
    Log::i(QStringLiteral("开始下载视频: ") + FileUrlUtil::forLog(url));
    downloadProgress_ = 0;
    refresh();
    QPointer<VideoMessage> self(this);
    auto onProgress = [self](int value) {
        Log::i(QStringLiteral("下载进度: %1").arg(value));
        if (self) self->onDownloadProgress(value);
    };
    const CallGuard guard(this);
    // Only http(s) is fetched: a video URL is data from the sender.
    std::optional<QString> path;
    // Any other scheme leaves path empty without waiting and ends in the failure toast below.
    if (isWebUrl(url))
        path = co_await MediaStorageService::downloadVideo(mediaKeyOf(message_), onProgress, message_.timestamp(), url,
                                                           message_.fileSize());
    // The bubble can be destroyed during the download, so no member may be touched before this
    // test.
    if (!guard) co_return;
    downloadProgress_.reset();
    if (path) {
        localVideoPath_ = path;
        markDownloaded(*path);
    } else {
        ToastUtils::showBottomToast(this, QStringLiteral("视频下载失败"));
    }
    refresh();
}

// Paints from the bottom up: a light box if the picture is not loaded, then the veil, then the
// mark or ring. The rounded path is used as the shape to fill, not as a clip.
void VideoMessage::paintOverlay(QPainter& p, const QRectF& r) {
    const VideoOverlay now = overlay();
    QPainterPath clip;
    clip.addRoundedRect(r, kRadius, kRadius);
    const qreal dpr = devicePixelRatioF();
    if (now == VideoOverlay::Placeholder) {
        paintIconBox(p, r, MessageIcons::camera, 40, dpr, kRadius);
        return;
    }
    // The upload card is left out because it fills the whole area with its own opaque grey.
    if (now != VideoOverlay::UploadCard && thumbnail_->status() != CachedNetworkImage::Status::Loaded) {
        // The light box stands in for the thumbnail; the camera is left out,
        // as every overlay draws its own mark or ring in the middle.
        paintLightBox(p, r, kRadius);
    }
    auto paintMark = [&](const QString& icon, int size, int veilAlpha) {
        p.fillPath(clip, QColor(0, 0, 0, veilAlpha));
        const QPixmap pixmap = messageIcon(icon, QSize(size, size), Qt::white, dpr);
        p.drawPixmap(QPointF(r.center().x() - size / 2.0, r.center().y() - size / 2.0), pixmap);
    };
    auto paintRingAndText = [&](const QColor& color, std::optional<double> percent, const QString& text, bool medium) {
        const qreal top = (r.height() - kRing - kGap - 16) / 2;
        const QRectF ring((r.width() - kRing) / 2, top, kRing, kRing);
        // Without a percentage no ring is painted, as the spinner widget turns in that place; the
        // text is drawn either way.
        if (percent) paintProgressRing(p, ring, color, 3, *percent);
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(medium ? QFont::Medium : QFont::Normal);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(0, ring.bottom() + kGap, r.width(), 18), Qt::AlignHCenter | Qt::AlignTop, text);
    };
    const bool preparing = uploadProgress_ == -1;
    // An unset value gives 0 and 130 would give 100, while -1 gives no percentage at all.
    const std::optional<double> upload =
        preparing ? std::nullopt : std::optional<double>(std::clamp(uploadProgress_.value_or(0), 0, 100));
    switch (now) {
    case VideoOverlay::UploadCard:
        p.fillPath(clip, QColor(0xEE, 0xEE, 0xEE));
        paintRingAndText(BubbleColors::secondaryText, upload, overlayText(), false);
        break;
    case VideoOverlay::UploadVeil:
        p.fillPath(clip, QColor(0, 0, 0, 128));
        paintRingAndText(Qt::white, upload, overlayText(), true);
        break;
    case VideoOverlay::PlayMark: paintMark(MessageIcons::play, 50, 77); break;
    case VideoOverlay::DownloadMark: paintMark(MessageIcons::download, 44, 102); break;
    case VideoOverlay::DownloadVeil: {
        p.fillPath(clip, QColor(0, 0, 0, 128));
        const int d = downloadProgress_.value_or(0);
        paintRingAndText(Qt::white, d >= 0 ? std::optional<double>(d) : std::nullopt, overlayText(), true);
        break;
    }
    // Already handled by the early return above; listed so that the switch names this value too.
    case VideoOverlay::Placeholder: break;
    }
}

void VideoMessage::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the bubble does nothing, so a press can be called off by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    switch (overlay()) {
    case VideoOverlay::PlayMark: openPreview(); break;
    // The returned task is dropped on purpose: a QCoro task runs on without its handle.
    case VideoOverlay::DownloadMark: startDownload(); break;
    default: break;
    }
}

QCoro::Task<> VideoMessage::openPreview() {
    // No member is read after this wait, and widget and container are passed as QPointers, which
    // turn null if either is destroyed meanwhile.
    co_await MediaPreviewHelper::openPreview(QPointer<QWidget>(this), previewWithConversation_, message_, mediaList_,
                                             QPointer<ProviderContainer>(containerFor(this)), sameKindOnly_);
}

}  // namespace velora
