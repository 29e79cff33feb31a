/*
 * Keeps one flag between the three mouse handlers, so that a press starts at most one window move.
 */
#include "shared/widgets/window_drag.h"

#include "platform/windows/engine.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace velora {

void WindowDrag::press(QMouseEvent* event, bool inDragArea) {
    armed_ = event->button() == Qt::LeftButton && inDragArea;
    event->accept();
}

void WindowDrag::move(QWidget* widget, QMouseEvent* event) {
    if (!armed_) return;
    // Cleared before the move starts, so further moves of the same press return early and are not
    // accepted here.
    armed_ = false;
    if (Engine* engine = Engine::forWidget(widget))
        engine->startDragging();
    else if (QWindow* handle = widget->window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void WindowDrag::release(QMouseEvent* event) {
    armed_ = false;
    event->accept();
}

}  // namespace velora
