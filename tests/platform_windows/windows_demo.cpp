// Manual demonstration on a real display: a main window opens a settings
// window as a second top-level window, "window_close" hides it, opening it
// again reuses it. A screenshot of the whole screen is taken after each step
// (with ImageMagick's `import` when installed, else with the screen grab).
#include "platform/clock/clock.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/ui_turn.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/window_controller_extention.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <QCoroProcess>

#include <chrono>
#include <cstdio>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// A QPointer turns null when the label is deleted, so snapshot() can test it before writing.
QPointer<QLabel> statusLabel;
QString outDir;

QLabel* makeLabel(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// Sets the hub's list beside the manager's registration, so the output shows that a hidden
// settings window is still registered.
QString describeWindows() {
    QStringList lines;
    for (const QString& id : MultiWindow::instance().windowIds()) {
        Engine* e = MultiWindow::instance().engine(id);
        lines.append(QStringLiteral("window %1: %2, %3").arg(id, e->isMain() ? QStringLiteral("main") : QStringLiteral("secondary"),
                                                               e->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden")));
    }
    const auto settingsId = DesktopWindowManager::instance().getWindowId(WindowType::settings);
    lines.append(QStringLiteral("registered settings window: ") + settingsId.value_or(QStringLiteral("none")));
    return lines.join(QLatin1Char('\n'));
}

// The step names the picture too: "1-main-window" is saved as 1-main-window.png. It is taken by
// value so that it lives through the suspensions. The label is updated before the pause, so the
// picture shows the current state.
QCoro::Task<> snapshot(QString step) {
    if (statusLabel)
        statusLabel->setText(QStringLiteral("Main window\n\nstep: ") + step + QStringLiteral("\n\n") + describeWindows());
    std::printf("[%s]\n%s\n\n", qPrintable(step), qPrintable(describeWindows()));
    std::fflush(stdout);
    co_await Clock::instance().sleep(400ms);  // let the X server draw
    const QString file = QDir(outDir).filePath(step + QStringLiteral(".png"));
    if (!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
        QProcess grab;
        grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        // Waiting here keeps the local QProcess alive until the picture is written, for at most
        // ten seconds; destroying a running QProcess kills it.
        co_await qCoro(grab).waitForFinished(10000);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen->grabWindow(0).save(file);
    }
}

// Awaits each step before the next, so the pictures follow the order of the actions, and ends the
// program after the last.
QCoro::Task<> script() {
    co_await snapshot(QStringLiteral("1-main-window"));

    co_await DesktopWindowManager::instance().open(WindowType::settings);
    // open() can finish before the settings entry has built and shown its window, because the
    // entry runs after the id is delivered.
    co_await Clock::instance().sleep(200ms);
    co_await snapshot(QStringLiteral("2-settings-opened"));

    const auto id = DesktopWindowManager::instance().getWindowId(WindowType::settings);
    if (id) {
        // Answered by the engine-level handler that settingsEntry() installs. It hides the window
        // without telling the main window, so the id stays registered and the next open reuses it.
        auto closing = WindowController(*id).invokeMethod(QStringLiteral("window_close"));
        const MethodReply reply = co_await closing;
        std::printf("window_close answered: %s\n", qPrintable(reply.describe()));
    }
    co_await snapshot(QStringLiteral("3-after-window_close"));

    co_await DesktopWindowManager::instance().open(WindowType::settings);
    co_await snapshot(QStringLiteral("4-settings-reopened"));
    QCoreApplication::quit();
}

QCoro::Task<bool> settingsEntry(Engine* engine) {
    WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
    engine->setTitle(QStringLiteral("设置"));
    engine->setRoot(makeLabel(QStringLiteral("Settings window\n(secondary engine %1)\n\nits own top-level widget,\nroot and method handler")
                                  .arg(engine->id()),
                              QStringLiteral("background:#2b6cb0; color:white; font-size:18px;")));
    engine->setSize(QSize(360, 260));
    // The main window starts at x 40 and is 400 wide, so it ends near 440; starting at 480 keeps
    // the two side by side in the pictures.
    engine->window()->move(480, 60);
    // New windows start hidden, so the entry has to show this one itself.
    engine->show();
    co_return true;
}

QCoro::Task<bool> mainEntry(Engine* engine) {
    WindowControllerExtension::doCustomInitialize(WindowController::of(*engine));
    // Must be set before script() opens the settings window, whose creation arguments carry this
    // id.
    DesktopWindowManager::instance().setMainWindowId(engine->id());
    engine->setTitle(QStringLiteral("Velora"));
    auto* label = makeLabel(QString(), QStringLiteral("background:#f5f5f5; color:#222; font-size:15px;"));
    statusLabel = label;
    engine->setRoot(label);
    engine->setSize(QSize(400, 300));
    engine->window()->move(40, 60);
    engine->show();
    co_await nextFrame(engine->window());
    // Started but not awaited: the coroutine goes on by itself while the entry reports success.
    // Awaiting it would hold up the set-up until the whole demonstration had ended.
    script();
    co_return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first argument names the folder for the pictures, with the current folder as default; a
    // missing folder is created below.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    // Both entries are registered before the main window is created, and their coroutines then
    // proceed in the event loop started by exec().
    DesktopWindowManager::registerWindowKind(WindowType::settings, settingsEntry);
    MultiWindow::instance().setMainWindowEntry(mainEntry);
    MultiWindow::instance().createMainWindow();
    return app.exec();
}
