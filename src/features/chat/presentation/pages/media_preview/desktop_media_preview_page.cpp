/*
 * Shows one image or video at a time on a black page and lets the user step through the list, save
 * the item or copy an image. The model decides what each step means; the page rebuilds its content
 * view when the model reports a move, and otherwise shows a toast, asks for older media or does
 * nothing. Requests, saves and clipboard writes are coroutines that may outlive the page, so each
 * takes a guard before waiting and checks it before touching members. Images sit in a view that
 * zooms and pans by changing its child's geometry, while videos are released before their view is
 * dropped.
 */
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"

#include "domain/chat/media_item.h"

#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"
#include "features/chat/presentation/widgets/preview_views/preview_parts.h"
#include "features/chat/presentation/widgets/preview_views/video_preview_widget.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/windows/window_controller.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/host_clipboard.h"
#include "shared/utils/toast_utils.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

constexpr int kNavSize = 40;
constexpr int kNavMargin = 12;
constexpr int kSaveMargin = 16;

// Stands in when no sendLoadMore service is given. A missing main window is turned into a failure
// reply, so requestLoadMore handles it in the same branch as a call that failed.
QCoro::Task<MethodReply> sendToMainWindow(QJsonObject arguments) {
    const std::optional<QString> mainId = DesktopWindowManager::instance().mainWindowId();
    if (!mainId) co_return MethodReply::failure(QStringLiteral("NO_MAIN_WINDOW"), QStringLiteral("no main window id"));
    auto sending = WindowController(*mainId).invokeMethod(QStringLiteral("loadMoreMedia"), arguments);
    co_return co_await sending;
}

}  // namespace

