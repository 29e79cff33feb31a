// The program: shows the splash at once, before the client's libraries are
// loaded, then loads them from beside itself and hands the process over to the
// host (host/host_main.h). It links Qt Widgets alone, so the first window maps
// about as soon as any Qt window could.
#include "app/entry/window_kinds.h"
#include "app/velora_app.h"
#include "core/theme/app_theme.h"
#include "host/host_main.h"
#include "shared/utils/platform_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <dlfcn.h>

namespace {

constexpr char kStartLibrary[] = "libvelora_start.so";
// How long the splash may wait to be on screen before the libraries load.
constexpr int kExposeLimitMs = 200;

// The start library beside the program (a build folder) or in ../lib (an
// installation); never a path taken from the environment.
QByteArray startLibraryPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QLatin1String(kStartLibrary);
    for (const QString& candidate : {QString(dir + QLatin1Char('/') + name), QString(dir + QStringLiteral("/../lib/") + name)}) {
        if (QFileInfo(candidate).isFile()) return QFile::encodeName(candidate);
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora"));
    QApplication::setOrganizationName(QStringLiteral("Velora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velora"));
    QFont font = QApplication::font();
    font.setFamilies(velora::AppTheme::fontFamilies());
    QApplication::setFont(font);

    // The splash, where and as the main window will show it (centred, the
    // sign-in window's shape); the main window takes its place once it is drawn.
    // Gone with its pictures once the main window has taken its place.
    QPointer<velora::SplashView> first = new velora::SplashView;
    first->setAttribute(Qt::WA_DeleteOnClose);
    first->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    const velora::WindowLook look = velora::mainWindowLook();
    first->setWindowTitle(look.title);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = velora::PlatformUtil::scaledSizeOn(screen ? screen->size() : QSize(1920, 1080),
                                                         look.designSize.width(), look.designSize.height(),
                                                         look.minimumSize.width(), look.minimumSize.height());
    first->resize(size);
    if (screen) {
        QRect place(QPoint(), size);
        place.moveCenter(screen->availableGeometry().center());
        first->move(place.topLeft());
    }
    first->show();
    // Drawn before the libraries load, so the splash is not an empty frame meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (first->windowHandle() && !first->windowHandle()->isExposed() && waited.elapsed() < kExposeLimitMs) {
        QCoreApplication::processEvents();
        if (!first->windowHandle()->isExposed()) QThread::msleep(1);
    }
    QCoreApplication::processEvents();

    const QByteArray path = startLibraryPath();
    // Global: the multimedia module loaded later resolves against the client's libraries.
    void* start = path.isEmpty() ? nullptr : ::dlopen(path.constData(), RTLD_LAZY | RTLD_GLOBAL);
    auto* run = start ? reinterpret_cast<decltype(&velora_host_main)>(::dlsym(start, "velora_host_main")) : nullptr;
    if (!run) {
        const char* why = start ? "no entry point" : ::dlerror();
        std::fprintf(stderr, "velora: cannot load %s: %s\n", kStartLibrary, why ? why : "not found");
        return 1;
    }
    const int code = run(first);
    delete first;
    return code;
}
