/*
 * Invokes one method on the update channel and waits for the reply, of which only a failure has an
 * effect: it is logged and, for a user-started check, shown as a toast.
 */
#include "shared/update/desktop_update_util.h"

#include "platform/windows/engine.h"
#include "platform/windows/method_channel.h"
#include "platform/windows/multi_window.h"
#include "platform/logging/log_util.h"
#include "shared/utils/toast_utils.h"

#include <QPointer>
#include <QWidget>

namespace velora {

QCoro::Task<> DesktopUpdateUtil::checkAndPrompt(QWidget* context, bool automatic) {
    // The widget may be destroyed during the wait; the guard then turns null and the toast is
    // skipped.
    QPointer<QWidget> guard(context);
    // The channel lives on the engine of the window that asks (the main window).
    Engine* engine = context ? Engine::forWidget(context) : nullptr;
    // Also covers a null context and a widget for which no engine is found.
    if (!engine) engine = MultiWindow::instance().mainWindow();
    const MethodChannel channel(QLatin1String(kChannel), engine);
    const QString method = QLatin1String(automatic ? kBackgroundCheckMethod : kCheckMethod);
    auto call = channel.invokeMethod(method);
    const MethodReply reply = co_await call;
    if (reply.ok()) co_return;
    Log::w(QStringLiteral("[Update] check failed: ") + reply.describe());
    if (!automatic && guard) ToastUtils::showCenterToast(guard, QStringLiteral("检查更新失败，请稍后再试"));
}

}  // namespace velora
