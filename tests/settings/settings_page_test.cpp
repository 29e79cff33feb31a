// The settings page: its menu and panes, the sound switch, the update check
// and sign-out, in the settings window and on "/settings" in the main window.
#include "settings_fixture.h"
#include "notify_fakes.h"

#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "features/settings/presentation/feedback/feedback_page.h"
#include "features/settings/presentation/pages/chat_background_pane.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "platform/router/app_router.h"
#include "platform/router/router.h"
#include "platform/router/settings_routes.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

namespace velora::test {
namespace {

using Kind = DesktopSettingsPage::MenuItemType;

// These tests open the whole settings page, move through its menu and check what each action
// leaves in storage, in toasts, in the recorded messages and in the windows' visibility. The same
// page is placed either in the settings window or in the main window. In the first, an update
// check and a sign-out notify the main window and then hide the settings window; in the second,
// nothing is hidden. Actions finish through the event loop, so each test waits for an effect it
// can see before it checks that something else did not happen.
class SettingsPageTest : public SettingsWindowFixture {
protected:
    // Without a storage argument the page gets the fixture's private one. A test passes its own to
    // make writes fail.
    DesktopSettingsPage* openPage(ContainerRoot* into, UserStorage* with = nullptr) {
        auto* page = new DesktopSettingsPage(into->container, with ? with : &storage);
        into->place(page);
        into->show();
        settle();
        return page;
    }
    // Labels without text are left out, so the result can be compared with the visible wording
    // alone.
    QStringList labelTexts(QWidget* pane) const {
        QStringList texts;
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts.append(label->text());
        return texts;
    }
    // Waits first because the dialog may not be open yet when the click that asks for it returns.
    void confirm(QWidget* page) {
        ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(page) != nullptr; }));
        DialogUtil::openDialog(page)->confirmButton()->click();
    }
};

TEST_F(SettingsPageTest, OpensOnTheChatBackgroundWithTheMenuInOrder) {
    DesktopSettingsPage* page = openPage(root);
    EXPECT_EQ(page->selected(), Kind::appearance);
    EXPECT_TRUE(page->currentPane()->findChild<ChatBackgroundPane*>());
    EXPECT_TRUE(page->menuRow(Kind::appearance)->isChecked());
    QStringList titles;
    // The titles are read from the rows in the order of menuItems, so this checks both the wording
    // and the order.
    for (const auto& item : DesktopSettingsPage::menuItems()) titles.append(page->menuRow(item.type)->text());
    EXPECT_EQ(titles, (QStringList{"修改密码", "修改企业号", "缓存管理", "消息通知", "外观与字体", "聊天背景",
                                   "快捷键设置", "青少年模式", "账号注销", "意见反馈", "关于Velora"}));
    EXPECT_EQ(page->menuRow(Kind::about)->height(), 40);

    QTest::mouseClick(page->menuRow(Kind::fontSize), Qt::LeftButton);
    EXPECT_TRUE(page->currentPane()->findChild<FontSizePage*>());
    page->select(Kind::chatRecordManage);
    // The cache and feedback pages are themselves the current pane, while the background and font
    // pages sit inside another widget and have to be searched for.
    EXPECT_TRUE(qobject_cast<ChatRecordManagePage*>(page->currentPane()));
    page->select(Kind::feedback);
    EXPECT_TRUE(qobject_cast<FeedbackPage*>(page->currentPane()));
    // Both entries share one placeholder, and its text must be the single label on the pane.
    for (Kind kind : {Kind::youthMode, Kind::accountCancellation}) {
        page->select(kind);
        settle();
        EXPECT_EQ(labelTexts(page->currentPane()), QStringList{QStringLiteral("功能开发中")});
    }
}

TEST_F(SettingsPageTest, SoundSwitchStartsOnStoresAndTellsTheMainWindow) {
    DesktopSettingsPage* page = openPage(root);
    EXPECT_TRUE(page->soundEnabled());  // nothing stored
    page->select(Kind::notificationSound);
    ASSERT_TRUE(page->soundSwitch());
    EXPECT_TRUE(page->soundSwitch()->isChecked());

    page->soundSwitch()->click();
    EXPECT_FALSE(page->soundSwitch()->isChecked());
    // The switch changes at once, but the message arrives later through the event loop.
    ASSERT_TRUE(waitUntil([&] { return !mainLog_->calls.isEmpty(); }));
    EXPECT_EQ(mainLog_->methods(), QStringList{QStringLiteral("setDesktopNotificationSoundEnabled")});
    // The argument is the bare boolean and not an object.
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(false));
    EXPECT_FALSE(storage.isDesktopNotificationSoundEnabled());
}

TEST_F(SettingsPageTest, AFailedStoreRestoresTheSwitchSaysSoAndSendsNothing) {
    // The store's folder is a plain file: reads find nothing, writes fail.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is a file, so the preferences cannot be created there.
    PreferenceStore brokenStore(dir.filePath(QStringLiteral("blocked/prefs.json")));
    UserStorage broken(brokenStore, dir.path());
    DesktopSettingsPage* page = openPage(root, &broken);
    page->select(Kind::notificationSound);
    page->soundSwitch()->click();
    settle();
    // The click had turned the switch off. After the failed write both the switch and the page's
    // own value are on again.
    EXPECT_TRUE(page->soundSwitch()->isChecked());
    EXPECT_TRUE(page->soundEnabled());
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("保存失败"));
    // The main window must not hear of a setting that was not stored.
    EXPECT_TRUE(mainLog_->calls.isEmpty());
}