DesktopMediaPreviewPage::DesktopMediaPreviewPage(const MediaPreviewArgs& args, Services services, QWidget* parent)
    : QWidget(parent), model_(args), services_(std::move(services)) {
    setObjectName(QStringLiteral("DesktopMediaPreviewPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Callers may leave these services empty; the fallbacks are filled in here, so later code
    // calls them without a check. The writeImage fallback captures the page and must not be called
    // after it is gone.
    if (!services_.sendLoadMore) services_.sendLoadMore = sendToMainWindow;
    if (!services_.saveToGallery) services_.saveToGallery = FileDownloadUtil::saveToGallery;
    if (!services_.writeImage) {
        services_.writeImage = [this](QString path) { return HostClipboard::of(this).writeImage(std::move(path)); };
    }

    emptyLabel_ = new QLabel(QStringLiteral("媒体加载失败"), this);
    emptyLabel_->setObjectName(QStringLiteral("mediaEmpty"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 180); font-size: 15px;"));

    previousButton_ = new PreviewNavButton(false, this);
    previousButton_->setObjectName(QStringLiteral("previewPrevious"));
    nextButton_ = new PreviewNavButton(true, this);
    nextButton_->setObjectName(QStringLiteral("previewNext"));
    connect(previousButton_, &QAbstractButton::clicked, this, &DesktopMediaPreviewPage::goPrevious);
    connect(nextButton_, &QAbstractButton::clicked, this, &DesktopMediaPreviewPage::goNext);

    saveButton_ = new QPushButton(previewIcon(PreviewIcon::download, Qt::white, 16), QStringLiteral("保存"), this);
    saveButton_->setObjectName(QStringLiteral("previewSave"));
    saveButton_->setFocusPolicy(Qt::NoFocus);
    saveButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(0, 0, 0, 140); border: 1px solid rgba(255, 255, 255, 60);"
        " border-radius: 16px; padding: 6px 14px; font-size: 13px; }"
        "QPushButton:hover { background: rgba(0, 0, 0, 200); }"));
    connect(saveButton_, &QPushButton::clicked, this, [this]() { handleSave(); });

    // Has to come after the label and the three buttons are created, because rebuildContent and
    // placeChildren use them without a null check.
    rebuildContent();
    setFocus();
}

// Runs before the QWidget destructor deletes the children, so the player is released while its
// view still exists.
DesktopMediaPreviewPage::~DesktopMediaPreviewPage() { releaseVideo(); }

// Replaces the content view with one for the model's current item. The player is released first,
// since deleteLater keeps the old view alive until control returns to the event loop.
void DesktopMediaPreviewPage::rebuildContent() {
    releaseVideo();
    if (content_) {
        // The new view is lowered beneath its siblings, so an old one left visible until its
        // deletion would cover it.
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    zoomView_ = nullptr;
    imageView_ = nullptr;

    const std::optional<ChatMessage> message = model_.currentMessage();
    const bool empty = model_.items().isEmpty() || !message;
    emptyLabel_->setVisible(empty);
    previousButton_->setVisible(!empty);
    nextButton_->setVisible(!empty);
    // Videos have no page-level save button; their widget is given handleSave as a callback
    // instead.
    saveButton_->setVisible(!empty && !model_.currentIsVideo());
    if (empty) {
        placeChildren();
        return;
    }
    if (model_.currentIsVideo()) {
        // The second callback stores the widget in videoView_, which is how releaseVideo later
        // finds the player to release.
        auto* video = new VideoPreviewWidget(
            *message, [this]() { handleSave(); }, [this](VideoPreviewWidget* state) { videoView_ = state; }, this,
            services_.playerFactory, services_.imageCache);
        content_ = video;
    } else {
        // Created without a parent because ZoomPanView takes it as its child. Being transparent to
        // the mouse, it lets presses, drags and wheel turns reach the zoom view around it.
        auto* image = new ImagePreviewWidget(*message, nullptr, services_.imageCache);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* zoom = new ZoomPanView(image, this);
        connect(zoom, &ZoomPanView::longPressed, this, [this]() { handleSave(); });
        connect(zoom, &ZoomPanView::contextMenuAt, this,
                [this, zoom](QPoint pos) { showContextMenu(zoom->mapTo(this, pos)); });
        imageView_ = image;
        zoomView_ = zoom;
        content_ = zoom;
    }
    // A child added to a page already on screen stays hidden until shown. Lowering it keeps the
    // navigation and save buttons above it.
    content_->show();
    content_->lower();
    placeChildren();
}

// Lays out by hand, as there is no layout object. On an 800 x 600 page the arrows sit at y = (600
// - 40) / 2 = 280, with x = 12 and x = 800 - 12 - 40 = 748. The save button is sized to its text
// first, because its position is counted back from the bottom right corner.
void DesktopMediaPreviewPage::placeChildren() {
    const QRect area = rect();
    emptyLabel_->setGeometry(area);
    if (content_) content_->setGeometry(area);
    const int y = (height() - kNavSize) / 2;
    previousButton_->setGeometry(kNavMargin, y, kNavSize, kNavSize);
    nextButton_->setGeometry(width() - kNavMargin - kNavSize, y, kNavSize, kNavSize);
    saveButton_->adjustSize();
    saveButton_->move(width() - kSaveMargin - saveButton_->width(), height() - kSaveMargin - saveButton_->height());
    previousButton_->raise();
    nextButton_->raise();
    saveButton_->raise();
}

void DesktopMediaPreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void DesktopMediaPreviewPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void DesktopMediaPreviewPage::updateMedia(const MediaPreviewArgs& args) {
    model_.update(args);
    // Always a new view: the one kept from before may hold a released player.
    rebuildContent();
    // The arrow keys are handled in this widget's keyPressEvent, which needs the focus.
    setFocus();
}

// Adds older items in front of the list. The view on screen is kept when there was a current item,
// so zoom or playback is not interrupted; a rebuild is needed just when the page was empty before.
// That is why the current item is read before the model changes.
void DesktopMediaPreviewPage::prependMedia(const QVariantList& mediaList) {
    const std::optional<QVariantMap> before = model_.currentItem();
    if (model_.prepend(mediaList) == MediaPreviewModel::Prepended::nothingNew) {
        ToastUtils::showBottomToast(this, QStringLiteral("没有更多了"));
        return;
    }
    if (!before) rebuildContent();
}

// Can be called repeatedly: the pointer is cleared, so a second call finds nothing to release.
void DesktopMediaPreviewPage::releaseVideo() {
    if (VideoPreviewWidget* video = videoView_) video->releasePlayer();
    videoView_ = nullptr;
}

void DesktopMediaPreviewPage::goNext() {
    switch (model_.next()) {
    case MediaPreviewModel::Step::atLastItem:
        ToastUtils::showBottomToast(this, QStringLiteral("已经是最后一个了"));
        break;
    case MediaPreviewModel::Step::moved:
        rebuildContent();
        break;
    default:
        break;
    }
}

void DesktopMediaPreviewPage::goPrevious() {
    switch (model_.previous()) {
    // The view stays as it is here; the step back becomes a request for older items.
    case MediaPreviewModel::Step::askForOlder:
        requestLoadMore();
        break;
    case MediaPreviewModel::Step::moved:
        rebuildContent();
        break;
    default:
        break;
    }
}

// The model may refuse to begin, given the current time, and then nothing is sent. A failed reply
// is reported back to the model; a successful one changes nothing here and its content is not
// read.
QCoro::Task<> DesktopMediaPreviewPage::requestLoadMore() {
    const std::optional<QJsonObject> arguments = model_.beginLoadMore(Clock::instance().nowMs());
    if (!arguments) co_return;
    const CallGuard guard(this);
    auto sending = services_.sendLoadMore(*arguments);
    const MethodReply reply = co_await sending;
    if (!guard) co_return;
    if (!reply.ok()) {
        Log::w(QStringLiteral("[MediaPreview] loadMoreMedia request failed: ") + reply.describe());
        model_.loadMoreFailed();
    }
}

void DesktopMediaPreviewPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) return QWidget::keyPressEvent(event);
    // Accepted before the auto-repeat test, so a held arrow key makes one step and its repeats do
    // not travel on to the parent.
    event->accept();
    if (event->isAutoRepeat()) return;
    if (event->key() == Qt::Key_Left)
        goPrevious();
    else
        goNext();
}

