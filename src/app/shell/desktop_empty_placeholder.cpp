#include "app/shell/desktop_empty_placeholder.h"

#include "platform/state/provider_container.h"
#include "shared/widgets/shell_assets.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>

namespace velora {

namespace {
// Pictures are decoded no larger than a large screen needs.
constexpr int kMaxPictureSide = 2560;

// The centred text on a rounded chip (radius 30, which makes a pill of it).
class ChipLabel : public QLabel {
public:
    using QLabel::QLabel;
    QColor chip;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(chip);
        const qreal radius = std::min<qreal>(30, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        p.end();
        QLabel::paintEvent(event);
    }
};

QImage readPicture(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid()) return {};
    if (std::max(size.width(), size.height()) > kMaxPictureSide)
        reader.setScaledSize(size.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
    return reader.read();
}
}  // namespace

QColor DesktopEmptyPlaceholder::labelBackground() const { return static_cast<ChipLabel*>(label_)->chip; }

QString DesktopEmptyPlaceholder::textFor(DesktopTabType type) {
    return type == DesktopTabType::conversation ? QStringLiteral("选择一个会话进行聊天")
                                                : QStringLiteral("选择一个联系人查看");
}

DesktopEmptyPlaceholder::DesktopEmptyPlaceholder(DesktopTabType type, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), type_(type) {
    initShellAssets();
    label_ = new ChipLabel(textFor(type), this);
    label_->setObjectName(QStringLiteral("placeholderLabel"));
    label_->setTextFormat(Qt::PlainText);
    QFont f = label_->font();
    f.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    f.setPixelSize(12);
    label_->setFont(f);
    label_->setContentsMargins(10, 4, 10, 4);
    label_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    if (container) {
        auto* holder = container->watch(chatBackgroundProvider, this,
                                        [this](ChatBackgroundNotifier* n) { showBackground(n->state()); });
        showBackground(holder->state());
    } else {
        showBackground(ChatBackgroundState{});
    }
}

void DesktopEmptyPlaceholder::showBackground(const ChatBackgroundState& state) {
    background_ = state;
    picture_ = QImage();
    bool builtIn = false;
    switch (state.type) {
    case ChatBackgroundType::defaults: break;
    case ChatBackgroundType::custom:
        if (!state.path.isEmpty()) picture_ = readPicture(state.path);
        break;
    default:
        builtIn = true;
        picture_ = readPicture(assetResource(chatBackgroundAsset(state.type)));
        break;
    }
    static_cast<ChipLabel*>(label_)->chip = builtIn ? QColor(0x57, 0x57, 0x57, 0x66) : QColor(0, 0, 0, 0x33);
    label_->update();
    placeLabel();
    update();
}

void DesktopEmptyPlaceholder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLabel();
}

void DesktopEmptyPlaceholder::placeLabel() {
    label_->adjustSize();
    label_->move((width() - label_->width()) / 2, (height() - label_->height()) / 2);
}

void DesktopEmptyPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (picture_.isNull() || width() <= 0 || height() <= 0) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover the pane: fill it, centred, cropping what overflows.
    const QSizeF src = picture_.size();
    const double scale = std::max(width() / src.width(), height() / src.height());
    const QSizeF shown = QSizeF(size()) / scale;
    p.drawImage(QRectF(rect()), picture_,
                QRectF(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown));
}

}  // namespace velora
