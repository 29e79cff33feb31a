#pragma once

#include "im/im_listener/im_ui_ports.h"

namespace velora {

// The IM core's reach into the desktop: the root navigator and its router,
// toasts, the sign-in window's size, the main window's focus and local
// notifications.
class DesktopImUiPorts final : public ImUiPorts {
public:
    QWidget* navigatorContext() const override;
    QString currentPath() const override;
    void go(const QString& location) override;
    void showCenterToast(QWidget* context, const QString& text) override;
    QCoro::Task<> prepareForAuthNavigation() override;
    QCoro::Task<> restoreAfterAuthNavigation() override;
    std::optional<bool> isMainWindowFocused() const override;
    QCoro::Task<> showNotification(QString title, QString body, QString payload, bool banner) override;
    void onNotificationClick(const QString& payload) override;
};

}  // namespace velora
