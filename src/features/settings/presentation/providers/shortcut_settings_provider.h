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

    // Disables the lock items (their hot keys stay); stored and sent to the
    // main window. Called when the lock password is removed.
    QCoro::Task<> disableLockShortcut();

private:
    // Stores the configuration, then sends "methodUpdateShortcuts" with the
    // same text to the main window when its id is known (a failed send is
    // ignored).
    QCoro::Task<> persistAndBroadcast();
    UserStorage& storage() const;

    UserStorage* storage_;
};

inline const Provider<ShortcutSettingsNotifier> shortcutSettingsProvider{
    QStringLiteral("shortcutSettingsProvider"), [](ProviderContainer&) { return new ShortcutSettingsNotifier; }};

}  // namespace velora
