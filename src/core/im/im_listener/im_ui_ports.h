#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace velora {

// What the IM core reaches in the main window around it: the root navigator,
// toasts, the sign-in window size, the focus and local notifications. The
// defaults are the real ones; tests put their own in place.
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
    // Tests: nullptr restores the real ones.
    static void setForTests(ImUiPorts* ports);
};

}  // namespace velora
