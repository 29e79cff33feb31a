#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace velora {

ElidedLineLabel::ElidedLineLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setToolTip(QString());
    QLabel::setText(full_);
}

QSize ElidedLineLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(full_) + 2, fm.height());
}

QSize ElidedLineLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return QSize(std::min(fm.horizontalAdvance(full_) + 2, fm.horizontalAdvance(QStringLiteral("…")) * 3),
                 fm.height());
}

void ElidedLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLineLabel::elide() {
    const QFontMetrics fm(font());
    QLabel::setText(fm.elidedText(full_, Qt::ElideRight, width()));
}

ElidedLineLabel* systemLineLabel(const QString& text, QWidget* parent, int pixelSize) {
    auto* label = new ElidedLineLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, BubbleColors::secondaryText);
    label->setPalette(pal);
    return label;
}

SystemLinePill::SystemLinePill(QWidget* parent) : QWidget(parent) {}

void SystemLinePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPill(p, QRectF(rect()));
}

}  // namespace velora
