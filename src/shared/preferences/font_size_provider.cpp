/*
 * Holds a window's font scale, loads it from storage on creation and passes a change to the store
 * and, from a secondary window, to the main window.
 */
#include "shared/preferences/font_size_provider.h"

#include "core/storage/user_storage.h"
#include "shared/preferences/window_of_container.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "platform/logging/log_util.h"

namespace velora {

FontSizeNotifier::FontSizeNotifier(ProviderContainer* container, UserStorage* storage, QObject* parent)
    : Notifier<double>(kDefaultScale, parent), container_(container), storage_(storage) {
    // Read in the body because storage() needs storage_, which is set only after the base class
    // has been given the default. `this->` is required, as the parameter of the same name hides
    // the method.
    setState(this->storage().getFontSize());
}

UserStorage& FontSizeNotifier::storage() const { return storage_ ? *storage_ : UserStorage::instance(); }

QCoro::Task<> FontSizeNotifier::setFontSize(double scale) {
    setState(scale);
    // A failed write is logged and does not stop the send, so the main window still receives the
    // scale.
    if (!storage().setFontSize(scale)) Log::w(QStringLiteral("保存字体大小失败"));
    if (!runsOutsideMainWindow(container_)) co_return;
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (!mainId) co_return;
    auto sending = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("setFontSize"), QJsonValue(scale));
    const MethodReply reply = co_await sending;
    if (!reply.ok()) Log::d(QStringLiteral("setFontSize to the main window failed: ") + reply.describe());
}

}  // namespace velora
