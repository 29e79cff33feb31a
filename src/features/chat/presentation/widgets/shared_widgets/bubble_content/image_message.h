#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/utils/media_preview_helper.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

class CachedNetworkImage;
class Spinner;

// The content of an image bubble: the picture at a size from its sides, with
// rounded corners. It is drawn from the media cache when the cache holds it
// (a copy a click fetched); otherwise from the network through the picture
// loader, whose disk copies are bounded in total. A click opens the media
// preview at this image.
class ImageMessage : public QWidget {
    Q_OBJECT
public:
    enum class Shows { Placeholder, Loading, Picture };

    ImageMessage(ChatMessage message, bool previewWithConversation, MediaListSource mediaList,
                 bool sameKindOnly, QWidget* parent = nullptr);

    static QSize imageSize(const ChatMessage& message);

    const std::optional<QString>& localPath() const { return localPath_; }
    Shows shows() const;
    // Where the picture now comes from: a file path or a URL.
    QString pictureSource() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The cache lookup is over.
    void localPathChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadLocalImage();
    void showPicture();
    void onPictureStatus();
    QCoro::Task<> openPreview();

    ChatMessage message_;
    bool previewWithConversation_;
    MediaListSource mediaList_;
    bool sameKindOnly_;
    std::optional<QString> localPath_;
    bool fileFailed_ = false;
    bool lookingUp_ = false;
    CachedNetworkImage* picture_ = nullptr;
    Spinner* spinner_ = nullptr;
};

}  // namespace velora
