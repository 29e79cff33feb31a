/*
 * Drives the whole client inside the test process as its host would start it, and gives tests the
 * mouse and keyboard actions to work its pages. Loopback settings are first built from a server's
 * ports and key; the client then starts, and its router becomes the way to the current page,
 * location and provider container. A toast log filters the events of the whole application and
 * stamps each toast with that client's location, so it must go before the client does. Input
 * helpers send events either through the native window, where Qt picks the receiver, or straight
 * to a widget. A second chat SDK with its own transport plays another device.
 */
#include "e2e_driver.h"

#include "dev_server_process.h"

#include "app/entry/app_entry.h"
#include "app/root/my_app.h"
#include "app/velora_app.h"
#include "host/app_delegate.h"
#include "host/main_app_window.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/platform_util.h"

#include "../support/test_util.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace velora::test {

namespace {
// The same path on the loopback host and another port.
QString movedTo(const QString& address, quint16 port) {
    QUrl url(address);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    return url.toString();
}
}  // namespace

AppConfig configFromStartLine(const DevServerProcess& server) {
    return configForServer(server.apiPort(), server.contentPort(), server.feedKeyPem());
}

AppConfig configForServer(quint16 apiPort, quint16 contentPort, const QString& feedKeyPem) {
    AppConfig config = AppConfig::builtIn();
    // The list holds pointers to fields of the local config, so each assignment changes the config
    // itself. An address in neither list keeps its built-in value.
    for (QString* api : {&config.apiBaseUrl, &config.fileBaseUrl, &config.chatGatewayUrl})
        *api = movedTo(*api, apiPort);
    for (QString* content : {&config.contentHost, &config.versionFileUrl, &config.agreementUrl, &config.privacyUrl,
                             &config.shopUrl, &config.updateFeedUrl, &config.downloadSiteUrl,
                             &config.makerSiteUrl})
        *content = movedTo(*content, contentPort);
    config.updatePublicKey = feedKeyPem;
    return config;
}

// ---------------------------------------------------------------- the client

InProcessClient::InProcessClient(std::shared_ptr<UpdateDriver> updater) : updater_(std::move(updater)) {}

