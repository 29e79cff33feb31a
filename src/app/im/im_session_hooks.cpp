/*
 * Gives sign-in and sign-out their IM steps as three hooks that work on the IM listener of one
 * container. The container is resolved when a hook runs, not when it is installed.
 */
#include "app/im/im_session_hooks.h"

#include "im/im_listener/im_listener_manager.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "platform/state/provider_container.h"
#include "platform/logging/log_util.h"

namespace velora {

namespace {

QCoro::Task<bool> initImIn(QPointer<ProviderContainer> container) {
    // Reports failure to the caller, unlike disposal, which does nothing without a container.
    if (!container) {
        Log::e(QStringLiteral("IM 初始化失败: 没有主窗口的状态容器"));
        co_return false;
    }
    const bool ok = co_await container->read(iMListenerManagerProvider)->initSDK();
    co_return ok;
}

QCoro::Task<> disposeImIn(QPointer<ProviderContainer> container) {
    // The exists() test avoids creating a listener only to dispose it.
    if (!container || !container->exists(iMListenerManagerProvider)) co_return;
    co_await container->read(iMListenerManagerProvider)->dispose();
    // The container may be destroyed during the wait. Invalidating comes after disposal, so the
    // old listener finishes before it is discarded.
    if (container) container->invalidate(iMListenerManagerProvider);
}

}  // namespace

void installImSessionHooks(ProviderContainer* container) {
    const ContainerRef target(container);
    AuthSessionHooks& hooks = AuthSessionHooks::registered();
    hooks.initIm = [target] { return initImIn(target.get()); };
    hooks.disposeIm = [target] { return disposeImIn(target.get()); };
    hooks.retryPendingFileUploads = [target] {
        if (ProviderContainer* c = target.get()) c->read(iMListenerManagerProvider)->retryPendingFileUploads();
    };
}

}  // namespace velora
