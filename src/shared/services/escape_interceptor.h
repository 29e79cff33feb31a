#pragma once

#include <functional>

namespace velora {

// The window's one Escape interceptor, asked before anything else handles
// Escape (the desktop shell asks). Registering replaces the current one and
// returns its unregister function, which clears the slot only while it still
// holds that registration.
class EscapeInterceptor {
public:
    static std::function<void()> registerInterceptor(std::function<bool()> interceptor);
    static bool isRegistered();
    // True when the registered interceptor took the key.
    static bool intercept();
};

}  // namespace velora
