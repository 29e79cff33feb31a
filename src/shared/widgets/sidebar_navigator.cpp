/*
 * Keeps pages in a stack where the last index is the visible top, and finds the enclosing
 * navigator by walking up a widget's parents.
 */
#include "shared/widgets/sidebar_navigator.h"

namespace velora {

SidebarNavigator::SidebarNavigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("sidebarNavigator"));
}

SidebarNavigator* SidebarNavigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<const SidebarNavigator*>(w)) return const_cast<SidebarNavigator*>(navigator);
    return nullptr;
}

void SidebarNavigator::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
}

bool SidebarNavigator::pop() {
    if (!canPop()) return false;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    // removeWidget does not delete the page; deferring that lets a page ask for its own removal
    // from a signal handler.
    top->deleteLater();
    setCurrentIndex(count() - 1);
    return true;
}

void SidebarNavigator::back() {
    if (!pop()) Q_EMIT closeRequested();
}

}  // namespace velora
