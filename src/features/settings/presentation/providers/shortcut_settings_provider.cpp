#include "features/settings/presentation/providers/shortcut_settings_provider.h"

#include "core/storage/user_storage.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "platform/logging/log_util.h"

#include <QPointer>

namespace velora {

ShortcutSettingsNotifier::ShortcutSettingsNotifier(UserStorage* storage, QObject* parent)
    : Notifier<ShortcutConfig>(readStored(storage ? *storage : UserStorage::instance()), parent), storage_(storage) {}

UserStorage& ShortcutSettingsNotifier::storage() const { return storage_ ? *storage_ : UserStorage::instance(); }

ShortcutConfig ShortcutSettingsNotifier::readStored(const UserStorage& storage) {
    const std::optional<QString> stored = storage.getShortcutConfig();
    if (!stored) return ShortcutConfig::defaultConfig();
    auto decoded = ShortcutConfig::fromJsonString(*stored);
    if (auto* config = std::get_if<ShortcutConfig>(&decoded)) return *config;
    Log::w(QStringLiteral("快捷键配置读取失败: ") + std::get<ShortcutConfigError>(decoded).message);
    return ShortcutConfig::defaultConfig();
}

QCoro::Task<> ShortcutSettingsNotifier::disableLockShortcut() {
    ShortcutConfig next = state();
    for (ShortcutItem& item : next.shortcuts) {
        if (item.type == ShortcutType::lock) item = item.copyWith(false);
    }
    setState(std::move(next));
    co_await persistAndBroadcast();
}

QCoro::Task<> ShortcutSettingsNotifier::persistAndBroadcast() {
    const QString text = state().toJsonString();
    if (!storage().setShortcutConfig(text)) Log::w(QStringLiteral("保存快捷键配置失败"));
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (!mainId) co_return;
    auto sending = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("methodUpdateShortcuts"), text);
    const MethodReply reply = co_await sending;
    Q_UNUSED(reply);  // a failed send is ignored
}

}  // namespace velora
