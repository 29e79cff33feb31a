#pragma once

#include "platform/router/navigator_key.h"

namespace velora {

// The main window's root navigator key. Code outside the pages
// (session-expiry dialog, sign-out sequences, update check, notification
// clicks) takes its current context from it and does nothing without one:
//
//     if (QWidget* context = GlobalKeyService::navigatorKey().currentContext()) { ... }
class GlobalKeyService {
public:
    static NavigatorKey& navigatorKey();
};

}  // namespace velora
