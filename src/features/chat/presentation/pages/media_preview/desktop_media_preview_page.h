#pragma once

#include "features/chat/presentation/pages/media_preview/media_preview_model.h"
#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"
#include "features/chat/presentation/widgets/preview_views/preview_player.h"
#include "features/chat/presentation/widgets/preview_views/video_preview_widget.h"
#include "platform/windows/method_call.h"
#include "shared/media/file_download_util.h"
#include "shared/services/media_preview_page.h"
#include "shared/utils/outcome.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace velora {

class NetworkImageCache;
class PressGesture;

// Where the media-preview page's outside calls go; every empty one takes the
// real service (the main window, the save dialog, the host clipboard).
struct MediaPreviewServices {
    std::function<QCoro::Task<MethodReply>(QJsonObject)> sendLoadMore;
    std::function<QCoro::Task<bool>(QString, FileDownloadUtil::SaveKind, QWidget*, std::optional<qint64>)> saveToGallery;
    std::function<QCoro::Task<Outcome>(QString)> writeImage;
    PreviewPlayerFactory playerFactory;
    NetworkImageCache* imageCache = nullptr;
};

// The media-preview window's page: one image or video of a conversation at a
// time on black, stepped through with the arrow keys or two round buttons;
// stepping back past the first item asks the main window for older ones.
class DesktopMediaPreviewPage : public QWidget, public MediaPreviewPageHandle {
    Q_OBJECT
public:
    using Services = MediaPreviewServices;

    explicit DesktopMediaPreviewPage(const MediaPreviewArgs& args, Services services = Services(), QWidget* parent = nullptr);
    ~DesktopMediaPreviewPage() override;

    void updateMedia(const MediaPreviewArgs& args) override;
    void prependMedia(const QVariantList& mediaList) override;
    void releaseVideo() override;

    const MediaPreviewModel& model() const { return model_; }
    // The view on screen: an image, a video, or nothing ("媒体加载失败").
    ImagePreviewWidget* imageView() const { return imageView_; }
    VideoPreviewWidget* videoView() const { return videoView_; }
    QWidget* zoomView() const { return zoomView_; }
    QMenu* contextMenu() const { return menu_; }

    void goNext();
    void goPrevious();
    QCoro::Task<> handleSave();
    QCoro::Task<> copyImageToClipboard();
    // The image menu at `pos` (page coordinates); nothing for a video.
    void showContextMenu(const QPoint& pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildContent();
    void placeChildren();
    QCoro::Task<> requestLoadMore();

    MediaPreviewModel model_;
    Services services_;
    QWidget* content_ = nullptr;
    QWidget* zoomView_ = nullptr;
    QPointer<ImagePreviewWidget> imageView_;
    QPointer<VideoPreviewWidget> videoView_;
    QLabel* emptyLabel_ = nullptr;
    QAbstractButton* previousButton_ = nullptr;
    QAbstractButton* nextButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPointer<QMenu> menu_;
};

// The round navigation button of the preview: 40 × 40, a white icon on
// translucent black that darkens under the pointer.
class PreviewNavButton : public QAbstractButton {
    Q_OBJECT
public:
    PreviewNavButton(bool forward, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateHover(bool hovered);
    bool forward_;
    double hover_ = 0;
    QVariantAnimation* animation_;
};

// Holds an image that the mouse zooms (the wheel, about the pointer, or a
// pinch; 0.5× to 4× the fitted size) and pans (a drag). A hold of 500 ms
// asks for a save, a secondary click for the menu.
class ZoomPanView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    ZoomPanView(QWidget* content, QWidget* parent);
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    // Zooms by `factor` keeping the content under `anchor` in place.
    void zoomBy(double factor, const QPointF& anchor);

Q_SIGNALS:
    void longPressed();
    void contextMenuAt(QPoint pos);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    QWidget* content_;
    PressGesture* gesture_;
    double scale_ = 1.0;
    QPointF offset_;
};

// Builds the page for the media-preview window; registered at start-up.
QWidget* buildDesktopMediaPreviewPage(const MediaPreviewArgs& args);

}  // namespace velora
