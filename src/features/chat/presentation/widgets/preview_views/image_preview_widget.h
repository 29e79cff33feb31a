#pragma once

#include "domain/chat/chat_message.h"
#include "platform/async/liveness.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

class NetworkImageCache;
class ShownWants;

// One image of the preview window, fitted whole into the view on black: the
// copy in the media cache, else the message's local path, else the picture
// from its URL with a ring of the bytes loaded, through the picture cache
// that keeps it (bounded in total) for the next view of it. The download is
// wanted while the view shows: closing the preview lets it go, and showing
// the view again asks again.
class ImagePreviewWidget : public QWidget {
    Q_OBJECT
public:
    enum class Status { loading, shown, failed };

    // `cache`: the picture cache to load through (the process's when null).
    explicit ImagePreviewWidget(ChatMessage message, QWidget* parent = nullptr, NetworkImageCache* cache = nullptr);

    const ChatMessage& message() const { return message_; }
    Status status() const { return status_; }
    const QImage& image() const { return image_; }
    // The cached copy found at start, if any.
    const std::optional<QString>& localImagePath() const { return localImagePath_; }
    // The file or URL the picture on screen came from.
    const QString& source() const { return source_; }

    // A URL that names a file of this machine ("/…" or a drive letter).
    static bool isLocalPath(const QString& url);

Q_SIGNALS:
    void statusChanged(ImagePreviewWidget::Status status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<bool> showFile(QString path);
    QCoro::Task<> showNetwork();
    void setStatus(Status status);
    NetworkImageCache& cache() const;

    ChatMessage message_;
    NetworkImageCache* cache_;
    std::optional<QString> localImagePath_;
    QString source_;
    QImage image_;
    Status status_ = Status::loading;
    std::optional<double> progress_;
    int phase_ = 0;
    ShownWants* wants_;
    bool letGo_ = false;  // the download was let go while the view was hidden
};

}  // namespace velora
