#include "shared/widgets/cached_network_image.h"

#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace velora {

CachedNetworkImage::CachedNetworkImage(QWidget* parent, NetworkImageCache* cache)
    : QWidget(parent), cache_(cache), wants_(new ShownWants(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A load not asked for, or let go, while the view was not shown is asked for now.
    connect(wants_, &ShownWants::shownAgain, this, [this] {
        if (status_ == Status::Loading && !wanter_) fetch(url_, bound(), file_);
    });
}

NetworkImageCache& CachedNetworkImage::cache() const { return cache_ ? *cache_ : NetworkImageCache::instance(); }

QSize CachedNetworkImage::bound() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void CachedNetworkImage::setCornerRadius(qreal radius) {
    radius_ = radius;
    update();
}

void CachedNetworkImage::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    Q_EMIT statusChanged(status);
}

void CachedNetworkImage::dropLoad() {
    loads_.invalidate();
    disconnect(progress_);
    delete wanter_.data();
}

void CachedNetworkImage::setFile(const QString& path) {
    if (file_ && path == url_ && status_ != Status::Failed) return;
    dropLoad();
    url_ = path;
    file_ = true;
    image_ = QImage();
    update();
    if (path.isEmpty()) {
        setStatus(Status::Empty);
        return;
    }
    setStatus(Status::Loading);
    fetch(path, bound(), true);
}

void CachedNetworkImage::setUrl(const QString& url) {
    if (!file_ && url == url_ && status_ != Status::Failed) return;
    dropLoad();
    url_ = url;
    file_ = false;
    image_ = QImage();
    update();
    if (url.isEmpty()) {
        setStatus(Status::Empty);
        return;
    }
    if (!NetworkImageCache::isAllowedUrl(url)) {
        setStatus(Status::Failed);
        return;
    }
    const QImage hit = cache().memoryImage(url, bound());
    if (!hit.isNull()) {
        image_ = hit;
        setStatus(Status::Loaded);
        return;
    }
    setStatus(Status::Loading);
    fetch(url, bound(), false);
}

QCoro::Task<> CachedNetworkImage::fetch(QString url, QSize bound, bool file) {
    const CallGuard guard(this, loads_.next());
    // Nothing is read or fetched for a view not shown until it shows.
    wanter_ = wants_->want();
    if (!wanter_) co_return;
    const QPointer<QObject> want = wanter_;
    std::optional<QImage> image;
    if (file) {
        // A file is read to its end: the picture shows once read.
        auto decoding = cache().loadFile(url, bound);
        image = co_await decoding;
        if (!guard) co_return;
    } else {
        // Only a view that wants a download hears of its progress, while it does.
        progress_ = connect(&cache(), &NetworkImageCache::downloadProgress, this,
                            [this, url](const QString& of, qint64 received, qint64 total) {
                                if (of == url) Q_EMIT downloadProgress(received, total);
                            });
        auto loading = cache().load(url, bound, want.data(), this);
        image = co_await loading;
        if (!guard) co_return;
        disconnect(progress_);
        // Let go as the view left what is shown: asked for again once it shows.
        if (!image && !want) co_return;
    }
    delete want.data();
    if (!image) {
        setStatus(Status::Failed);
        co_return;
    }
    image_ = *image;
    update();
    setStatus(Status::Loaded);
}

void CachedNetworkImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = rect();
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, radius_, radius_);
        p.setClipPath(clip);
    }
    // Cover: scale to fill, centred, cropping what overflows.
    const QSizeF src = image_.size();
    const double scale = std::max(target.width() / src.width(), target.height() / src.height());
    const QSizeF shown = target.size() / scale;
    const QRectF source(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
    p.drawImage(target, image_, source);
}

}  // namespace velora
