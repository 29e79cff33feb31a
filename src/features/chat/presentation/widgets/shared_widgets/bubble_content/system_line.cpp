/*
 * Shows system texts on one line and paints the pill behind them. The label keeps a bounded prefix
 * of its full text, measures that for its size hints, and gives QLabel only what fits the present
 * width. A new text and a resize both end in the same eliding step.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "shared/utils/text_cut.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace velora {

namespace {
// More than any line is wide: a longer text is measured by this prefix.
constexpr qsizetype kMaxLineUnits = 512;
}  // namespace

ElidedLineLabel::ElidedLineLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setToolTip(QString());
    setFullText(text);
}

void ElidedLineLabel::setFullText(const QString& text) {
    full_ = text;
    shown_ = truncateUnits(text, kMaxLineUnits, QStringLiteral("…"));
    QLabel::setText(shown_);
    updateGeometry();
    elide();
}

// Measured from the bounded text, not from what QLabel shows now: a hint taken from an elided text
// would shrink with the box and never ask for the room back.
QSize ElidedLineLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(shown_) + 2, fm.height());
}

QSize ElidedLineLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // A text narrower than three ellipses keeps its own width: with an 8 pixel ellipsis, a 10
    // pixel text asks for 12, not 24.
    return QSize(std::min(fm.horizontalAdvance(shown_) + 2, fm.horizontalAdvance(QStringLiteral("…")) * 3),
                 fm.height());
}

void ElidedLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLineLabel::elide() {
    const QFontMetrics fm(font());
    QLabel::setText(fm.elidedText(shown_, Qt::ElideRight, width()));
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