// 消息通知 → 系统通知权限, clicked: the desktop's notification settings open;
// where nothing can open them, the row says how to turn notifications on, in
// the words of the first-run offer.
TEST_F(SettingsPageTest, TheNotificationPermissionRowOpensTheSettingsOrSaysHowTo) {
    FakePorts fakes;
    NotificationUtil::setPorts(fakes.ports());
    // The ports are static, and the guard puts them back even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([] { NotificationUtil::resetForTest(); });
    DesktopSettingsPage* page = openPage(root);
    QTest::mouseClick(page->menuRow(Kind::notificationSound), Qt::LeftButton);
    settle();
    QWidget* row = page->currentPane()->findChild<QWidget*>(QStringLiteral("notificationPermissionRow"));
    ASSERT_TRUE(row && row->isVisible());
    // The success case runs first. In the other order, the failure toast could still be showing
    // when the test expects none.
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        fakes.settingsOpen = opens;
        // Reset in each round, so a count of 1 means one call for that click.
        fakes.settingsOpened = 0;
        // The click goes to the native window at the row's centre, so Qt itself decides which
        // widget is hit. Clicking the row directly would not notice another widget lying over it.
        QTest::mouseClick(row->window()->windowHandle(), Qt::LeftButton, {},
                          row->mapTo(row->window(), row->rect().center()));
        settle();
        EXPECT_EQ(fakes.settingsOpened, 1);
        EXPECT_EQ(ToastUtils::currentText(page),
                  opens ? QString() : QStringLiteral("无法打开系统设置，请到「系统设置 → 通知」手动开启"));
    }
}

TEST_F(SettingsPageTest, TwoQuickUpdateChecksAskOnceThenCloseAndHide) {
    DesktopSettingsPage* page = openPage(root);
    page->select(Kind::about);
    EXPECT_TRUE(labelTexts(page->currentPane()).contains(QStringLiteral("当前版本 v") + page->versionText()));
    page->updateButton()->click();
    EXPECT_TRUE(page->isCheckingUpdate());
    EXPECT_EQ(page->updateButton()->text(), QStringLiteral("检查中"));
    EXPECT_FALSE(page->updateButton()->isEnabled());
    // The button is disabled by now, so the second check is called directly. It must be ignored
    // while the first one is running.
    page->checkUpdate();
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    settle();
    // One checkUpdate despite two requests, and the closing notice comes after it.
    EXPECT_EQ(mainLog_->methods(), (QStringList{"checkUpdate", "windowClosed"}));
    // The notice names the window that closed.
    EXPECT_EQ(mainLog_->calls.last().arguments, QJsonValue(QStringLiteral("settings")));
    EXPECT_FALSE(page->isCheckingUpdate());
}

TEST_F(SettingsPageTest, SignOutSendsLogoutThenWindowClosedAndHides) {
    DesktopSettingsPage* page = openPage(root);
    page->signOutButton()->click();
    confirm(page);
    // Hiding and the arrival of both messages are waited for together, as neither proves the
    // other.
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible() && mainLog_->calls.size() == 2; }));
    EXPECT_EQ(mainLog_->methods(), (QStringList{"logout", "windowClosed"}));
}

TEST_F(SettingsPageTest, WithoutAMainWindowToReachSignOutOnlyHides) {
    DesktopSettingsPage* page = openPage(root);
    // No window has this id, so the messages cannot be delivered. Signing out must still hide the
    // settings window and not get stuck on the failed send.
    DesktopWindowManager::instance().setMainWindowId(QStringLiteral("gone"));
    page->signOutButton()->click();
    confirm(page);
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    settle();
    EXPECT_TRUE(mainLog_->calls.isEmpty());
}

TEST_F(SettingsPageTest, OnTheMainWindowsSettingsRouteNothingIsHidden) {
    DesktopSettingsPage* page = openPage(mainRoot());
    page->select(Kind::about);
    // Waits for the whole check to finish, so the busy flag below is read after its end.
    run(page->checkUpdate());
    settle();
    EXPECT_TRUE(main_->isVisible());
    EXPECT_FALSE(page->isCheckingUpdate());
    // In the main window the page is a route and not a window of its own, so there is no closing
    // to announce.
    EXPECT_FALSE(mainLog_->methods().contains(QStringLiteral("windowClosed")));

    page->signOutButton()->click();
    confirm(page);
    ASSERT_TRUE(waitUntil([&] { return mainLog_->methods().contains(QStringLiteral("logout")); }));
    settle();
    // The log was not cleared after the update check, so this also shows that the check sent no
    // message here.
    EXPECT_EQ(mainLog_->methods(), QStringList{QStringLiteral("logout")});
    EXPECT_TRUE(main_->isVisible());
}

// "/delete_messages" in the settings window's router and in the main window's
// shell, "/feedback" at the main router's top level.
}  // namespace
}  // namespace velora::test
