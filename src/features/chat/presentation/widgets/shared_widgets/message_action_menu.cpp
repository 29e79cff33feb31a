#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"

#include "platform/clock/clock.h"

namespace velora {

MessageMenuManager& MessageMenuManager::of(QWidget* widget) {
    QWidget* window = widget->window();
    auto* existing = window->findChild<MessageMenuManager*>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MessageMenuManager(window);
}

void MessageMenuManager::registerMenu(std::function<void()> close) {
    if (close_) {
        const auto previous = std::exchange(close_, nullptr);
        previous();
    }
    close_ = std::move(close);
}

void MessageMenuManager::markMenuShown() { shownAtMs_ = Clock::instance().nowMs(); }

void MessageMenuManager::closeCurrentMenu() {
    if (!close_) return;
    if (shownAtMs_ && Clock::instance().nowMs() - *shownAtMs_ < kCloseGraceMs) return;
    const auto close = std::exchange(close_, nullptr);
    close();
}

}  // namespace velora
