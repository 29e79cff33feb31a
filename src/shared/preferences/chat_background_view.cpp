/*
 * Turns the current background choice into a decoded picture and paints it over the widget. A
 * change reported by the container reaches showBackground, which decodes once and keeps the image;
 * paintEvent then only scales that image, so resizing does not read the file again. A kind without
 * a picture, or a file that cannot be read, leaves the image null and the widget white.
 */
#include "shared/preferences/chat_background_view.h"

#include "platform/state/provider_container.h"
#include "shared/widgets/shell_assets.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace velora {

namespace {
// Pictures are decoded no larger than a large screen needs.
constexpr int kMaxPictureSide = 2560;

QImage readPicture(const QString& file) {
    QImageReader reader(file);
    // Applies the orientation stored in the file, so that photos taken sideways show upright. The
    // limit below is a square, so it holds whichever way the picture is turned: 5120x2880 is read
    // as 2560x1440.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid()) return {};
    if (std::max(size.width(), size.height()) > kMaxPictureSide)
        reader.setScaledSize(size.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
    return reader.read();
}
}  // namespace

ChatBackgroundView::ChatBackgroundView(ProviderContainer* container, QWidget* parent) : QWidget(parent) {
    initShellAssets();
    if (container) {
        auto* holder = container->watch(chatBackgroundProvider, this,
                                        [this](ChatBackgroundNotifier* n) { showBackground(n->state()); });
        // Subclasses are not built yet: their hook runs from the next change on.
        background_ = holder->state();
    }
    showBackground(background_);
}

void ChatBackgroundView::showBackground(const ChatBackgroundState& state) {
    background_ = state;
    // Cleared before the kind is looked at, so that a picture from the previous choice cannot
    // remain when the new one has none or fails to load.
    picture_ = QImage();
    preset_ = false;
    switch (state.type) {
    case ChatBackgroundType::defaults: break;
    case ChatBackgroundType::custom:
        if (!state.path.isEmpty()) picture_ = readPicture(state.path);
        break;
    default:
        // Set before the picture is read, so it tells the kind chosen and stays true even if the
        // asset cannot be decoded; hasPicture tells whether there is an image.
        preset_ = true;
        picture_ = readPicture(assetResource(chatBackgroundAsset(state.type)));
        break;
    }
    backgroundChanged();
    update();
}

void ChatBackgroundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (picture_.isNull() || width() <= 0 || height() <= 0) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover the pane: fill it, centred, cropping what overflows.
    const QSizeF src = picture_.size();
    // The larger ratio makes both sides reach the edges. For an 800x600 widget and a 1600x900
    // picture it is 0.667, so a 1200x900 part of the picture is visible, and 200 pixels are
    // cropped on the left and on the right.
    const double scale = std::max(width() / src.width(), height() / src.height());
    const QSizeF shown = QSizeF(size()) / scale;
    p.drawImage(QRectF(rect()), picture_,
                QRectF(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown));
}

}  // namespace velora
