#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QTextObjectInterface>

#include <QCoroTask>

#include <functional>
#include <optional>

class QTextEdit;

namespace velora {

// Draws the input bar's inline images: the file at the image's path, cropped
// to cover a box of at most 120 × 120 with rounded corners, or a 60 × 60 grey
// box with a broken-image mark when the file cannot be read. Files are decoded
// once, at display size. A tap opens the picture editor on the file; the
// edited picture goes to the clipboard (the image in the bar stays).
class InlineImageEmbedBuilder : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kMaxSide = 120;
    static constexpr int kBrokenSide = 60;
    static constexpr int kRadius = 6;

    // How a tap reaches the picture editor and the clipboard; empty members
    // take the window manager and the host clipboard.
    struct Services {
        std::function<void(QString imagePath, std::function<void(std::optional<QString>)> onResult)> openEditor;
        std::function<QCoro::Task<bool>(QString path)> writeImage;
    };

    // Registers itself as the handler of inline images on the editor's document.
    InlineImageEmbedBuilder(QTextEdit* editor, Services services = {});

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

    // The image drawn under `documentPoint`, if any; forgets every drawn
    // place when `clear` is called before a repaint.
    std::optional<QString> imageAt(const QPointF& documentPoint) const;
    void forgetDrawnPlaces() { drawn_.clear(); }

    void onImageTap(const QString& path);

    // The pixmap shown for a path (a null pixmap for an unreadable file).
    QPixmap pixmapFor(const QString& path);

private:
    QCoro::Task<> copyEdited(QString path);

    QTextEdit* editor_;
    Services services_;
    QHash<QString, QPixmap> cache_;
    QHash<int, std::pair<QRectF, QString>> drawn_;  // by document position
};

}  // namespace velora
