#include "desktop_fixture.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

namespace velora::test {

QString runProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void xdotool(const QStringList& args) { runProgram(QStringLiteral("xdotool"), args); }

QString xid(QWidget* window) { return QString::number(window->winId()); }

bool mapped(QWidget* window) {
    return runProgram(QStringLiteral("xwininfo"), {QStringLiteral("-id"), xid(window)})
        .contains(QLatin1String("Map State: IsViewable"));
}

QPoint centreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

void moveTo(const QPoint& p) {
    // xdotool's --sync waits for a move, and a pointer already there never moves.
    if (QCursor::pos() == p) return;
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())});
}

void clickAt(const QPoint& p, int times) {
    moveTo(p);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"),
             QStringLiteral("60"), QStringLiteral("1")});
}

void dragFrom(const QPoint& from, const QPoint& by, int steps) {
    moveTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= steps; ++step) moveTo(from + by * step / steps);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

void typeText(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--"), text});
}

void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("VELORA_E2E_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    runProgram(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                          folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

void DesktopE2ETest::SetUp() {
    if (!XSession::running()) {
        if (XSession::programsMissing()) GTEST_SKIP() << XSession::reason().toStdString();
        FAIL() << XSession::reason().toStdString();
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ClientE2ETest::SetUp();
}

QWidget* DesktopE2ETest::window() const { return client->engine()->window(); }

void DesktopE2ETest::settle() {
    QRect last;
    int still = 0;
    waitUntil([&] {
        const QRect now = window()->frameGeometry();
        still = now == last && mapped(window()) ? still + 1 : 0;
        last = now;
        QTest::qWait(40);
        return still >= 6;
    }, kStepMs);
}

}  // namespace velora::test
