#pragma once

#include <functional>

namespace velora {

// What the main window's method handler reaches through its start-up code
// (holders and services that live beside the root application). An empty
// hook leaves that method answering null without an effect.
struct MainWindowMethodHooks {
    // "setFontSize": store the scale and rescale the main window at once.
    std::function<void(double fontSize)> setFontSize;
    // "methodUpdateShortcuts": register the global hotkeys anew from the stored
    // shortcut configuration (the handler stores the JSON text first).
    std::function<void()> reregisterHotkeys;
    // "pauseGlobalHotkeys" / "resumeGlobalHotkeys": set or clear the pause flag.
    std::function<void(bool paused)> setHotkeysPaused;
};

}  // namespace velora
