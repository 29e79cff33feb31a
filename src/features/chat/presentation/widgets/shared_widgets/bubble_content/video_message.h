#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_rules.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

class CachedNetworkImage;
class BubbleOverlayLayer;
class Spinner;

// A video message as a 200 × 150 thumbnail with what can be done over it: the
// play mark once the video is in the media cache (a tap opens the preview),
// the download mark before it (a tap downloads it), the progress while it
// downloads and, on the sender's side, the upload progress while it is sent.
class VideoMessage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    VideoMessage(ChatMessage message, bool previewWithConversation, MediaListSource mediaList,
                 bool sameKindOnly, QWidget* parent = nullptr);
    ~VideoMessage() override;

    VideoOverlay overlay() const;
    QString overlayText() const;
    std::optional<int> downloadProgress() const { return downloadProgress_; }
    std::optional<int> uploadProgress() const { return uploadProgress_; }
    const std::optional<QString>& localVideoPath() const { return localVideoPath_; }
    const std::optional<QString>& localThumbnailPath() const { return localThumbnailPath_; }
    bool isDownloaded() const;

    // The tap on the download mark.
    QCoro::Task<> startDownload();

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

Q_SIGNALS:
    // The first look at the media cache is over.
    void localFilesLoaded();
    void overlayChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> loadLocalFiles();
    void onDownloadProgress(int value);
    void showThumbnail();
    void onThumbnailStatus();
    void refresh();
    void markDownloaded(const QString& path);
    void paintOverlay(QPainter& painter, const QRectF& rect);
    QCoro::Task<> openPreview();

    ChatMessage message_;
    bool previewWithConversation_;
    MediaListSource mediaList_;
    bool sameKindOnly_;
    std::optional<QString> localVideoPath_;
    std::optional<QString> localThumbnailPath_;
    std::optional<int> downloadProgress_;
    std::optional<int> uploadProgress_;
    std::optional<QString> listenerId_;
    bool thumbnailFileFailed_ = false;
    CachedNetworkImage* thumbnail_;
    BubbleOverlayLayer* layer_;
    Spinner* overlaySpinner_;
};

}  // namespace velora