// Saves the current item, one save at a time: beginSave refuses while another is running, and the
// paths after it end with endSave so that the next save can start.
QCoro::Task<> DesktopMediaPreviewPage::handleSave() {
    if (!model_.beginSave()) {
        ToastUtils::showCenterToast(this, QStringLiteral("正在保存中..."));
        co_return;
    }
    const std::optional<ChatMessage> message = model_.currentMessage();
    if (!message) {
        model_.endSave();
        co_return;
    }
    const bool video = isVideoMessage(*message);
    const std::optional<QString> cached = video
                                              ? MediaStorageService::getVideoPath(mediaKeyOf(*message), message->timestamp())
                                              : MediaStorageService::getImagePath(mediaKeyOf(*message), message->timestamp());
    // The stored file is preferred; without one the message's own URL is used, or an empty string
    // when it has none. Source and message are held by the coroutine, so moving to another item
    // during the save does not change what is saved.
    const QString source =
        cached.value_or(video ? message->videoUrl().value_or(QString()) : message->imageUrl().value_or(QString()));
    const CallGuard guard(this);
    auto saving = services_.saveToGallery(source, video ? FileDownloadUtil::SaveKind::Video : FileDownloadUtil::SaveKind::Image,
                                          this, message->fileSize());
    co_await saving;
    // The model belongs to the page, so the busy state is cleared only if the page is still there.
    if (guard) model_.endSave();
}

// Offered for images alone; pos is in page coordinates. popup returns at once, so the actions run
// later and work on the item that is current when they are chosen.
void DesktopMediaPreviewPage::showContextMenu(const QPoint& pos) {
    if (!model_.currentMessage() || model_.currentIsVideo()) return;
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("previewImageMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("复制图片")), &QAction::triggered, this, [this]() { copyImageToClipboard(); });
    connect(menu->addAction(QStringLiteral("保存图片")), &QAction::triggered, this, [this]() { handleSave(); });
    menu_ = menu;
    menu->popup(mapToGlobal(pos));
}

// Looks for an image file in order: the stored copy, a download when the URL is not local, then
// the local path itself if it is an existing file. An empty URL with no stored copy skips the
// download and ends in the failure toast.
QCoro::Task<> DesktopMediaPreviewPage::copyImageToClipboard() {
    const std::optional<ChatMessage> message = model_.currentMessage();
    if (!message) co_return;
    const CallGuard guard(this);
    const QString url = message->imageUrl().value_or(QString());
    std::optional<QString> path = MediaStorageService::getImagePath(mediaKeyOf(*message), message->timestamp());
    if (!path && !url.isEmpty() && !ImagePreviewWidget::isLocalPath(url)) {
        auto downloading = MediaStorageService::downloadImage(mediaKeyOf(*message), message->timestamp(), url);
        path = co_await downloading;
        if (!guard) co_return;
    }
    if (!path) {
        if (ImagePreviewWidget::isLocalPath(url) && QFileInfo(url).isFile()) {
            path = url;
        } else {
            ToastUtils::showCenterToast(this, QStringLiteral("图片下载失败"));
            co_return;
        }
    }
    auto writing = services_.writeImage(*path);
    const Outcome written = co_await writing;
    // Checked again after the second wait, since both toasts are shown on the page.
    if (!guard) co_return;
    if (written.ok) {
        ToastUtils::showCenterToast(this, QStringLiteral("已复制图片"));
    } else {
        Log::w(QStringLiteral("复制图片失败: ") + written.message);
        ToastUtils::showCenterToast(this, QStringLiteral("复制图片失败"));
    }
}

// hover_ runs from 0 to 1 and drives the colours in paintEvent; each animation value is stored and
// triggers a repaint. Taking no focus leaves the arrow keys with the page after a click.
PreviewNavButton::PreviewNavButton(bool forward, QWidget* parent)
    : QAbstractButton(parent), forward_(forward), animation_(new QVariantAnimation(this)) {
    setFixedSize(kNavSize, kNavSize);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    animation_->setDuration(120);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hover_ = value.toDouble();
        update();
    });
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
}

