#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace velora {

class ProviderContainer;
class Router;

// The settings window's application: its own router ("/", "/font_size",
// "/modify_password", "/modify_invite_code", "/delete_messages") under the
// window's state container. Escape and the window's close button report
// "windowClosed" with "settings" to the main window once and hide the window.
class SettingsApp : public QWidget {
    Q_OBJECT
public:
    explicit SettingsApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~SettingsApp() override;

    Router& router() const { return *router_; }
    ProviderContainer& container() const { return container_; }
    bool isClosing() const { return closing_; }

    // Escape and the window's close button: tell the main window once, hide.
    QCoro::Task<> closeWindow();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void attachToEngine();

    ProviderContainer& container_;
    Router* router_ = nullptr;
    bool closing_ = false;
    bool attached_ = false;
};

}  // namespace velora
