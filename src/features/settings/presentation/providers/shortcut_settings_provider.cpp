/*
 * Holds the shortcut configuration as notifier state, starting from the stored text. A change
 * either builds the defaults or copies the state and rewrites the items of one type, publishes the
 * result with setState and then awaits persistAndBroadcast. That last step serialises whatever the
 * state is at that moment, so the state has to be set first. Two checks can refuse a change before
 * anything is touched: a hot key held by another type, and enabling the lock with no lock
 * password.
 */
#include "features/settings/presentation/providers/shortcut_settings_provider.h"

#include "core/storage/user_storage.h"
#include "features/settings/presentation/utils/hotkey_display.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "platform/logging/log_util.h"

#include <QPointer>

#include <algorithm>

namespace velora {

// The base class is built before storage_ is set, so the store is chosen from the parameter here
// and not through storage().
ShortcutSettingsNotifier::ShortcutSettingsNotifier(UserStorage* storage, QObject* parent)
    : Notifier<ShortcutConfig>(readStored(storage ? *storage : UserStorage::instance()), parent), storage_(storage) {}

UserStorage& ShortcutSettingsNotifier::storage() const { return storage_ ? *storage_ : UserStorage::instance(); }

ShortcutConfig ShortcutSettingsNotifier::readStored(const UserStorage& storage) {
    const std::optional<QString> stored = storage.getShortcutConfig();
    if (!stored) return ShortcutConfig::defaultConfig();
    auto decoded = ShortcutConfig::fromJsonString(*stored);
    if (auto* config = std::get_if<ShortcutConfig>(&decoded)) return *config;
    // The unreadable text is only logged and stays in the store until the next change overwrites
    // it.
    Log::w(QStringLiteral("快捷键配置读取失败: ") + std::get<ShortcutConfigError>(decoded).message);
    return ShortcutConfig::defaultConfig();
}

template <typename Change>
void ShortcutSettingsNotifier::changeItems(ShortcutType type, Change change) {
    ShortcutConfig next = state();
    for (ShortcutItem& item : next.shortcuts) {
        if (item.type == type) item = change(item);
    }
    setState(std::move(next));
}

QCoro::Task<bool> ShortcutSettingsNotifier::updateShortcutHotKey(ShortcutType type, HotKey hotKey) {
    if (hasConflict(type, hotKey)) co_return false;
    // Capturing by reference is fine because changeItems calls the lambda before the first
    // co_await.
    changeItems(type, [&hotKey](const ShortcutItem& item) { return item.copyWith(true, hotKey); });
    co_await persistAndBroadcast();
    co_return true;
}

QCoro::Task<bool> ShortcutSettingsNotifier::toggleShortcut(ShortcutType type, bool enabled) {
    if (type == ShortcutType::lock && enabled && !storage().hasLockPassword()) co_return false;
    // Enabling an item whose hot key was cleared leaves it disabled, yet the method still stores,
    // sends and returns true.
    changeItems(type, [enabled](const ShortcutItem& item) { return item.copyWith(enabled && item.hotKey); });
    co_await persistAndBroadcast();
    co_return true;
}

QCoro::Task<> ShortcutSettingsNotifier::clearShortcut(ShortcutType type) {
    changeItems(type, [](const ShortcutItem& item) { return item.copyWith(false, std::nullopt, true); });
    co_await persistAndBroadcast();
}

QCoro::Task<> ShortcutSettingsNotifier::resetToDefault() {
    setState(ShortcutConfig::defaultConfig());
    co_await persistAndBroadcast();
}

QCoro::Task<> ShortcutSettingsNotifier::disableLockShortcut() {
    changeItems(ShortcutType::lock, [](const ShortcutItem& item) { return item.copyWith(false); });
    co_await persistAndBroadcast();
}

bool ShortcutSettingsNotifier::sameHotKey(const HotKey& a, const HotKey& b) {
    if (HotKeyDisplay::keyLabel(a.key) != HotKeyDisplay::keyLabel(b.key)) return false;
    // Sorted copies make [control, alt] equal to [alt, control]. Repeats still count, so [alt,
    // alt] differs from [alt].
    QList<HotKeyModifier> left = a.modifiers;
    QList<HotKeyModifier> right = b.modifiers;
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}

bool ShortcutSettingsNotifier::hasConflict(ShortcutType type, const HotKey& hotKey) const {
    for (const ShortcutItem& item : state().shortcuts) {
        // Items of the same type are skipped, so a type can be given its own hot key again.
        if (item.type != type && item.hotKey && sameHotKey(*item.hotKey, hotKey)) return true;
    }
    return false;
}

QCoro::Task<> ShortcutSettingsNotifier::persistAndBroadcast() {
    // The text is taken once, so the stored and the sent version agree even if the state changes
    // during the send. A failed save does not stop the send.
    const QString text = state().toJsonString();
    if (!storage().setShortcutConfig(text)) Log::w(QStringLiteral("保存快捷键配置失败"));
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (!mainId) co_return;
    auto sending = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("methodUpdateShortcuts"), text);
    const MethodReply reply = co_await sending;
    Q_UNUSED(reply);  // a failed send is ignored
}

}  // namespace velora
