/*
 * Blocks a parent's pointer input with a child widget laid over it that accepts the mouse and
 * wheel events landing there. An event filter on the parent keeps the cover at the parent's size,
 * even while hidden.
 */
#include "features/auth/presentation/widgets/pointer_shield.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace velora {

PointerShield::PointerShield(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pointerShield"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The parent is dereferenced here, so it must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void PointerShield::setActive(bool active) {
    if (active) {
        setGeometry(parentWidget()->rect());
        // Siblings created after the shield would otherwise lie above it and still get the
        // pointer.
        raise();
    }
    setVisible(active);
}

bool PointerShield::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// An accepted event does not travel on to the parent widget.
void PointerShield::mousePressEvent(QMouseEvent* event) { event->accept(); }
void PointerShield::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void PointerShield::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void PointerShield::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void PointerShield::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace velora
