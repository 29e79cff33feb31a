/*
 * Drives the client from outside, through the X server, by running command-line programs, and
 * gives the desktop tests their set-up. Pointer and keyboard helpers go through xdotool and
 * runProgram, whose wait lets the client handle the input while the program runs. Clicks and drags
 * first place the pointer with moveTo, in screen coordinates, so a window should have settled
 * before a point is taken from it. The tray works over an X connection of its own, separate from
 * the client's.
 */
#include "desktop_fixture.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace velora::test {

QString runProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // A program that cannot start is also NotRunning, so it ends the wait and yields empty output.
    // After ten seconds the output so far is returned.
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
    // Multiplying before dividing makes the last step land exactly on from + by: 12 pixels in 5
    // steps gives offsets 2, 5, 7, 10, 12.
    for (int step = 1; step <= steps; ++step) moveTo(from + by * step / steps);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

void typeText(const QString& text) {
    // The "--" ends the options, so text that starts with a dash is still typed.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--"), text});
}

void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("VELORA_E2E_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    // Lets pending repaints run before the screen is captured.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    runProgram(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                          folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

DisplayConnection::DisplayConnection() {
    x_ = xcb_connect(nullptr, &screenNumber_);
    // root_ stays 0 here, which is what makes valid() false.
    if (xcb_connection_has_error(x_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x_));
    for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.data) root_ = screens.data->root;
}

// The windows this connection made go with it.
DisplayConnection::~DisplayConnection() { xcb_disconnect(x_); }

std::uint32_t DisplayConnection::atom(const QByteArray& name) const {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, quint16(name.size()), name.constData()), nullptr);
    // No reply gives XCB_ATOM_NONE; the reply is the caller's to free.
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The tray window goes with the connection, and the selection with it.
TrayOnDisplay::TrayOnDisplay() {
    if (!display_.valid()) return;
    xcb_connection_t* x = display_.x();
    const xcb_window_t root = display_.root();
    const xcb_atom_t selection = display_.atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(display_.screenNumber()));
    const xcb_window_t tray = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, tray, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(x, tray, selection, XCB_CURRENT_TIME);
    // Setting the owner sends back no answer, so the server is asked who holds the selection now.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
    held_ = owner && owner->owner == tray;
    std::free(owner);
    // Told to the clients as a tray that comes up tells them.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = root;
    manager.type = display_.atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = tray;
    xcb_send_event(x, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    // Requests are buffered, so without the flush the announcement could stay unsent.
    xcb_flush(x);
}

void expectXSession() {
    if (XSession::running()) return;
    if (XSession::programsMissing()) GTEST_SKIP() << XSession::reason().toStdString();
    FAIL() << XSession::reason().toStdString();
}

void DesktopE2ETest::SetUp() {
    expectXSession();
    // A skip or fatal failure returns only from expectXSession, so it is checked here before the
    // client is set up.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ClientE2ETest::SetUp();
}

QWidget* DesktopE2ETest::window() const { return client->engine()->window(); }

void DesktopE2ETest::settle() {
    QRect last;
    int still = 0;
    waitUntil([&] {
        const QRect now = window()->frameGeometry();
        // Six polls in a row, about 240 ms, must find the same frame on a viewable window; a move
        // or an unmapped window restarts the count.
        still = now == last && mapped(window()) ? still + 1 : 0;
        last = now;
        QTest::qWait(40);
        return still >= 6;
    }, kStepMs);
}

}  // namespace velora::test
