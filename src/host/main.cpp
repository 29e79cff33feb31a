// The host program: owns the process and the main window, and runs the
// application library in it.
#include "app/entry/app_entry.h"
#include "app/entry/window_kinds.h"
#include "host/app_delegate.h"
#include "host/main_app_window.h"
#include "host/single_instance.h"
#include "platform/desktop/launcher_badge.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/utils/platform_util.h"

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>

#include <memory>
#include <optional>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora"));
    QApplication::setOrganizationName(QStringLiteral("Velora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velora"));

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

    // The splash shows at once, in the sign-in window's place and shape.
    mainWindow->window()->setWindowFlag(Qt::FramelessWindowHint, true);
    const velora::WindowLook look = velora::windowLook(velora::WindowKind::main);
    mainWindow->setSize(velora::PlatformUtil::scaledSize(look.designSize.width(), look.designSize.height(),
                                                         look.minimumSize.width(), look.minimumSize.height()));
    mainWindow->setTitle(look.title);
    mainWindow->center();
    mainWindow->show();
    return app.exec();
}
