/*
 * Tracks one router through a QPointer, which clears itself when the router is destroyed. The
 * context also vanishes when the view dies before its router.
 */
#include "platform/router/navigator_key.h"

#include "platform/router/router.h"
#include "platform/logging/log_util.h"

namespace velora {

QWidget* NavigatorKey::currentContext() const { return router_ ? router_->view() : nullptr; }

Router* NavigatorKey::currentRouter() const { return currentContext() ? router_.data() : nullptr; }

void NavigatorKey::attach(Router* router) {
    if (router_ && router_ != router)
        Log::w(QStringLiteral("[Router] a second router claims a navigator key that is still in use"));
    router_ = router;
}

void NavigatorKey::detach(Router* router) {
    // A router that lost the key to a later one must not clear the newer claim.
    if (router_ == router) router_ = nullptr;
}

}  // namespace velora
