/*
 * Forwards to the hub with the stored id, looked up anew each time, so a handle may outlive its
 * window.
 */
#include "platform/windows/window_controller.h"

#include "platform/windows/multi_window.h"

namespace velora {

Engine* WindowController::engine() const { return MultiWindow::instance().engine(windowId_); }

QString WindowController::arguments() const {
    // A window that is gone gives the same empty text as the main window.
    const Engine* e = engine();
    return e ? e->arguments() : QString();
}

QCoro::Task<MethodReply> WindowController::invokeMethod(QString method, QJsonValue arguments) const {
    return MultiWindow::instance().invokeMethod(windowId_, std::move(method), std::move(arguments));
}

QCoro::Task<MethodReply> WindowController::hide() const { return MultiWindow::instance().hide(windowId_); }

}  // namespace velora