InProcessClient::~InProcessClient() {
    // The host side was built on the engine and the delegate's updater bridge, so it goes before
    // the delegate and before the windows are reset.
    host_.reset();
    delegate_.reset();
    MultiWindow::instance().resetForTest();
    for (int i = 0; i < 3; ++i) {  // the window's widgets go with their deferred deletes
        QCoreApplication::processEvents();
        // Deferred deletes are asked for by type because processEvents can leave them queued. The
        // passes repeat since one deletion may queue another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool InProcessClient::start() {
    installAppEntry();

    // The host's delegate with the updater it was given (none: the channel
    // of updates is not there, as in a deployment without the feed's key).
    delegate_ = std::make_unique<AppDelegate>(updater_);
    engine_ = MultiWindow::instance().createMainWindow();
    if (!engine_) return false;
    // Needs both the engine and the delegate, which lends its updater bridge, so it comes after
    // the two.
    host_ = std::make_unique<MainAppWindow>(*engine_, delegate_->updaterBridge(), [](qint64) {});
    delegate_->applicationDidFinishLaunching();
    engine_->window()->setWindowFlag(Qt::FramelessWindowHint, true);
    engine_->setSize(PlatformUtil::scaledSize(400, 600, 380, 560));
    engine_->setTitle(QStringLiteral("Velora"));
    engine_->center();
    engine_->show();

    // The router appears only once the root application is up. This wait and the one for the
    // splash view each have 20 seconds of their own.
    if (!waitUntil([this] { return router() != nullptr; }, 20000)) return false;
    // Watching begins before the wait for the splash view, so that a location change during the
    // fade is kept too.
    watchRouter();
    // After the application's first frame the host's splash view fades out and goes.
    return waitUntil([this] { return engine_ && !engine_->window()->findChild<SplashView*>(); }, 20000);
}

MyApp* InProcessClient::app() const { return mainApp(); }

Router* InProcessClient::router() const {
    MyApp* root = app();
    return root ? root->router() : nullptr;
}

// The container is looked up from the router's view, so there is none until the router exists.
ProviderContainer* InProcessClient::container() const {
    Router* r = router();
    return r ? ProviderContainer::of(r->view()) : nullptr;
}

QWidget* InProcessClient::page() const {
    Router* r = router();
    return r ? r->currentPage() : nullptr;
}

QString InProcessClient::location() const {
    Router* r = router();
    return r ? r->currentLocation() : QString();
}

bool InProcessClient::windowShown() const { return engine_ && engine_->isVisible(); }

bool InProcessClient::shows(const QString& wanted) const { return windowShown() && location() == wanted; }

void InProcessClient::watchRouter() {
    Router* r = router();
    // A second call for the same router must not connect again, or each change would be listed
    // twice.
    if (!r || r == watched_) return;
    watched_ = r;
    // The signal tells only of later changes, so the location the router already shows is added by
    // hand.
    locations_ << r->currentLocation();
    connect(r, &Router::locationChanged, this, [this] {
        if (watched_) locations_ << watched_->currentLocation();
    });
}

// ---------------------------------------------------------------- toasts

ToastLog::ToastLog(const InProcessClient& client) : client_(client) {
    clock_.start();
    // A filter on the application object sees events before their receivers do, so toasts in
    // secondary windows are caught as well.
    qApp->installEventFilter(this);
}

ToastLog::~ToastLog() { qApp->removeEventFilter(this); }

// Passing the count of toasts seen so far skips older ones with the same text: after three toasts,
// `from` 3 looks at index 3 onwards. A negative `from` counts as 0.
int ToastLog::indexOf(const QString& text, int from) const {
    for (int i = std::max(0, from); i < shown_.size(); ++i)
        if (shown_[i].text == text) return i;
    return -1;
}

// The text is read at the moment of the show event, so a toast must have its "fullText" property
// set before it is shown. The event is only observed and goes on to the toast.
bool ToastLog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("velora_toast")) {
        if (auto* toast = qobject_cast<QWidget*>(watched))
            shown_.append({toast->property("fullText").toString(), client_.location(), toast->window(), clock_.elapsed()});
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- windows and widgets

Engine* secondaryWindow(WindowType type) {
    DesktopWindowManager& windows = DesktopWindowManager::instance();
    if (type == WindowType::imageEditor) {
        // The newest of the open editors.
        const QStringList editors = windows.openImageEditors();
        return editors.isEmpty() ? nullptr : MultiWindow::instance().engine(editors.last());
    }
    const std::optional<QString> id = windows.getWindowId(type);
    return id ? MultiWindow::instance().engine(*id) : nullptr;
}

QLineEdit* fieldWithHint(QWidget* page, const QString& hint) {
    if (!page) return nullptr;
    // isVisibleTo asks whether the field would show if the page did, so a field on a hidden page
    // can still match. The first match wins.
    for (QLineEdit* edit : page->findChildren<QLineEdit*>())
        if (edit->placeholderText() == hint && edit->isVisibleTo(page)) return edit;
    return nullptr;
}

QAbstractButton* buttonNamed(QWidget* page, const QString& objectName) {
    if (!page) return nullptr;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>(objectName))
        if (button->isVisibleTo(page)) return button;
    return nullptr;
}

QAbstractButton* buttonWithText(QWidget* page, const QString& text) {
    if (!page) return nullptr;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(page)) return button;
    return nullptr;
}

