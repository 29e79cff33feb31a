#pragma once

#include "features/settings/data/models/shortcut_config.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace velora {

class UserStorage;

// The shortcut configuration of a window: the stored "shortcut_config", or
// the defaults when nothing readable is stored.
class ShortcutSettingsNotifier : public Notifier<ShortcutConfig> {
    Q_OBJECT
public:
    // `storage`: the process's store when null.
    explicit ShortcutSettingsNotifier(UserStorage* storage = nullptr, QObject* parent = nullptr);

    // The stored configuration, or the defaults (nothing stored, or a text
    // that cannot be read).
    static ShortcutConfig readStored(const UserStorage& storage);

    // Every change below replaces the state first, then stores it and sends
    // it to the main window (persistAndBroadcast).

    // False when the hot key is taken by another type; otherwise every item
    // of `type` gets it and is enabled.
    QCoro::Task<bool> updateShortcutHotKey(ShortcutType type, HotKey hotKey);
    // Enabling the lock without a lock password gives false and changes
    // nothing. An item without a hot key stays disabled.
    QCoro::Task<bool> toggleShortcut(ShortcutType type, bool enabled);
    // The items of `type` lose their hot key and are disabled.
    QCoro::Task<> clearShortcut(ShortcutType type);
    // The defaults, with new identifiers.
    QCoro::Task<> resetToDefault();
    // Disables the lock items (their hot keys stay). Called when the lock
    // password is removed.
    QCoro::Task<> disableLockShortcut();

    // Whether an item of another type holds the same hot key, enabled or not.
    bool hasConflict(ShortcutType type, const HotKey& hotKey) const;
    // Same key label and the same modifiers in any order.
    static bool sameHotKey(const HotKey& a, const HotKey& b);

private:
    // Stores the configuration, then sends "methodUpdateShortcuts" with the
    // same text to the main window when its id is known (a failed send is
    // ignored).
    QCoro::Task<> persistAndBroadcast();
    // Replaces each item of `type` by `change(item)`.
    template <typename Change>
    void changeItems(ShortcutType type, Change change);
    UserStorage& storage() const;

    UserStorage* storage_;
};

inline const Provider<ShortcutSettingsNotifier> shortcutSettingsProvider{
    QStringLiteral("shortcutSettingsProvider"), [](ProviderContainer&) { return new ShortcutSettingsNotifier; }};

}  // namespace velora
