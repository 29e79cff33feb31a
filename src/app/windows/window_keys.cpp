/*
 * Filters the application's events and runs a callback when Escape is pressed in the owner's
 * window.
 */
#include "app/windows/window_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace velora {

EscapeKeyHandler::EscapeKeyHandler(QWidget* owner, std::function<void()> onEscape)
    : QObject(owner), owner_(owner), onEscape_(std::move(onEscape)) {
    qApp->installEventFilter(this);
}

bool EscapeKeyHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* handle = qobject_cast<QWindow*>(watched);
    // Matching the QWindow, not a widget, catches the press before it is handed to the focused
    // widget.
    if (!handle || !owner_ || owner_->window()->windowHandle() != handle) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    if (onEscape_) onEscape_();
    return true;
}

}  // namespace velora
