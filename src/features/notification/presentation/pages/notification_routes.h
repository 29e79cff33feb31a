#pragma once

#include "platform/router/route.h"

#include <QString>

namespace velora {

// "/system_notifications" (name "system_notifications"): the notice list.
Route routeDesktopSystemNotification();
// "/notification_detail/:id" (name "notification_detail"): one notice inside the app.
Route routeDesktopNotificationDetail();
// The detail page's address of a notice.
QString notificationDetailLocation(const QString& id);

// Once at start-up, before the router is built: adds both routes to the desktop shell's routes.
void registerNotificationRoutes();

}  // namespace velora
