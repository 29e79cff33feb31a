#pragma once

#include "core/config/app_config.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_listeners.h"
#include "shared/services/desktop_window_manager.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include <QPoint>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace velora {

class AppDelegate;
class UpdateDriver;
class Engine;
class MainAppWindow;
class MyApp;
class ProviderContainer;
class Router;

namespace test {

class DevServerProcess;

// The client's settings for a server started on random ports: every loopback
// address of the build's settings moved to the ports (and the update key)
// that the server printed when it started.
AppConfig configFromStartLine(const DevServerProcess& server);
// The same for a server started by another process, from its ports and key.
AppConfig configForServer(quint16 apiPort, quint16 contentPort, const QString& feedKeyPem);

// The client as the host program starts it, inside this process: the entry
// point, the host's delegate (with `updater`, none by default) and its side of
// the main window, then the main window shown in the sign-in shape. Every
// location the main router shows is kept in order.
class InProcessClient : public QObject {
public:
    explicit InProcessClient(std::shared_ptr<UpdateDriver> updater = {});
    ~InProcessClient() override;

    // Starts the main window; false when its root application did not come
    // up or the host's splash view stayed over it.
    bool start();

    Engine* engine() const { return engine_.data(); }
    MyApp* app() const;
    Router* router() const;
    ProviderContainer* container() const;
    // The router's top page, and its location ("" before the router exists).
    QWidget* page() const;
    QString location() const;
    // Whether the main window is on screen.
    bool windowShown() const;
    // Whether the router shows `location` with its page on screen.
    bool shows(const QString& location) const;

    const QStringList& locations() const { return locations_; }

private:
    void watchRouter();

    QPointer<Engine> engine_;
    std::shared_ptr<UpdateDriver> updater_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MainAppWindow> host_;
    QPointer<Router> watched_;
    QStringList locations_;
};

// Every toast the process shows, in order, with the main router's location
// at that moment.
class ToastLog : public QObject {
public:
    struct Shown {
        QString text;
        QString location;
        QPointer<QWidget> window;
        qint64 atMs = 0;  // since the log started
    };

    explicit ToastLog(const InProcessClient& client);
    ~ToastLog() override;

    const QList<Shown>& shown() const { return shown_; }
    // The first toast with `text` shown at or after index `from`, or -1.
    int indexOf(const QString& text, int from = 0) const;
    // Milliseconds since the log started.
    qint64 elapsedMs() const { return clock_.elapsed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const InProcessClient& client_;
    QList<Shown> shown_;
    QElapsedTimer clock_;
};

// The engine of the secondary window of `type` that the window manager has
// registered (for image editors: the newest still open); nullptr while none
// is registered or its engine is gone.
Engine* secondaryWindow(WindowType type);

// The widgets of a page as a user finds them: an input by its hint, a button
// by its object name or its text; only widgets on screen count.
QLineEdit* fieldWithHint(QWidget* page, const QString& hint);
QAbstractButton* buttonNamed(QWidget* page, const QString& objectName);
QAbstractButton* buttonWithText(QWidget* page, const QString& text);
// A click on the field where a person clicks, then the text typed key by
// key into whatever has the focus. A missing widget fails the test instead.
void typeInto(QLineEdit* edit, const QString& text);
void clickOn(QAbstractButton* button);
// A mouse click through the native window of `target`, at `at` in the
// target's coordinates (its middle when none is given), as the platform
// delivers it: the focus moves as a click moves it.
void clickThroughWindow(QWidget* target, Qt::MouseButton button = Qt::LeftButton,
                        std::optional<QPoint> at = std::nullopt, Qt::KeyboardModifiers modifiers = {});
// Keys typed on the keyboard while the window of `inWindow` is in front: the
// window hands each to whichever of its views holds the focus.
void typeKeys(QWidget* inWindow, const QString& text);
void pressKey(QWidget* inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// One notch of the mouse wheel over the middle of `view` (positive: away
// from the user, the content moves down).
void wheelOver(QWidget* view, int delta);

// A chat SDK client of its own on another "device", signed in to the
// server's WebSocket gateway; it records its connection events.
class OtherDevice : public SdkConnectionListener {
public:
    ~OtherDevice() override;

    // initSdk then login; false (with the reason in `error`) on a refusal.
    bool signIn(const QUrl& gateway, qint64 appID, const QString& userID, const QString& userSig);

    // The device's own SDK (after signIn).
    ChatSdk* sdk() const { return sdk_.get(); }

    int kicked = 0;
    int connected = 0;
    QString error;

    void onConnectSuccess() override { ++connected; }
    void onKickedOffline() override { ++kicked; }

private:
    std::unique_ptr<ChatSdk> sdk_;
};

}  // namespace test
}  // namespace velora
