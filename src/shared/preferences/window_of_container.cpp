/*
 * Finds the window a state container lives in by going from its parent widget to the engine of
 * that widget, and compares that window's id with the main window's.
 */
#include "shared/preferences/window_of_container.h"

#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"
#include "shared/services/desktop_window_manager.h"

#include <QWidget>

namespace velora {

std::optional<QString> windowIdOfContainer(const ProviderContainer* container) {
    if (!container) return std::nullopt;
    // A container without a parent, or with one that is not a widget, yields null here and so ends
    // as no window.
    const auto* widget = qobject_cast<const QWidget*>(container->parent());
    const Engine* engine = widget ? Engine::forWidget(widget) : nullptr;
    if (!engine) return std::nullopt;
    return engine->id();
}

bool runsOutsideMainWindow(const ProviderContainer* container) {
    const auto own = windowIdOfContainer(container);
    const auto& main = DesktopWindowManager::instance().mainWindowId();
    return own && main && *own != *main;
}

}  // namespace velora
