#include "platform/desktop/notify_assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerNotifyAssets() { Q_INIT_RESOURCE(notify_assets); }

namespace velora {

void initNotifyAssets() {
    static const bool done = (registerNotifyAssets(), true);
    Q_UNUSED(done);
}

}  // namespace velora
