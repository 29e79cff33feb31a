// The program as a person starts it, under openbox: its splash is on screen
// first, then the main window takes the splash's place and the splash goes,
// so one window is left, where the splash stood. And as a person ends it: the
// sign-in window's close ends the program, with a tray on the desktop or not.
#include "desktop_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <optional>

namespace velora::test {
namespace {

QStringList visibleWindowsOf(qint64 pid) {
    return runProgram(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "Position: X,Y (screen: 0)" and "Geometry: WxH" as xdotool reports them.
QString placeOf(const QString& window) {
    const QStringList lines =
        runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window}).split(QLatin1Char('\n'));
    return lines.mid(1).join(QLatin1Char(' ')).simplified();
}

// Where the sign-in window's close button is on the screen: the top right 40 × 32 of the window.
QRect closeButtonOf(const QString& window) {
    QHash<QString, int> shell;
    const QStringList lines =
        runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        shell.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(shell.value(QStringLiteral("X")) + shell.value(QStringLiteral("WIDTH")) - 40,
                 shell.value(QStringLiteral("Y")), 40, 32);
}

// Whether the screen shows a dark cross on a light ground in `area` (the
// screen around a window not drawn yet is black).
bool crossShown(const QRect& area) {
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    int dark = 0;
    int light = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const int grey = qGray(shot.pixel(x, y));
            dark += grey < 100 ? 1 : 0;
            light += grey > 200 ? 1 : 0;
        }
    }
    return dark >= 10 && light >= area.width() * area.height() / 2;
}

QString typeOf(const QString& window) {
    return runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")});
}

// The program on the test's display with settings and data folders of its own.
struct RunningProgram {
    void start() {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = home.filePath(QLatin1String(name));
            ASSERT_TRUE(QDir().mkpath(dir));
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QLatin1String(name), dir);
        }
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELORA_PROGRAM), {});
        ASSERT_TRUE(process.waitForStarted(kStepMs)) << process.errorString().toStdString();
    }

    bool running() const { return process.state() != QProcess::NotRunning; }

    // Its one window on screen once the splash has gone: the main window; else nothing.
    QString shownMainWindow() const {
        const QStringList shown = visibleWindowsOf(process.processId());
        if (shown.size() != 1) return {};
        const QString type = typeOf(shown.first());
        return type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")) &&
                       !type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_SPLASH"))
                   ? shown.first()
                   : QString();
    }

    ~RunningProgram() {
        if (!running()) return;
        process.terminate();
        if (!waitUntil([&] { return !running(); }, kStepMs)) process.kill();
        process.waitForFinished(kStepMs);
    }

    QTemporaryDir home;
    QProcess process;
};

using ProgramStartTest = DesktopE2ETest;

TEST_F(ProgramStartTest, TheSplashComesFirstAndTheMainWindowTakesItsPlace) {
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    const qint64 pid = program.process.processId();

    // The first window: the splash.
    QStringList shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = visibleWindowsOf(pid)).isEmpty(); }, kStepMs));
    const QString splash = shown.first();
    const QString place = placeOf(splash);
    // (Its type is read until it is there: the toolkit may set it again while the window maps.)
    EXPECT_TRUE(waitUntil([&] { return typeOf(splash).contains(QLatin1String("_NET_WM_WINDOW_TYPE_SPLASH")); }, kStepMs))
        << typeOf(splash).toStdString();

    // Then the main window alone, where the splash stood.
    QString main;
    ASSERT_TRUE(waitUntil([&] { return !(main = program.shownMainWindow()).isEmpty(); }, kStepMs))
        << visibleWindowsOf(pid).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(placeOf(main), place);
    EXPECT_TRUE(typeOf(main).contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL"))) << typeOf(main).toStdString();
    EXPECT_EQ(runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), main}).trimmed(),
              QStringLiteral("Velora"));
    screenshot(QStringLiteral("program-start-main-window"));
}

// The program alone on the test's display (no client runs in this process,
// whose window would stand where the program's does).
class ProgramCloseTest : public ::testing::Test {
protected:
    void SetUp() override { expectXSession(); }
};

// The sign-in window's close ends the program whether a tray could bring a
// hidden window back or not: by its own close button with no tray on the
// desktop, by the window manager's close (Alt+F4) with one.
TEST_F(ProgramCloseTest, TheSignInWindowsCloseEndsTheProgram) {
    for (const bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "a tray, Alt+F4" : "no tray, the close button");
        std::optional<TrayOnDisplay> tray;
        if (withTray) {
            tray.emplace();
            ASSERT_TRUE(tray->held());
        }
        // The pointer away from where the close button comes (its cross turns white under it).
        moveTo(QPoint(8, 1000));
        RunningProgram program;
        ASSERT_NO_FATAL_FAILURE(program.start());
        // The main window alone on screen with the welcome page drawn: its
        // close button (40 × 32) shows its cross at the window's top right corner.
        QString main;
        QRect button;
        ASSERT_TRUE(waitUntil([&] {
            main = program.shownMainWindow();
            button = main.isEmpty() ? QRect() : closeButtonOf(main);
            return !main.isEmpty() && crossShown(button);
        }, kStepMs)) << visibleWindowsOf(program.process.processId()).join(u' ').toStdString();
        if (withTray) {
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
            xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
        } else {
            clickAt(button.center());
        }
        ASSERT_TRUE(waitUntil([&] { return !program.running(); }, kStepMs))
            << "still running, windows shown: "
            << visibleWindowsOf(program.process.processId()).join(u' ').toStdString();
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);
    }
}

}  // namespace
}  // namespace velora::test
