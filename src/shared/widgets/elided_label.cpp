/*
 * Keeps the full text apart from the shown one: the base QLabel holds only the cut string, which
 * is worked out again when the text, width, font or style changes. Size hints measure the text
 * held here.
 */
#include "shared/widgets/elided_label.h"

#include <QEvent>
#include <QResizeEvent>

namespace velora {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    updateGeometry();
    elide();
}

// Measures the full text, not the cut one, so a label that is now narrow still asks for its whole
// width.
QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(full_) + m.left() + m.right() + 2 * margin() + 1,
                 QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0));
    // Skipping an unchanged string spares QLabel a needless layout update on resizes that cut at
    // the same place.
    if (shown != text()) QLabel::setText(shown);
    setToolTip(full_);
}

}  // namespace velora
