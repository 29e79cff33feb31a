#pragma once

#include "platform/windows/method_call.h"
#include "shared/services/main_window_method_hooks.h"

#include <QString>

#include <functional>

namespace velora {

class Engine;
class ProviderContainer;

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
