#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>

namespace velora {

class Engine;
class ProviderContainer;
class RootHotKeys;
class Router;
class SessionExpiryHandler;

// The main window's root application: reacts to the application's lifecycle,
// the window's close and focus, the tray menu and the global hot keys;
// installs the main window's method handler and the session-expiry handler;
// shows the router's pages under the font scale.
class MyApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUpdateCheckDelayMs = 2000;
    static constexpr int kCloseHideDelayMs = 300;
    static constexpr int kClearUnreadOnFocusMs = 2000;
    static inline const QString kTrayIcon = QStringLiteral("assets/images/logo.png");

    MyApp(ProviderContainer& container, Engine& engine, QWidget* parent = nullptr);
    ~MyApp() override;

    Router* router() const { return router_; }
    RootHotKeys* hotKeys() const { return hotKeys_.get(); }
    SessionExpiryHandler* sessionExpiry() const { return sessionExpiry_; }

    // Told by the entry point once the first frame is drawn: starts the
    // automatic update check 2 s later.
    void firstFrameDrawn();

    // The lock screen's "sign in again".
    QCoro::Task<> relogin();
    // The lock hot key: hides the secondary windows and locks when the user
    // has a lock password.
    QCoro::Task<> lockApp();
    // The tray's "退出": signs out and ends the process. The window's close
    // does the same on the sign-in pages, and on every page where the
    // desktop shows no tray; elsewhere it hides the window.
    QCoro::Task<> exitApp();
    // SIGTERM quits as "退出" does, within kTerminateGraceMs; a second one at once.
    static constexpr int kTerminateGraceMs = 5000;
    void onTerminationSignal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The one place where the routed content is put into the window.
    QWidget* buildAppContent();
    void setUpTray();
    void setUpHotKeys();
    void reregisterHotKeys();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onTrayItem(const QString& key);
    void toggleMainWindow();
    bool closeEndsApplication();
    QCoro::Task<> onCloseRequested();
    QCoro::Task<> runUpdateCheck();
    QCoro::Task<> logout();

    ProviderContainer& container_;
    QPointer<Engine> engine_;
    Router* router_ = nullptr;
    std::unique_ptr<RootHotKeys> hotKeys_;
    SessionExpiryHandler* sessionExpiry_ = nullptr;
    bool updateCheckScheduled_ = false;
    bool terminating_ = false;
    bool exiting_ = false;
};

}  // namespace velora
