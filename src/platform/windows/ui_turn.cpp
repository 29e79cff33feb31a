#include "platform/windows/ui_turn.h"

#include <QCoreApplication>

#include <coroutine>

namespace velora {

// (Not file-local: the coroutine below keeps one.)
struct PostedResume {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h) const {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h]() { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

QCoro::Task<> nextUiTurn() {
    PostedResume resume;
    co_await resume;
}

QCoro::Task<> nextFrame(QPointer<QWidget> window) {
    // Let pending show, resize and layout events land first.
    co_await nextUiTurn();
    if (window && window->isVisible()) window->repaint();
}

}  // namespace velora
