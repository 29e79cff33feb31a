#pragma once

#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"
#include "platform/windows/window_controller.h"

#include <QCoroTask>

namespace velora {

// The window methods that every window answers: "window_center",
// "window_close" (hides; the engine keeps running) and "window_focus". Other
// methods go to the engine's application handler
// (DesktopWindowManager::customMethodHandler), or are answered as not
// implemented with "Not implemented: " and the method name.
class WindowControllerExtension {
public:
    // Sends "window_close" to that window.
    static QCoro::Task<MethodReply> close(const WindowController& window);
    // Sends "window_focus" to that window.
    static QCoro::Task<MethodReply> focus(const WindowController& window);
    // Installs the engine-level handler on this engine's own window; false
    // when the window does not run in this process.
    static bool doCustomInitialize(const WindowController& window);
};

}  // namespace velora
