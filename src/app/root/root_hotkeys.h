#pragma once

#include "features/settings/data/models/shortcut_config.h"
#include "platform/desktop/hotkey_grabber.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace velora {

class GlobalHotKeys;

// What the main window's global hot keys do.
struct HotKeyActions {
    std::function<void()> screenshot;
    std::function<void()> lock;
    std::function<void()> showHideWindow;
};

// The main window's global hot keys, registered from a shortcut configuration.
class RootHotKeys {
public:
    RootHotKeys(GlobalHotKeys& hotKeys, HotKeyActions actions);

    // Unregisters every hot key, then registers each enabled item with a hot
    // key, in list order. `stored` is the stored configuration text (the
    // defaults when there is none); a text that cannot be read leaves no hot
    // key registered. Answers the refused registrations' error texts (each
    // also logged).
    QStringList apply(const std::optional<QString>& stored);
    QStringList apply(const ShortcutConfig& config);

    // While paused the grabs are released and presses ignored; resuming takes
    // them again and answers the refusals.
    QStringList setPaused(bool paused);
    bool isPaused() const;

    // The grab form of a hot key; nothing for a modifier that cannot be
    // grabbed (CapsLock, Fn).
    static std::optional<KeyChord> chordOf(const HotKey& hotKey);

private:
    void run(ShortcutType type) const;

    GlobalHotKeys& hotKeys_;
    HotKeyActions actions_;
};

}  // namespace velora
