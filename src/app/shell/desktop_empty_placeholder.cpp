/*
 * Shows a hint in the middle of the chat background while nothing is selected. The label paints
 * its own chip behind the text; a change of background picks the chip's colour and a resize
 * centres the label again.
 */
#include "app/shell/desktop_empty_placeholder.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace velora {

namespace {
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
        // Half the height caps the radius: a label 24 px high gets 12, which makes full
        // half-circle ends.
        const qreal radius = std::min<qreal>(30, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
        // Ended before the base class paints the text, because only one painter may be active on a
        // widget at a time.
        p.end();
        QLabel::paintEvent(event);
    }
};
}  // namespace

// The cast holds because the constructor makes label_ a ChipLabel; another label type there would
// break it.
QColor DesktopEmptyPlaceholder::labelBackground() const { return static_cast<ChipLabel*>(label_)->chip; }

QString DesktopEmptyPlaceholder::textFor(DesktopTabType type) {
    return type == DesktopTabType::conversation ? QStringLiteral("选择一个会话进行聊天")
                                                : QStringLiteral("选择一个联系人查看");
}

DesktopEmptyPlaceholder::DesktopEmptyPlaceholder(DesktopTabType type, ProviderContainer* container, QWidget* parent)
    : ChatBackgroundView(container, parent), type_(type) {
    label_ = new ChipLabel(textFor(type), this);
    label_->setObjectName(QStringLiteral("placeholderLabel"));
    label_->setTextFormat(Qt::PlainText);
    QFont f = label_->font();
    f.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    f.setPixelSize(12);
    label_->setFont(f);
    label_->setContentsMargins(10, 4, 10, 4);
    label_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    // Called here for the first colour and position, since a virtual call from the base
    // constructor would not reach this override.
    backgroundChanged();
}

void DesktopEmptyPlaceholder::backgroundChanged() {
    if (!label_) return;
    // The last value is the alpha: 0x66 is 40 % grey over a preset picture, 0x33 is 20 % black
    // otherwise.
    static_cast<ChipLabel*>(label_)->chip = isPresetPicture() ? QColor(0x57, 0x57, 0x57, 0x66) : QColor(0, 0, 0, 0x33);
    label_->update();
    placeLabel();
}

void DesktopEmptyPlaceholder::resizeEvent(QResizeEvent* event) {
    ChatBackgroundView::resizeEvent(event);
    placeLabel();
}

void DesktopEmptyPlaceholder::placeLabel() {
    // Sized first, as the position depends on it: a label 140 px wide in a 600 px view goes to x =
    // 230.
    label_->adjustSize();
    label_->move((width() - label_->width()) / 2, (height() - label_->height()) / 2);
}

}  // namespace velora
