// The host program: owns the process and the main window, and runs the
// application library in it.
#include "app/velora_app.h"
#include "shared/utils/platform_util.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora"));
    QApplication::setOrganizationName(QStringLiteral("Velora"));
    velora::initApplicationLook();
    velora::PlatformUtil::initScreenInfo();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velora"));
    window.setMinimumSize(380, 560);
    window.resize(velora::PlatformUtil::scaledSize(400, 600, 380, 560));
    window.setCentralWidget(new velora::SplashView(&window));
    window.show();
    return app.exec();
}
