/*
 * Loads one picture by trying sources in turn and paints whatever the current status calls for.
 * The constructor runs start(), which tries the stored file and then showNetwork(), where the
 * message's URL is either read as a local file or downloaded. The loaders are coroutines that can
 * outlive the widget while they wait, so they check a CallGuard before touching members again. A
 * download dropped while the view is hidden leaves the status at loading, and the next showing
 * starts it anew.
 */
#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"

#include "domain/chat/media_item.h"

#include "features/chat/presentation/widgets/preview_views/preview_parts.h"
#include "shared/media/media_storage_service.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace velora {

ImagePreviewWidget::ImagePreviewWidget(ChatMessage message, QWidget* parent, NetworkImageCache* cache)
    : QWidget(parent), message_(std::move(message)), cache_(cache), wants_(new ShownWants(this)) {
    setObjectName(QStringLiteral("ImagePreviewWidget"));
    connect(wants_, &ShownWants::shownAgain, this, [this] {
        // The flag is cleared as it is read, so one dropped download leads to one new request, and
        // showing the view at other times starts nothing.
        if (std::exchange(letGo_, false)) showNetwork();
    });
    auto* spin = new QTimer(this);
    spin->setInterval(40);
    connect(spin, &QTimer::timeout, this, [this, spin]() {
        // The timer ends itself on the first tick after loading is over. At 12 degrees every 40
        // ms, a full turn takes 30 ticks, or 1.2 seconds.
        if (status_ != Status::loading) return spin->stop();
        phase_ = (phase_ + 12) % 360;
        update();
    });
    spin->start();
    start();
}

NetworkImageCache& ImagePreviewWidget::cache() const { return cache_ ? *cache_ : NetworkImageCache::instance(); }

bool ImagePreviewWidget::isLocalPath(const QString& url) {
    // The pattern wants one letter, a colon and a backslash, so "C:\a.png" matches while "https:"
    // does not.
    const QRegularExpression drive(QStringLiteral("^[A-Za-z]:\\\\"));
    return url.startsWith(QLatin1Char('/')) || drive.match(url).hasMatch();
}

void ImagePreviewWidget::setStatus(Status status) {
    // Stored before the signal goes out, so a slot that calls status() sees the new value. For the
    // same reason callers set the image and source first.
    status_ = status;
    update();
    Q_EMIT statusChanged(status);
}

QCoro::Task<> ImagePreviewWidget::start() {
    const CallGuard guard(this);
    if (!message_.msgId().isEmpty()) {
        const std::optional<QString> cached = MediaStorageService::getImagePath(mediaKeyOf(message_), message_.timestamp());
        if (cached && !cached->isEmpty()) {
            localImagePath_ = cached;
            auto showing = showFile(*cached);
            if (co_await showing) co_return;
            // showFile returns false both for an undecodable file and for a destroyed widget; only
            // the first may go on to the network.
            if (!guard) co_return;
        }
    }
    // The picture loader fetches it once and keeps it in its bounded cache,
    // as it does for the bubble: no second copy is fetched for the preview.
    auto loading = showNetwork();
    co_await loading;
}

QCoro::Task<bool> ImagePreviewWidget::showFile(QString path) {
    const CallGuard guard(this);
    auto decoding = cache().loadFile(path, QSize(), true);
    const std::optional<QImage> image = co_await decoding;
    if (!guard || !image) co_return false;
    image_ = *image;
    source_ = path;
    setStatus(Status::shown);
    co_return true;
}

QCoro::Task<> ImagePreviewWidget::showNetwork() {
    const CallGuard guard(this);
    const QString url = message_.imageUrl().value_or(QString());
    if (url.isEmpty()) {
        setStatus(Status::failed);
        co_return;
    }
    if (isLocalPath(url)) {
        auto showing = showFile(url);
        const bool shown = co_await showing;
        // showFile leaves the status alone on failure because start() still has a source to try
        // after it. Here none is left, so the failure is set.
        if (guard && !shown) setStatus(Status::failed);
        co_return;
    }
    // Connected before the load begins so that early progress is not missed. The cache reports on
    // other downloads too, hence the URL comparison.
    const QMetaObject::Connection progress =
        connect(&cache(), &NetworkImageCache::downloadProgress, this,
                [this, url](const QString& loading, qint64 received, qint64 total) {
                    if (loading != url) return;
                    // 300 of 1200 bytes gives 0.25; an unknown total clears the share, and the
                    // ring turns instead.
                    progress_ = total > 0 ? std::optional<double>(double(received) / double(total)) : std::nullopt;
                    update();
                });
    auto loading = wants_->load(&cache(), url, QSize());
    const ShownWants::Loaded loaded = co_await loading;
    // Leaving before the disconnect is fine: Qt drops the connection when the receiving widget is
    // destroyed.
    if (!guard) co_return;
    disconnect(progress);
    if (loaded.letGo) {
        letGo_ = true;
        co_return;
    }
    const std::optional<QImage>& image = loaded.image;
    if (!image) {
        setStatus(Status::failed);
        co_return;
    }
    image_ = *image;
    source_ = url;
    setStatus(Status::shown);
}

void ImagePreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    switch (status_) {
    case Status::shown: {
        if (image_.isNull()) break;
        // Small pictures are enlarged as well: 400x200 in an 800x600 view becomes 800x400, drawn
        // 100 pixels from the top.
        const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        break;
    }
    case Status::loading:
        paintPreviewRing(painter, QRectF(rect()).center(), progress_, phase_);
        break;
    case Status::failed:
        paintPreviewFailure(painter, rect(), PreviewIcon::brokenImage, QStringLiteral("图片加载失败"));
        break;
    }
}

}  // namespace velora
