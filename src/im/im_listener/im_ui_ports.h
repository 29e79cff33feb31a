#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace velora {

// What the IM core reaches in the main window around it: the root navigator,
// toasts, the sign-in window size, the focus and local notifications. The
// start-up installs the desktop's; until then (and for a member an
// implementation leaves alone) nothing happens and nothing is known.
class ImUiPorts {
public:
    virtual ~ImUiPorts() = default;

    // The root navigator's mounted context, or nullptr.
    virtual QWidget* navigatorContext() const;
    // The router's current path; empty without a router.
    virtual QString currentPath() const;
    virtual void go(const QString& location);
    virtual void showCenterToast(QWidget* context, const QString& text);
    virtual QCoro::Task<> prepareForAuthNavigation();
    virtual QCoro::Task<> restoreAfterAuthNavigation();
    // Whether the main window has the focus; nothing when that cannot be read.
    virtual std::optional<bool> isMainWindowFocused() const;
    virtual QCoro::Task<> showNotification(QString title, QString body, QString payload, bool banner);
    virtual void onNotificationClick(const QString& payload);

    static ImUiPorts& instance();
    // The start-up's; nullptr removes them.
    static void install(std::unique_ptr<ImUiPorts> ports);
    // Tests: put over the installed ones; nullptr restores those.
    static void setForTests(ImUiPorts* ports);
};

}  // namespace velora