// Starts from the present value instead of 0 or 1, so leaving halfway does not jump: at hover_ =
// 0.4 the fade runs from 0.4 down to 0.
void PreviewNavButton::animateHover(bool hovered) {
    animation_->stop();
    animation_->setStartValue(hover_);
    animation_->setEndValue(hovered ? 1.0 : 0.0);
    animation_->start();
}

void PreviewNavButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    animateHover(true);
}

void PreviewNavButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    animateHover(false);
}

void PreviewNavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline, which is centred on the path, inside the
    // widget: in a 40 px button the circle spans 0.5 to 39.5. Under the pointer the outline alpha
    // rises from 50 to 110 and the fill from 90 to 160.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(255, 255, 255, int(50 + 60 * hover_)), 1));
    painter.setBrush(QColor(0, 0, 0, int(90 + 70 * hover_)));
    painter.drawEllipse(circle);
    const QRectF icon(circle.center().x() - 14, circle.center().y() - 14, 28, 28);
    paintPreviewIcon(painter, forward_ ? PreviewIcon::arrowRight : PreviewIcon::arrowLeft, icon, Qt::white);
}

// Takes ownership of content. offset_ is the content's top left corner in view coordinates and
// scale_ its size relative to the view; a change to either takes effect through place().
ZoomPanView::ZoomPanView(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), gesture_(new PressGesture(this)) {
    setObjectName(QStringLiteral("ZoomPanView"));
    content_->setParent(this);
    connect(gesture_, &PressGesture::longPressed, this, &ZoomPanView::longPressed);
    connect(gesture_, &PressGesture::dragged, this, [this](QPoint delta) {
        offset_ += delta;
        place();
    });
}

// Keeps the content point under the anchor where it is. From scale 1 and offset 0, doubling at x =
// 100 gives 100 - 100 * 2 = -100, and the point formerly at 100 is again at -100 + 200 = 100. The
// ratio is taken after clamping, so a step cut short by a limit does not shift the picture.
void ZoomPanView::zoomBy(double factor, const QPointF& anchor) {
    const double next = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    if (next == scale_) return;
    offset_ = anchor - (anchor - offset_) * (next / scale_);
    scale_ = next;
    place();
}

void ZoomPanView::place() {
    const QSizeF scaled = QSizeF(size()) * scale_;
    // At or below the view's size the content is centred, which discards the anchor and any drag:
    // a 400 px wide view at scale 0.5 holds 200 px of content at x = 100. Above 1 the offset is
    // used as it stands.
    if (scale_ <= 1.0) offset_ = QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2);
    content_->setGeometry(QRectF(offset_, scaled).toRect());
}

void ZoomPanView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ZoomPanView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units. Raising 1.15 to the number of steps makes notches
    // multiply: two give 1.3225, one back returns to 1.15, and finer devices get fractional steps.
    // A purely horizontal turn gives 0 and is passed on.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return QWidget::wheelEvent(event);
    zoomBy(std::pow(1.15, steps), event->position());
    event->accept();
}

bool ZoomPanView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is a relative change, so 0.1 enlarges by a factor of 1.1. Other
            // events must go on to QWidget::event, which dispatches to the mouse, wheel and resize
            // handlers here.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomPanView::mousePressEvent(QMouseEvent* event) {
    // Handled before the gesture sees it, so a right press cannot begin a drag or a long press.
    if (event->button() == Qt::RightButton) {
        Q_EMIT contextMenuAt(event->position().toPoint());
        return;
    }
    if (!gesture_->press(event)) QWidget::mousePressEvent(event);
}

void ZoomPanView::mouseMoveEvent(QMouseEvent* event) {
    if (!gesture_->move(event)) QWidget::mouseMoveEvent(event);
}

void ZoomPanView::mouseReleaseEvent(QMouseEvent* event) {
    if (!gesture_->release(event)) QWidget::mouseReleaseEvent(event);
}

// The page is returned without a parent, so the caller has to take ownership. Default services are
// passed, which the constructor fills in.
QWidget* buildDesktopMediaPreviewPage(const MediaPreviewArgs& args) { return new DesktopMediaPreviewPage(args); }

}  // namespace velora
