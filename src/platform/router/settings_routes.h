#pragma once

#include "platform/router/router.h"

#include <QString>

namespace velora {

// The settings window's route table: "/" (the settings page), "/font_size",
// "/modify_password", "/modify_invite_code" and "/delete_messages". The
// settings feature registers each page's builder by path; a path without a
// registered page is absent from the table, so its location shows the
// router's error text.
class SettingsRoutes {
public:
    static void registerPage(const QString& path, PageBuilder builder);
    // Forgets every registration (tests).
    static void clearRegistrations();
    // Initial location "/", no error page and no navigator key of its own.
    static RouterConfig config();
};

}  // namespace velora
