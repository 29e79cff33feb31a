// The main window's own title-bar controls under openbox: xdotool moves the
// pointer and clicks as a person does, and the window manager's view of the
// window (its _NET_WM_STATE, its map state) tells what happened. The close
// hides the signed-in window while a tray can bring it back, and ends the
// program where openbox runs without one (this test program, started again as
// the client's own process, shows that).
#include "desktop_fixture.h"

#include "shared/widgets/custom_title_bar.h"
#include "shared/widgets/window_controls.h"

#include "core/storage/user_storage.h"
#include "platform/desktop/system_tray.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace velora::test {
namespace {

// The window's state as the window manager published it.
QString wmState(QWidget* window) {
    return runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), xid(window), QStringLiteral("_NET_WM_STATE")});
}
bool wmMaximized(QWidget* window) {
    const QString state = wmState(window);
    return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}
bool wmHidden(QWidget* window) { return wmState(window).contains(QLatin1String("_NET_WM_STATE_HIDDEN")); }

class WindowManagerE2ETest : public DesktopE2ETest {
protected:
    // The window's minimise button, a click, and back as a task bar brings
    // a window back (_NET_ACTIVE_WINDOW).
    void minimiseAndBringBack(WindowControls* controls, const QString& shot = {}) {
        settle();
        clickAt(centreOf(controls->minimize()));
        ASSERT_TRUE(waitUntil([&] { return window()->isMinimized() && wmHidden(window()) && !mapped(window()); },
                              kStepMs))
            << wmState(window()).toStdString();
        if (!shot.isEmpty()) screenshot(shot);
        xdotool({QStringLiteral("windowactivate"), xid(window())});
        ASSERT_TRUE(waitUntil([&] { return !window()->isMinimized() && !wmHidden(window()) && mapped(window()); },
                              kStepMs))
            << wmState(window()).toStdString();
    }

    // The signed-in window's title bar.
    CustomTitleBar* titleBar() {
        CustomTitleBar* bar = nullptr;
        for (CustomTitleBar* b : window()->findChildren<CustomTitleBar*>())
            if (b->isVisible()) bar = b;
        return bar;
    }

    static QFileDialog* shownFileDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }

    // The close button: the window goes off screen, the client runs on.
    void closeByButton(WindowControls* controls) {
        settle();
        clickAt(centreOf(controls->close()));
        ASSERT_TRUE(waitUntil([&] { return !window()->isVisible() && !mapped(window()); }, kStepMs));
        EXPECT_TRUE(client->engine());
        EXPECT_TRUE(client->app());
    }
};

// (Its close ends the program: ProgramStartTest.)
TEST_F(WindowManagerE2ETest, SignInWindowMinimisesFromItsOwnButton) {
    QWidget* page = awaitPage(QStringLiteral("/welcome"));
    ASSERT_TRUE(page);
    auto* controls = page->findChild<WindowControls*>();
    ASSERT_TRUE(controls && controls->isVisible());
    EXPECT_TRUE(controls->minimize() && controls->close());
    EXPECT_FALSE(controls->maximize());  // the sign-in window keeps its shape
    const QRect onScreen = controls->close()->rect().translated(controls->close()->mapTo(window(), QPoint()));
    EXPECT_EQ(onScreen.right(), window()->width() - 1);
    EXPECT_EQ(onScreen.top(), 0);

    ASSERT_NO_FATAL_FAILURE(minimiseAndBringBack(controls));
    EXPECT_TRUE(client->shows(QStringLiteral("/welcome")));
}

