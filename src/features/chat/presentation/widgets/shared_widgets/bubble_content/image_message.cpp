/*
 * Shows one picture in a box of set size and settles where it comes from. The constructor makes
 * the picture and spinner children and starts a lookup for a local copy; when that ends,
 * showPicture() hands the chosen source to the picture child, whose status signal comes back to
 * onPictureStatus(). shows() derives the state from lookingUp_ and that status, and both the
 * spinner and the painting follow it. Without an image URL neither child exists and the widget is
 * only a placeholder box.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"

#include "domain/chat/media_item.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/async/liveness.h"
#include "platform/async/work_pool.h"
#include "platform/state/provider_container.h"
#include "shared/media/media_storage_service.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velora {

namespace {
constexpr qreal kRadius = 8;
constexpr int kSpinnerSize = 20;
}  // namespace

QSize ImageMessage::imageSize(const ChatMessage& message) {
    return imageDisplaySize(message.imageWidth(), message.imageHeight());
}

ImageMessage::ImageMessage(ChatMessage message, bool previewWithConversation, MediaListSource mediaList,
                           bool sameKindOnly, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      previewWithConversation_(previewWithConversation),
      mediaList_(std::move(mediaList)),
      sameKindOnly_(sameKindOnly) {
    initMessageIcons();
    const bool hasUrl = message_.imageUrl() && !message_.imageUrl()->isEmpty();
    // Sized before the children are made, since their places are taken from rect(). A 400 × 200
    // picture gets a 200 × 100 box with the spinner at (90, 40).
    setFixedSize(sizeHint());
    if (!hasUrl) return;
    setCursor(Qt::PointingHandCursor);
    picture_ = new CachedNetworkImage(this);
    picture_->setCornerRadius(kRadius);
    picture_->setGeometry(rect());
    spinner_ = new Spinner(BubbleColors::secondaryText, kSpinnerSize, this);
    spinner_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    spinner_->hide();
    connect(picture_, &CachedNetworkImage::statusChanged, this, [this] { onPictureStatus(); });
    // Without a message id the lookup is skipped: lookingUp_ stays false and the source is the one
    // in the message.
    if (message_.msgId().isEmpty()) {
        showPicture();
        return;
    }
    // Set before the coroutine starts, so that shows() answers Loading until the lookup is over,
    // whatever the picture child reports.
    lookingUp_ = true;
    spinner_->show();
    loadLocalImage();
}

QSize ImageMessage::sizeHint() const {
    if (!message_.imageUrl() || message_.imageUrl()->isEmpty()) return QSize(150, 150);
    return imageSize(message_);
}

void ImageMessage::resizeEvent(QResizeEvent*) {
    if (picture_) picture_->setGeometry(rect());
    if (spinner_) spinner_->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

QCoro::Task<> ImageMessage::loadLocalImage() {
    // Key and timestamp are copied here, so the worker thread touches neither the widget nor its
    // message.
    const MediaKey key = mediaKeyOf(message_);
    const qint64 timestamp = message_.timestamp();
    const CallGuard guard(this);
    // The lookup touches the disk; it runs off the UI thread.
    auto lookup = QtConcurrent::run(workPool(), [key, timestamp] { return MediaStorageService::getImagePath(key, timestamp); });
    const std::optional<QString> path = co_await lookup;
    // The widget may be gone after the wait; no member may be used before this check.
    if (!guard) co_return;
    lookingUp_ = false;
    // A copy the media cache holds (one a copy or a save of the picture
    // fetched) is shown from there; else the picture loader fetches the
    // picture once and keeps it in its bounded cache: the bubble stores no
    // copy of its own.
    if (path) {
        localPath_ = path;
        fileFailed_ = false;
    }
    showPicture();
    Q_EMIT localPathChanged();
}

// A cached file comes first until it has failed to load. An empty result means there is nothing to
// load, and the placeholder is shown.
QString ImageMessage::pictureSource() const {
    if (localPath_ && !fileFailed_) return *localPath_;
    const QString url = message_.imageUrl().value_or(QString());
    // A path in the message is this machine's file only for a message sent from here.
    if (isWebUrl(url) || isOwnLocalFile(message_, url)) return url;
    return {};
}

void ImageMessage::showPicture() {
    if (!picture_) return;
    const QString source = pictureSource();
    if (source.isEmpty())
        picture_->setUrl(QString());
    else if (isWebUrl(source))
        picture_->setUrl(source);
    else
        picture_->setFile(source);
    // Refreshed by hand too, so the spinner and the box do not depend on the new source causing a
    // status signal.
    onPictureStatus();
}

void ImageMessage::onPictureStatus() {
    if (!picture_) return;
    // The comparison with url() makes sure the failure belongs to the cached file and not to
    // another source. fileFailed_ is set before showPicture(), which calls back into this method:
    // with the flag set the condition is false and the recursion ends.
    if (picture_->status() == CachedNetworkImage::Status::Failed && localPath_ && !fileFailed_ &&
        picture_->url() == *localPath_) {
        // The cached file cannot be read: the network picture takes its place.
        fileFailed_ = true;
        showPicture();
        return;
    }
    spinner_->setVisible(shows() == Shows::Loading);
    update();
}

ImageMessage::Shows ImageMessage::shows() const {
    if (!picture_) return Shows::Placeholder;
    if (lookingUp_) return Shows::Loading;
    switch (picture_->status()) {
    case CachedNetworkImage::Status::Loading: return Shows::Loading;
    case CachedNetworkImage::Status::Loaded: return Shows::Picture;
    default: return Shows::Placeholder;
    }
}

void ImageMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (shows()) {
    case Shows::Loading: paintLightBox(p, QRectF(rect()), kRadius); break;
    case Shows::Placeholder:
        paintIconBox(p, QRectF(0, 0, 150, 150), MessageIcons::brokenImage, 40, devicePixelRatioF(), kRadius);
        break;
    // The picture child draws itself, so nothing is painted beneath it.
    case Shows::Picture: break;
    }
}

void ImageMessage::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the box opens nothing, so a press can be called off by dragging away.
    if (!picture_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    openPreview();
}

QCoro::Task<> ImageMessage::openPreview() {
    co_await MediaPreviewHelper::openPreview(QPointer<QWidget>(this), previewWithConversation_, message_, mediaList_,
                                             QPointer<ProviderContainer>(containerFor(this)), sameKindOnly_);
}

}  // namespace velora
