/*
 * Moves keyboard focus to the attached search field in two steps: the present holder loses it at
 * once, and the field takes it after the next frame.
 */
#include "shared/services/search_focus_controller.h"

#include "platform/async/next_frame.h"

#include <QApplication>

namespace velora {

bool SearchFocusController::canTakeFocus(const QWidget* field) {
    return field && field->isEnabled() && field->isVisible() && field->focusPolicy() != Qt::NoFocus;
}

bool SearchFocusController::focusSearchBar() {
    if (!canTakeFocus(field_)) return false;
    if (QWidget* holder = QApplication::focusWidget()) holder->clearFocus();
    const QPointer<QWidget> field = field_;
    afterNextFrame(field.data(), [field]() {
        // The field is checked again because it may have been hidden, disabled or destroyed since
        // the request.
        if (canTakeFocus(field) && !field->hasFocus()) field->setFocus(Qt::ShortcutFocusReason);
    });
    return true;
}

void SearchFocusController::unfocus() {
    if (field_) field_->clearFocus();
}

bool SearchFocusController::hasFocus() const { return field_ && field_->hasFocus(); }

}  // namespace velora
