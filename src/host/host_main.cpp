#include "host/host_main.h"

#include "app/entry/app_entry.h"
#include "app/entry/window_kinds.h"
#include "core/network/network_clients.h"
#include "host/app_delegate.h"
#include "host/main_app_window.h"
#include "host/single_instance.h"
#include "platform/desktop/launcher_badge.h"
#include "platform/memory/freed_memory.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/platform_util.h"

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

// When the display's connection breaks (the display server gone, during
// the quit as at any time), the platform says so and ends the process at
// once, with exit(): the application object never goes, so the network
// clients are not ended after the event loop, and the process's exit would
// tear down what their threads still use. They end here, on the warning
// that comes just before.
QtMessageHandler passedOn = nullptr;

void endNetworkClientsWhenTheDisplayBreaks(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    passedOn(type, context, message);
    QCoreApplication* app = QCoreApplication::instance();
    if (type == QtWarningMsg && app && QThread::currentThread() == app->thread() &&
        message.startsWith(QLatin1String("The X11 connection broke")))
        velora::endNetworkClients(*app);
}

// At most this long after the main window shows, the launcher's first window
// waits for it to be exposed: a window manager that keeps splash windows on
// top would otherwise leave the main window covered, and so never exposed.
constexpr int kHandOverLimitMs = 300;

// Closes the launcher's first window once the main window is on screen: a
// widget window draws its first frame while its exposure is handled, so the
// next turn of the event loop finds the main window's own splash drawn over the
// same place, and the change is not seen.
class FirstWindowHandOver : public QObject {
public:
    FirstWindowHandOver(QWindow* mainWindow, QWidget* firstWindow) : QObject(mainWindow), first_(firstWindow) {
        mainWindow->installEventFilter(this);
        QTimer::singleShot(kHandOverLimitMs, this, [this] { closeFirst(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { closeFirst(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void closeFirst() {
        if (first_) first_->close();
        first_ = nullptr;
    }

    QPointer<QWidget> first_;
};

}  // namespace

extern "C" int velora_host_main(QWidget* firstWindow) {
    velora::tuneHeap();
    // A second start with the same data directory brings the running client forward.
    velora::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (instance.claim() == velora::SingleInstance::Role::Secondary) return 0;

    velora::AppDelegate delegate;
    velora::installAppEntry();
    velora::Engine* mainWindow = velora::MultiWindow::instance().createMainWindow();
    // The badge reaches the session bus on its first count, not before the splash shows.
    auto badge = std::make_shared<std::optional<velora::LauncherBadge>>();
    velora::MainAppWindow host(*mainWindow, delegate.updaterBridge(), [badge](qint64 count) {
        if (!*badge) badge->emplace();
        (*badge)->setCount(count);
    });
    velora::MainAppWindow::installSecondaryWindowChannels();
    QPointer<velora::Engine> main(mainWindow);
    instance.setActivationHandler([main] { velora::AppDelegate::reopen(main.data()); });
    delegate.applicationDidFinishLaunching();

    // The splash, in the sign-in window's place and shape: where the launcher's
    // first window stands.
    mainWindow->window()->setWindowFlag(Qt::FramelessWindowHint, true);
    const velora::WindowLook look = velora::mainWindowLook();
    mainWindow->setTitle(look.title);
    if (firstWindow) {
        mainWindow->setSize(firstWindow->size());
        mainWindow->window()->move(firstWindow->pos());
    } else {
        mainWindow->setSize(velora::PlatformUtil::scaledSize(look.designSize.width(), look.designSize.height(),
                                                             look.minimumSize.width(), look.minimumSize.height()));
        mainWindow->center();
    }
    mainWindow->show();
    if (firstWindow) new FirstWindowHandOver(mainWindow->window()->windowHandle(), firstWindow);
    passedOn = qInstallMessageHandler(endNetworkClientsWhenTheDisplayBreaks);
    const int code = QApplication::exec();
    velora::endNetworkClients(*qApp);
    return code;
}
