#pragma once

namespace velora {

// Registers the notification service's embedded assets (the notification
// sound and the tray's flash icon). Safe to call more than once; needed where
// the module is linked statically (tests).
void initNotifyAssets();

}  // namespace velora
