#pragma once

// The fixture of the desktop tests: the whole client on this test's own X
// display under openbox, worked with xdotool as a person works it with the
// mouse and keys, while the client's events keep flowing.
#include "e2e_fixture.h"
#include "x_session.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;
struct xcb_connection_t;

namespace velora::test {

// Runs a program of the X session to its end, the client's events flowing meanwhile; its output.
QString runProgram(const QString& program, const QStringList& args);
void xdotool(const QStringList& args);

QString xid(QWidget* window);
// Whether the X server shows the window (mapped and viewable).
bool mapped(QWidget* window);

QPoint centreOf(QWidget* widget);
void moveTo(const QPoint& p);
void clickAt(const QPoint& p, int times = 1);
// Presses at `from`, moves by `by` in `steps` and lets go.
void dragFrom(const QPoint& from, const QPoint& by, int steps = 5);
// Types `text` into whatever holds the keyboard focus.
void typeText(const QString& text);

// With VELORA_E2E_SCREENSHOTS set to a folder, the whole screen is saved there as <name>.png.
void screenshot(const QString& name);

// A connection of the test's own to its X display, beside the client's.
class DisplayConnection {
public:
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    // Whether the display answered.
    bool valid() const { return root_ != 0; }
    xcb_connection_t* x() const { return x_; }
    std::uint32_t root() const { return root_; }
    int screenNumber() const { return screenNumber_; }
    // The atom of `name` (made when the display has none yet).
    std::uint32_t atom(const QByteArray& name) const;

private:
    xcb_connection_t* x_ = nullptr;
    std::uint32_t root_ = 0;
    int screenNumber_ = 0;
};

// A system tray on the test's display, as a desktop panel offers one: an X
// client that holds the screen's tray selection while this lives (it shows
// no icon).
class TrayOnDisplay {
public:
    TrayOnDisplay();
    TrayOnDisplay(const TrayOnDisplay&) = delete;
    TrayOnDisplay& operator=(const TrayOnDisplay&) = delete;
    // Whether the selection is held.
    bool held() const { return held_; }

private:
    DisplayConnection display_;
    bool held_ = false;
};

// Fails the test when this program's X session did not come up, or skips it
// when one of the session's programs is not installed.
void expectXSession();

class DesktopE2ETest : public ClientE2ETest {
protected:
    void SetUp() override;

    QWidget* window() const;
    // Waits until the window manager has placed the window and it holds still,
    // so that a point taken from the window is where the pointer lands.
    void settle();
};

}  // namespace velora::test
