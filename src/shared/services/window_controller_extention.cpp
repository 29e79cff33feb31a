/*
 * Sends window commands by name and answers them on the engine that receives them.
 * doCustomInitialize installs the handler, so it has to run before this handler can answer a close
 * or focus call. The handler treats centre, close and focus itself and passes other names on to
 * the engine's custom handler.
 */
#include "shared/services/window_controller_extention.h"

#include "shared/services/desktop_window_manager.h"

#include <QPointer>

namespace velora {

namespace {
QCoro::Task<MethodReply> handleWindowMethod(QPointer<Engine> engine, MethodCall call) {
    if (!engine) co_return MethodReply::failure(QString::fromLatin1(MethodErrorCode::kWindowNotFound));
    if (call.method == QLatin1String("window_center")) {
        engine->center();
        co_return MethodReply::success();
    }
    if (call.method == QLatin1String("window_close")) {
        // Closing only hides the window here; the engine object is not deleted.
        engine->hide();
        co_return MethodReply::success();
    }
    if (call.method == QLatin1String("window_focus")) {
        engine->focus();
        co_return MethodReply::success();
    }
    // Looked up on each call, after the built-in names, so a custom handler cannot override those
    // three.
    MethodHandler custom = DesktopWindowManager::customMethodHandler(engine);
    if (!custom) co_return MethodReply::notImplemented(QStringLiteral("Not implemented: ") + call.method);
    // The handler stays in this coroutine's frame while its task is awaited, which keeps its
    // captures alive until the reply.
    auto handling = custom(std::move(call));
    const MethodReply reply = co_await handling;
    co_return reply;
}
}  // namespace

QCoro::Task<MethodReply> WindowControllerExtension::close(const WindowController& window) {
    return window.invokeMethod(QStringLiteral("window_close"));
}

QCoro::Task<MethodReply> WindowControllerExtension::focus(const WindowController& window) {
    return window.invokeMethod(QStringLiteral("window_focus"));
}

bool WindowControllerExtension::doCustomInitialize(const WindowController& window) {
    Engine* engine = window.engine();
    if (!engine) return false;
    QPointer<Engine> guard(engine);
    engine->setMethodHandler([guard](MethodCall call) { return handleWindowMethod(guard, std::move(call)); });
    return true;
}

}  // namespace velora
