#include "shared/widgets/cached_network_image.h"

#include "shared/widgets/network_image_cache.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace velora {

CachedNetworkImage::CachedNetworkImage(QWidget* parent, NetworkImageCache* cache) : QWidget(parent), cache_(cache) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&this->cache(), &NetworkImageCache::downloadProgress, this,
            [this](const QString& url, qint64 received, qint64 total) {
                if (!file_ && url == url_ && status_ == Status::Loading) Q_EMIT downloadProgress(received, total);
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
    delete std::exchange(wanter_, nullptr);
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
    if (!file) wanter_ = new QObject(this);
    auto loading = file ? cache().loadFile(url, bound) : cache().load(url, bound, wanter_);
    const std::optional<QImage> image = co_await loading;
    if (!guard) co_return;
    delete std::exchange(wanter_, nullptr);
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
