#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"

namespace velora {

// The app lock: true while the main window's pages are hidden behind the lock
// screen. Never stored; every start of the program begins unlocked.
class LockNotifier : public Notifier<bool> {
    Q_OBJECT
public:
    explicit LockNotifier(QObject* parent = nullptr) : Notifier<bool>(false, parent) {}

    bool isLocked() const { return state(); }
    void lock() { setState(true); }
    void unlock() { setState(false); }
};

// Kept alive for the life of the engine, even when nobody watches it.
inline const Provider<LockNotifier> lockProvider{QStringLiteral("lockProvider"),
                                                 [](ProviderContainer&) { return new LockNotifier; }};

}  // namespace velora
