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

#include <xcb/xcb.h>

namespace velora::test {
namespace {

QStringList visibleWindowsOf(qint64 pid) {
    return runProgram(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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

// The top-level windows of the test's display as the X server reports them:
// in the order the window manager took them to be shown, each with the
// process that made it, its types and its place while on screen. Read from
// the server's events on a connection opened before the program starts, so a
// window that shows and goes between two looks is still seen, in its turn.
class ShownWindows {
public:
    struct Window {
        xcb_window_t id = 0;
        qint64 pid = 0;
        QList<xcb_atom_t> types;
        QRect place;  // on the screen, as last seen on it
        bool shown = false;
    };

    ShownWindows() {
        if (!display_.valid()) return;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(display_.x(), display_.root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(display_.x());
    }

    bool valid() const { return display_.valid(); }
    xcb_atom_t atom(const QByteArray& name) const { return display_.atom(name); }

    // The windows `pid` made, in the order they were taken to be shown.
    QList<Window> takenOf(qint64 pid) {
        read();
        QList<Window> found;
        for (xcb_window_t id : taken_) {
            if (windows_.value(id).pid == pid) found.append(windows_.value(id));
        }
        return found;
    }

    // Those of `pid` on screen now.
    QList<Window> shownOf(qint64 pid) {
        QList<Window> found = takenOf(pid);
        found.removeIf([](const Window& window) { return !window.shown; });
        return found;
    }

private:
    void read() {
        xcb_connection_t* x = display_.x();
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent != display_.root()) break;
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(x, created->window, XCB_CW_EVENT_MASK, &mask);
                windows_[created->window].id = created->window;
                look(created->window);
                break;
            }
            // The window manager takes a window to be shown into a frame of its own.
            case XCB_REPARENT_NOTIFY: {
                const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (windows_.contains(moved->window) && moved->parent != display_.root() &&
                    !taken_.contains(moved->window))
                    taken_.append(moved->window);
                look(moved->window);
                break;
            }
            // A window is on screen once its frame is too.
            case XCB_MAP_NOTIFY: {
                const xcb_window_t mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                if (windows_.contains(mapped)) look(mapped);
                else for (xcb_window_t id : taken_) look(id);
                break;
            }
            case XCB_UNMAP_NOTIFY:
                look(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_NOTIFY:
                look(reinterpret_cast<xcb_configure_notify_event_t*>(event)->window);
                break;
            case XCB_PROPERTY_NOTIFY:
                look(reinterpret_cast<xcb_property_notify_event_t*>(event)->window);
                break;
            case XCB_DESTROY_NOTIFY: {
                const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
                if (windows_.contains(gone)) windows_[gone].shown = false;
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    // What the server holds of the window now; nothing once it is gone.
    void look(xcb_window_t id) {
        if (!windows_.contains(id)) return;
        Window& window = windows_[id];
        xcb_connection_t* x = display_.x();
        const auto property = [&](xcb_atom_t name, xcb_atom_t type) {
            return xcb_get_property_reply(x, xcb_get_property(x, 0, id, name, type, 0, 32), nullptr);
        };
        if (xcb_get_property_reply_t* pid = property(display_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL)) {
            if (xcb_get_property_value_length(pid) == 4)
                window.pid = *static_cast<const uint32_t*>(xcb_get_property_value(pid));
            std::free(pid);
        }
        if (xcb_get_property_reply_t* types = property(display_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM)) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types));
            window.types = QList<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(types) / 4);
            std::free(types);
        }
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, id), nullptr);
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(x, xcb_get_geometry(x, id), nullptr);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, id, display_.root(), 0, 0), nullptr);
        if (attributes) window.shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (window.shown && size && origin) window.place = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
        std::free(attributes);
        std::free(size);
        std::free(origin);
    }

    DisplayConnection display_;
    QHash<xcb_window_t, Window> windows_;
    QList<xcb_window_t> taken_;
};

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
    ShownWindows windows;
    ASSERT_TRUE(windows.valid());
    const xcb_atom_t splashType = windows.atom("_NET_WM_WINDOW_TYPE_SPLASH");
    const xcb_atom_t normalType = windows.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    const qint64 pid = program.process.processId();

    // The first window shown: the splash.
    QList<ShownWindows::Window> taken;
    ASSERT_TRUE(waitUntil([&] { return !(taken = windows.takenOf(pid)).isEmpty() && !taken.first().place.isEmpty(); },
                          kStepMs));
    const ShownWindows::Window splash = taken.first();
    EXPECT_TRUE(splash.types.contains(splashType));

    // Then the main window alone, where the splash stood.
    QList<ShownWindows::Window> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = windows.shownOf(pid);
        return shown.size() == 1 && shown.first().id != splash.id;
    }, kStepMs)) << windows.takenOf(pid).size() << " windows taken, " << shown.size() << " shown";
    const ShownWindows::Window main = shown.first();
    EXPECT_EQ(main.place, splash.place);
    EXPECT_TRUE(main.types.contains(normalType));
    EXPECT_FALSE(main.types.contains(splashType));
    EXPECT_EQ(runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(main.id)}).trimmed(),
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