void typeInto(QLineEdit* edit, const QString& text) {
    if (!edit) {
        ADD_FAILURE() << "no field to type \"" << text.toStdString() << "\" into";
        return;
    }
    clickThroughWindow(edit);
    // This check does not stop the typing: if the focus is elsewhere, the failure is recorded and
    // the keys go there.
    EXPECT_EQ(edit->window()->focusWidget(), edit)
        << "a click on the field \"" << edit->placeholderText().toStdString() << "\" left the focus elsewhere";
    typeKeys(edit, text);
}

void clickThroughWindow(QWidget* target, Qt::MouseButton button, std::optional<QPoint> at,
                        Qt::KeyboardModifiers modifiers) {
    if (!target) {
        ADD_FAILURE() << "nothing to click";
        return;
    }
    QWidget* window = target->window();
    // The point is given in window coordinates: a 100 by 40 target at (20, 300) has its middle at
    // (49, 19), so the click lands at (69, 319). A widget lying over that point receives it
    // instead of the target.
    const QPoint point = target->mapTo(window, at.value_or(target->rect().center()));
    QTest::mouseClick(window->windowHandle(), button, modifiers, point);
}

namespace {
// The key code a keyboard reports with a character, where one exists.
Qt::Key keyOf(QChar c) {
    // Qt's codes for letters, digits and the space equal their upper-case ASCII values, so 'a'
    // gives Key_A. Other characters have no code here and arrive by their text alone.
    const char16_t u = c.toUpper().unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ') return Qt::Key(u);
    return Qt::Key_unknown;
}
}  // namespace

void typeKeys(QWidget* inWindow, const QString& text) {
    if (!inWindow || !inWindow->window()->windowHandle()) {
        ADD_FAILURE() << "no window to type \"" << text.toStdString() << "\" in";
        return;
    }
    QWindow* window = inWindow->window()->windowHandle();
    // The text carries the character as written, so a capital arrives without Shift being held.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, window, keyOf(c), QString(c), Qt::NoModifier);
}

void pressKey(QWidget* inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!inWindow || !inWindow->window()->windowHandle()) {
        ADD_FAILURE() << "no window to press a key in";
        return;
    }
    QTest::keyClick(inWindow->window()->windowHandle(), key, modifiers);
}

void wheelOver(QWidget* view, int delta) {
    const QPoint middle = view->rect().center();
    // The delta is the angle in eighths of a degree: 120 is 15 degrees, one notch of a common
    // wheel. The pixel delta stays empty.
    QWheelEvent event(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

void clickOn(QAbstractButton* button) {
    if (!button) {
        ADD_FAILURE() << "no button to click";
        return;
    }
    // Sent to the button itself, so it arrives even when something covers the button;
    // clickThroughWindow is the one that meets what lies on top.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// ---------------------------------------------------------------- the other device

OtherDevice::~OtherDevice() {
    // Without a signIn there is no SDK to leave. Otherwise the listener is taken off first, so
    // that closing the SDK does not call back into an object being destroyed.
    if (!sdk_) return;
    sdk_->base().removeConnectionListener(this);
    sdk_.reset();
}

bool OtherDevice::signIn(const QUrl& gateway, qint64 appID, const QString& userID, const QString& userSig) {
    // The gateway is captured by value, since the factory is kept by the SDK and may be called
    // after this method has returned.
    sdk_ = std::make_unique<ChatSdk>(
        [gateway]() -> std::unique_ptr<SdkTransport> { return std::make_unique<WebSocketTransport>(gateway); });
    // The device is handed over as listener before the login, so connection events during the
    // login are counted.
    const SdkCode init = run(sdk_->base().initSdk(appID, SDK_LOG_NONE, this));
    if (!init.ok()) {
        error = QStringLiteral("initSdk: %1 %2").arg(init.code).arg(init.desc);
        return false;
    }
    const SdkCode login = run(sdk_->base().login(userID, userSig));
    if (!login.ok()) {
        error = QStringLiteral("login: %1 %2").arg(login.code).arg(login.desc);
        return false;
    }
    return true;
}

}  // namespace velora::test
