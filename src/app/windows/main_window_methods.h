#pragma once

#include "platform/windows/method_call.h"

#include <QString>

#include <functional>

namespace velora {

class Engine;
class ProviderContainer;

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

// The main window's application handler for the window methods the
// secondary windows send ("windowClosed", "checkUpdate", "installUpdate",
// "setFontSize", "setChatBackground", "lockPasswordUpdated", "logout",
// "methodUpdateShortcuts", "setDesktopNotificationSoundEnabled",
// "pauseGlobalHotkeys", "resumeGlobalHotkeys", "loadMoreMedia",
// "imageEditorResult"); any other name is answered with null. `container` is
// the main window's state container and must outlive the handler.
MethodHandler mainWindowMethodHandler(ProviderContainer& container, MainWindowMethodHooks hooks = {});

// Installs that handler in the main window engine's application-handler slot
// (DesktopWindowManager::customMethodHandler). Called once by the root
// application when the main window starts.
void installMainWindowMethodHandler(ProviderContainer& container, Engine& engine, MainWindowMethodHooks hooks = {});

}  // namespace velora
