// The program as a person starts it, under openbox: its splash is on screen
// first, then the main window takes the splash's place and the splash goes,
// so one window is left, where the splash stood.
#include "desktop_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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

QString typeOf(const QString& window) {
    return runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")});
}

using ProgramStartTest = DesktopE2ETest;

TEST_F(ProgramStartTest, TheSplashComesFirstAndTheMainWindowTakesItsPlace) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QLatin1String(name));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QLatin1String(name), dir);
    }
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(kStepMs)) << program.errorString().toStdString();
    const qint64 pid = program.processId();

    // The first window: the splash.
    QStringList shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = visibleWindowsOf(pid)).isEmpty(); }, kStepMs));
    const QString splash = shown.first();
    const QString place = placeOf(splash);
    EXPECT_TRUE(typeOf(splash).contains(QLatin1String("_NET_WM_WINDOW_TYPE_SPLASH"))) << typeOf(splash).toStdString();

    // Then the main window alone, where the splash stood.
    QString main;
    ASSERT_TRUE(waitUntil([&] {
        shown = visibleWindowsOf(pid);
        main = shown.size() == 1 && shown.first() != splash ? shown.first() : QString();
        return !main.isEmpty();
    }, kStepMs)) << shown.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(placeOf(main), place);
    EXPECT_TRUE(typeOf(main).contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL"))) << typeOf(main).toStdString();
    EXPECT_EQ(runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), main}).trimmed(),
              QStringLiteral("Velora"));
    screenshot(QStringLiteral("program-start-main-window"));

    program.terminate();
    if (!waitUntil([&] { return program.state() == QProcess::NotRunning; }, kStepMs)) program.kill();
    program.waitForFinished(kStepMs);
}

}  // namespace
}  // namespace velora::test
