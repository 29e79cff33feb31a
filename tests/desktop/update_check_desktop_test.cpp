// "检查更新" in the settings window under a window manager: without an
// updater the settings window goes and the main window, brought to the front
// and made the active window by openbox, shows that the check failed.
#include "desktop_fixture.h"

#include "core/storage/user_storage.h"
#include "shared/utils/toast_utils.h"

#include <QWidgetAction>

namespace velora::test {
namespace {

using MenuItemType = DesktopSettingsPage::MenuItemType;

// The window the window manager made active, as it published it on the root window.
QString activeWindow() {
    const QString line = runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    bool ok = false;
    const qulonglong id = line.section(QLatin1Char('#'), 1).trimmed().section(QLatin1Char(','), 0, 0).toULongLong(&ok, 16);
    return ok ? QString::number(id) : QString();
}

// The fixture's host has no updater, as a deployment without the feed's key.
class UpdateCheckDesktopTest : public DesktopE2ETest {};

TEST_F(UpdateCheckDesktopTest, WithoutAnUpdaterTheMainWindowComesToTheFrontWithTheAnswer) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    settle();

    // The tab column's "..." and its first entry open the settings window.
    auto* tabs = shell()->findChild<DesktopTabColumn*>();
    ASSERT_TRUE(tabs);
    clickAt(centreOf(tabs->moreButton()));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (menu = tabs->findChild<QMenu*>(QStringLiteral("desktopMoreMenu"))) && menu->isVisible();
    }, kStepMs));
    QTest::qWait(200);  // the menu placed where the pointer finds it
    clickAt(centreOf(static_cast<QWidgetAction*>(menu->actions().value(0))->defaultWidget()));
    QPointer<Engine> settings;
    DesktopSettingsPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settings = secondaryWindow(WindowType::settings);
        page = settings && settings->isVisible() ? settings->window()->findChild<DesktopSettingsPage*>() : nullptr;
        return page && page->isVisible() && mapped(settings->window()) && activeWindow() == xid(settings->window());
    }, kStepMs)) << "active " << activeWindow().toStdString();
    QTest::qWait(300);  // placed and still

    // "关于", then "检查更新".
    clickAt(centreOf(page->menuRow(MenuItemType::about)));
    QAbstractButton* check = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        check = settings->window()->findChild<QAbstractButton*>(QStringLiteral("checkUpdateButton"));
        return check && check->isVisible();
    }, kStepMs));
    clickAt(centreOf(check));

    // The settings window gone from the screen, the main window the active one
    // with the answer in it.
    QWidget* main = window();
    EXPECT_TRUE(waitUntil([&] {
        const bool settingsGone = !settings || !settings->isVisible() || !mapped(settings->window());
        return settingsGone && mapped(main) && activeWindow() == xid(main) &&
               ToastUtils::currentText(main) == QStringLiteral("检查更新失败，请稍后再试");
    }, kStepMs)) << "active " << activeWindow().toStdString() << ", main " << xid(main).toStdString()
                 << ", toast \"" << ToastUtils::currentText(main).toStdString() << "\"";
    screenshot(QStringLiteral("update-check-failed-under-openbox"));
}

}  // namespace
}  // namespace velora::test
