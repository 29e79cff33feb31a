/*
 * Checks the tray's icon, tool-tip and menu, and the launcher that opens the desktop's
 * notification settings. The tray is a single instance shared by the tests, so each test sets what
 * it then checks. The launcher is tried with a PATH that holds one directory, first empty and then
 * with a script in it, so the programs installed on the machine play no part.
 */
#include "platform/desktop/notification_settings_launcher.h"
#include "platform/desktop/notify_assets.h"
#include "platform/desktop/system_tray.h"
#include "shared/notifications/notification_util.h"
#include "test_util.h"
#include "tool_tip_probe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(SystemTrayTest, TakesIconsFromAssetsAndReportsMissingOnes) {
    initNotifyAssets();
    SystemTray& tray = SystemTray::instance();
    // The setters answer with an empty optional on success and with an error otherwise.
    EXPECT_FALSE(tray.setIcon(NotificationUtil::kFlashIcon).has_value());
    EXPECT_EQ(tray.iconAsset(), NotificationUtil::kFlashIcon);
    const auto missing = tray.setIcon(QStringLiteral("assets/images/none.png"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(tray.iconAsset(), NotificationUtil::kFlashIcon);  // the icon stays
    EXPECT_FALSE(tray.setToolTip(QStringLiteral("3条新消息 - A: B")).has_value());
    EXPECT_EQ(tray.toolTip(), QStringLiteral("3条新消息 - A: B"));
}

// The tray's tool-tip is the text itself: the client's plain tool-tip shows
// it on X11, and a StatusNotifierItem host takes it as a plain title.
TEST(SystemTrayTest, ToolTipsAreThePeersTextItself) {
    SystemTray& tray = SystemTray::instance();
    for (const QString& text : test::markupLikeTexts() + QStringList{QStringLiteral("张三: <b>x</b><img src=x>")}) {
        EXPECT_FALSE(tray.setToolTip(text).has_value());
        EXPECT_EQ(tray.toolTip(), text);
    }
}

TEST(SystemTrayTest, MenuItemsAnswerWithTheirKeys) {
    SystemTray& tray = SystemTray::instance();
    tray.setContextMenu({{QStringLiteral("show_window"), QStringLiteral("normal"), QStringLiteral("打开窗口")},
                         {QString(), QStringLiteral("separator"), QString(), true},
                         {QStringLiteral("exit_app"), QStringLiteral("normal"), QStringLiteral("退出")}});
    QSignalSpy clicks(&tray, &SystemTray::menuItemClicked);
    const QList<QAction*> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("退出"));
    actions[2]->trigger();
    // Triggered in reverse order, so the keys received must belong to the items and not to the
    // order of the clicks.
    actions[0]->trigger();
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0][0].toString(), QStringLiteral("exit_app"));
    EXPECT_EQ(clicks[1][0].toString(), QStringLiteral("show_window"));
}

// Puts only `dir` on the PATH for the life of the object.
class ScopedPath {
public:
    // PATH belongs to the whole process, so the old value is saved first and put back when the
    // scope ends.
    explicit ScopedPath(const QString& dir) : saved_(qgetenv("PATH")) { qputenv("PATH", dir.toLocal8Bit()); }
    ~ScopedPath() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

TEST(NotificationSettingsLauncherTest, StartsAKnownSettingsProgramOrAnswersFalse) {
    const QString dir = QDir::tempPath() + QStringLiteral("/bin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(QDir().mkpath(dir));
    {
        // The directory is still empty, so there is no program to find.
        const ScopedPath path(dir);
        EXPECT_FALSE(NotificationSettingsLauncher::open());
    }
    // A stand-in settings program that writes down how it was started.
    const QString record = dir + QStringLiteral("/started");
    QFile program(dir + QStringLiteral("/systemsettings"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script needs nothing else from the PATH: the shell is named by its full path and echo is
    // built into it.
    program.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(record).toUtf8());
    // Closing writes the text out, and Linux refuses to execute a file that is still open for
    // writing.
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        const ScopedPath path(dir);
        EXPECT_TRUE(NotificationSettingsLauncher::open());
    }
    // The script may still be running when open() returns. Waiting for a size above 0 matters, as
    // the shell creates the file empty before echo fills it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile(record).size() > 0; }));
    QFile started(record);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll().trimmed(), QByteArray("kcm_notifications"));
}

}  // namespace
}  // namespace velora
