#pragma once

#include "platform/async/liveness.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

namespace velora {

class NetworkImageCache;
class ShownWants;

// A picture from the network, through the shared picture cache, scaled to
// cover the view and clipped to its corner radius. It paints nothing until
// the picture is there, so whatever lies beneath shows while it loads and
// when it fails. No fade in or out. The picture's download is wanted while
// the view shows (ShownWants: visible, and within its window's area, not
// scrolled out of view): a new address, the view leaving what is shown or
// going lets it go (the view not shown stays Loading, and asks once shown).
class CachedNetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Status { Empty, Loading, Loaded, Failed };

    // `cache`: the cache to use (the process's when null).
    explicit CachedNetworkImage(QWidget* parent = nullptr, NetworkImageCache* cache = nullptr);

    // Loads `url` for the view's present size (an empty text clears it). A
    // picture already in memory shows at once.
    void setUrl(const QString& url);
    // Shows a picture file of this machine instead, decoded off the UI
    // thread for the view's size once it shows (Loading until then, Failed
    // when it cannot be read).
    void setFile(const QString& path);
    void setCornerRadius(qreal radius);

    QString url() const { return url_; }
    Status status() const { return status_; }
    const QImage& image() const { return image_; }

Q_SIGNALS:
    void statusChanged(CachedNetworkImage::Status status);
    // Bytes of the picture's download (total -1 when not reported).
    void downloadProgress(qint64 received, qint64 total);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> fetch(QString url, QSize bound, bool file);
    // Supersedes the running load: its result is dropped and the cache no
    // longer fetches the picture for this view.
    void dropLoad();
    void setStatus(Status status);
    QSize bound() const;
    NetworkImageCache& cache() const;

    NetworkImageCache* cache_;
    QString url_;
    bool file_ = false;
    QImage image_;
    qreal radius_ = 0;
    Status status_ = Status::Empty;
    Generation loads_;
    // What wants the running load (the network's as the cache sees it):
    // gone with the load, when the view leaves what is shown or with the view.
    ShownWants* wants_;
    QPointer<QObject> wanter_;
    // The progress of the running network load, heard while it runs.
    QMetaObject::Connection progress_;
};

}  // namespace velora