TEST_F(WindowManagerE2ETest, MainWindowMaximisesMovesResizesMinimisesAndCloses) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    CustomTitleBar* bar = titleBar();
    ASSERT_TRUE(bar);
    WindowControls* controls = bar->windowControls();
    ASSERT_TRUE(controls->minimize() && controls->maximize() && controls->close());
    // At the right end of the title bar, the close button last.
    EXPECT_EQ(controls->close()->mapTo(window(), QPoint(controls->close()->width(), 0)).x(), window()->width());
    settle();
    screenshot(QStringLiteral("main-window-controls"));

    // The maximise button, then the same button as "还原".
    const QRect available = window()->screen()->availableGeometry();
    clickAt(centreOf(controls->maximize()));
    ASSERT_TRUE(waitUntil([&] { return window()->isMaximized() && wmMaximized(window()); }, kStepMs))
        << wmState(window()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return window()->frameGeometry() == available; }, kStepMs))
        << "window at " << window()->frameGeometry().x() << "," << window()->frameGeometry().y() << " "
        << window()->frameGeometry().width() << "x" << window()->frameGeometry().height();
    EXPECT_EQ(controls->maximize()->toolTip(), QStringLiteral("还原"));
    screenshot(QStringLiteral("main-window-maximised"));
    settle();
    clickAt(centreOf(controls->maximize()));
    ASSERT_TRUE(waitUntil([&] { return !window()->isMaximized() && !wmMaximized(window()); }, kStepMs));
    EXPECT_EQ(controls->maximize()->toolTip(), QStringLiteral("最大化"));

    // A double-click on the title maximises and restores too.
    settle();
    clickAt(centreOf(bar->titleLabel()), 2);
    ASSERT_TRUE(waitUntil([&] { return window()->isMaximized() && wmMaximized(window()); }, kStepMs));
    settle();
    clickAt(centreOf(bar->titleLabel()), 2);
    ASSERT_TRUE(waitUntil([&] { return !window()->isMaximized() && !wmMaximized(window()); }, kStepMs));

    // A drag on the title moves the window; a drag on its corner resizes it.
    settle();
    const QPoint before = window()->pos();
    dragFrom(centreOf(bar->titleLabel()), QPoint(-120, 60));
    // The window manager takes the move over after the first steps of the pointer.
    EXPECT_TRUE(waitUntil([&] {
        const QPoint moved = window()->pos() - before;
        return moved.x() <= -80 && moved.x() >= -124 && moved.y() >= 40 && moved.y() <= 64;
    }, kStepMs)) << "from " << before.x() << "," << before.y() << " to " << window()->pos().x() << ","
                 << window()->pos().y();
    settle();
    const QSize size = window()->size();
    dragFrom(window()->mapToGlobal(QPoint(window()->width() - 3, window()->height() - 3)), QPoint(90, 70));
    EXPECT_TRUE(waitUntil([&] { return window()->width() >= size.width() + 60 && window()->height() >= size.height() + 45; },
                          kStepMs))
        << "size " << window()->width() << "x" << window()->height();

    settle();
    ASSERT_NO_FATAL_FAILURE(minimiseAndBringBack(controls, QStringLiteral("main-window-minimised")));
    screenshot(QStringLiteral("main-window-restored"));
    EXPECT_TRUE(client->shows(QStringLiteral("/conversation")));

    // With a tray on the desktop, close hides the window; the client stays
    // signed in behind it.
    TrayOnDisplay tray;
    ASSERT_TRUE(tray.held());
    ASSERT_TRUE(waitUntil([] { return SystemTray::isTrayAvailable(); }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(closeByButton(controls));
    EXPECT_TRUE(auth()->state().isLoggedIn);
}

// The show/hide key (Control+Alt+Shift+W by default) on a minimised window
// brings it back; on a shown one it hides it, and the next press shows it.
TEST_F(WindowManagerE2ETest, TheShowHideKeyShowsAMinimisedWindow) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_TRUE(titleBar());
    WindowControls* controls = titleBar()->windowControls();
    ASSERT_TRUE(controls->minimize());
    settle();
    clickAt(centreOf(controls->minimize()));
    ASSERT_TRUE(waitUntil([&] { return window()->isMinimized() && !mapped(window()); }, kStepMs));
    const auto press = [] { xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+w")}); };
    const auto shown = [&] { return window()->isVisible() && !window()->isMinimized() && mapped(window()); };
    press();
    EXPECT_TRUE(waitUntil(shown, kStepMs)) << wmState(window()).toStdString()
                                           << (window()->isVisible() ? " visible" : " hidden");
    settle();
    press();
    EXPECT_TRUE(waitUntil([&] { return !window()->isVisible() && !mapped(window()); }, kStepMs));
    press();
    EXPECT_TRUE(waitUntil(shown, kStepMs)) << wmState(window()).toStdString();
}

TEST_F(WindowManagerE2ETest, QtOwnMenusAndDialogsSpeakChinese) {
    // The desktop's pictures folder, as the user's folder settings name it.
    const QString pictures = QDir(qEnvironmentVariable("XDG_DATA_HOME")).absoluteFilePath(QStringLiteral("../图片"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(QDir::cleanPath(pictures)).toUtf8());
    dirs.close();

    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(QStringLiteral("c2c_") + imUserOf(QStringLiteral("13800000002")));
    ASSERT_TRUE(page);

    // A click in the search field, where the caret shows once the window
    // manager has made the window active; then a right click in it: Qt's
    // own edit menu, in Chinese, on screen.
    QLineEdit* field = nullptr;
    for (QLineEdit* e : listPage()->findChildren<QLineEdit*>())
        if (e->isVisible()) field = e;
    ASSERT_TRUE(field);
    settle();
    clickAt(centreOf(field));
    ASSERT_TRUE(waitUntil([&] { return window()->isActiveWindow() && field->hasFocus(); }, kStepMs))
        << "no caret in the search field; the focus is with " << focusHolder();
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible() && mapped(menu);
    }, kStepMs)) << "no edit menu on screen";
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text().section(QLatin1Char('\t'), 0, 0);  // without the key
    for (const QString& wanted : {QStringLiteral("撤销(&U)"), QStringLiteral("重做(&R)"), QStringLiteral("剪切(&T)"),
                                  QStringLiteral("复制(&C)"), QStringLiteral("粘贴(&P)"), QStringLiteral("全选")})
        EXPECT_TRUE(entries.contains(wanted)) << entries.join(QLatin1Char('|')).toStdString();
    screenshot(QStringLiteral("text-field-menu"));
    // One Escape closes the menu and only it: the search field keeps the caret.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget(); }, kStepMs)) << "the edit menu stayed open";
    EXPECT_TRUE(field->hasFocus()) << "the focus went to " << focusHolder();

    // The chat's picture button: the file dialog in Chinese, in the pictures folder.
    auto* picture = page->inputBar()->findChild<QToolButton*>(QStringLiteral("inputBarPicture"));
    ASSERT_TRUE(picture);
    settle();
    clickAt(centreOf(picture));
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }, kStepMs));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择图片"));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(pictures).canonicalPath());
    QStringList buttons;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible()) buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("打开(&O)"))) << buttons.join(QLatin1Char('|')).toStdString();
    screenshot(QStringLiteral("file-dialog"));
    // Escape reaches the window the window manager made active: wait until that is the dialog.
    ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isActiveWindow(); }, kStepMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, kStepMs));
}

