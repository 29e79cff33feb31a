/*
 * Turns method calls on the desktop-update channel into calls on an UpdateDriver. The handler set
 * by registerChannel() passes each call to handle(), which replies without waiting for the check
 * it started.
 */
#include "host/updater_bridge.h"

#include "platform/windows/method_channel.h"
#include "shared/update/desktop_update_util.h"

#include <QPointer>

namespace velora {

UpdaterBridge::UpdaterBridge(std::shared_ptr<UpdateDriver> driver, QObject* parent)
    : QObject(parent), driver_(std::move(driver)) {}

void UpdaterBridge::registerChannel(Engine* engine) {
    const MethodChannel channel(QLatin1String(DesktopUpdateUtil::kChannel), engine);
    QPointer<UpdaterBridge> bridge(this);
    channel.setMethodCallHandler([bridge](MethodCall call) {
        return replyNow(bridge ? bridge->handle(call) : MethodReply::notImplemented());
    });
}

MethodReply UpdaterBridge::handle(const MethodCall& call) {
    // Without a driver even the two known methods are answered as not implemented.
    if (!driver_) return MethodReply::notImplemented();
    if (call.method == QLatin1String(DesktopUpdateUtil::kCheckMethod)) {
        driver_->checkForUpdates();
        return MethodReply::success();
    }
    if (call.method == QLatin1String(DesktopUpdateUtil::kBackgroundCheckMethod)) {
        // The reply is success even when automatic checks are off, so the caller cannot tell that
        // the check was skipped.
        if (driver_->automaticallyChecksForUpdates()) driver_->checkForUpdatesInBackground();
        return MethodReply::success();
    }
    return MethodReply::notImplemented();
}

}  // namespace velora