// The picture and file buttons of a chat open Qt's file dialog; one Escape
// closes the dialog alone: the chat stays, and the keys typed next land in
// its input bar, where the focus was.
TEST_F(WindowManagerE2ETest, OneEscapeClosesQtsOwnDialogAloneAndTheKeysGoBackToTheBar) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    QPointer<DesktopChatPage> page = openFromList(QStringLiteral("c2c_") + imUserOf(QStringLiteral("13800000002")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return editorHasFocus(page); }, kStepMs)) << focusHolder();
    struct Case {
        const char* button;
        const char* title;
        const char* keys;
    };
    QString typed;
    for (const Case& c : {Case{"inputBarPicture", "选择图片", "pic"}, Case{"inputBarFile", "选择文件", " doc"}}) {
        SCOPED_TRACE(c.button);
        auto* open = page->inputBar()->findChild<QToolButton*>(QLatin1String(c.button));
        ASSERT_TRUE(open);
        settle();
        clickAt(centreOf(open));
        QPointer<QFileDialog> dialog;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }, kStepMs));
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
        // Escape reaches the window the window manager made active: wait until that is the dialog.
        ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isActiveWindow(); }, kStepMs));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, kStepMs));
        ASSERT_TRUE(waitUntil([&] { return window()->isActiveWindow(); }, kStepMs));
        ASSERT_TRUE(page && page->isVisible()) << "the chat closed; at " << client->location().toStdString();
        EXPECT_EQ(client->router()->currentPath(), QStringLiteral("/chat"));
        typed += QLatin1String(c.keys);
        typeText(QLatin1String(c.keys));
        EXPECT_TRUE(waitUntil([&] { return page->inputBar()->getText() == typed; }, kStepMs))
            << "the bar holds \"" << page->inputBar()->getText().toStdString() << "\"; the focus is on "
            << focusHolder();
    }
}

// What the test hands the client process it starts, and what that says at its end.
constexpr const char* kCloseChild = "VELORA_DESKTOP_CLOSE_CHILD";
constexpr const char* kEnded = "CLOSE-TEST: the application ended";

// This test program as the client's own process, on a display of its own
// where openbox runs without a tray.
class WindowCloseChild : public WindowManagerE2ETest {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kCloseChild))
            GTEST_SKIP() << "runs as the client process of WindowCloseWithoutTray only";
        WindowManagerE2ETest::SetUp();
    }
};

TEST_F(WindowCloseChild, TheSignedInWindowsCloseEndsTheApplication) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_FALSE(SystemTray::isTrayAvailable());
    ASSERT_TRUE(titleBar());
    settle();
    const QPoint close = centreOf(titleBar()->windowControls()->close());
    // The click comes while the application's own loop runs, as it runs in
    // the program, whose end is that loop's end.
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"),
                                        {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                         QString::number(close.x()), QString::number(close.y()),
                                         QStringLiteral("click"), QStringLiteral("1")}));
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(2 * kStepMs);
    const int code = QCoreApplication::exec();
    bound.stop();
    ASSERT_EQ(code, 0) << "the application ran on after the close";
    EXPECT_FALSE(mapped(window()));
    std::printf("%s\n", kEnded);
    std::fflush(stdout);
}

// With no tray on the desktop, the signed-in main window's close ends the
// program, as the tray's "退出" would.
TEST(WindowCloseWithoutTray, TheSignedInWindowsCloseEndsTheProgram) {
    if (qEnvironmentVariableIsSet(kCloseChild)) GTEST_SKIP();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCloseChild), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowCloseChild.*")});
    ASSERT_TRUE(child.waitForStarted(kStepMs)) << child.errorString().toStdString();
    const bool ended = child.waitForFinished(6 * kStepMs);
    const QByteArray said = child.readAll();
    ASSERT_TRUE(ended) << said.right(4000).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.right(4000).toStdString();
    EXPECT_TRUE(said.contains(kEnded)) << said.right(4000).toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.right(4000).toStdString();
}

}  // namespace
}  // namespace velora::test
