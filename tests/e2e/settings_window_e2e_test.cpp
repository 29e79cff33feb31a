// The settings window end to end: opened from the shell's more menu, its
// chat background and font scale reach the main window, a password change
// closes it a second later, and the new password signs in after a sign-out
// from the same window, which logs no error.
#include "e2e_fixture.h"

#include "app/shell/desktop_tab_column.h"
#include "core/storage/user_storage.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/settings/presentation/account_pages/change_password_page.h"
#include "features/settings/presentation/pages/chat_background_pane.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "shared/preferences/chat_background_provider.h"
#include "shared/preferences/font_size_provider.h"
#include "features/settings/presentation/widgets/font_size_slider.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include "../support/log_capture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

namespace velora::test {
namespace {

using MenuItemType = DesktopSettingsPage::MenuItemType;

class SettingsWindowE2E : public ClientE2ETest {
protected:
    static constexpr const char* kNewPassword = "Changed2025pw";

    template <typename N>
    N* mainWindowHolder(const Provider<N>& provider) {
        return client->container()->read(provider);
    }
};

TEST_F(SettingsWindowE2E, e2eBackgroundAndScaleReachTheMainWindowAndANewPasswordSignsIn) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- Opened from the more menu, on "聊天背景".
    DesktopSettingsPage* page = openSettingsFromMoreMenu();
    ASSERT_TRUE(page);
    const QPointer<Engine> window = secondaryWindow(WindowType::settings);
    ASSERT_TRUE(window);
    EXPECT_NE(window, client->engine());
    EXPECT_EQ(page->selected(), MenuItemType::appearance);
    EXPECT_TRUE(page->menuRow(MenuItemType::appearance)->isChecked());
    auto* backgrounds = page->currentPane()->findChild<ChatBackgroundPane*>();
    ASSERT_TRUE(backgrounds);
    EXPECT_TRUE(backgrounds->isVisible());
    bool titled = false;
    for (QLabel* label : backgrounds->findChildren<QLabel*>())
        titled = titled || (label->text() == QStringLiteral("聊天背景") && label->isVisible());
    EXPECT_TRUE(titled);

    // ---- "山映平湖": the main window's holder follows.
    ChatBackgroundNotifier* mainBackground = mainWindowHolder(chatBackgroundProvider);
    ASSERT_NE(mainBackground->state().type, ChatBackgroundType::chatBg2);
    QWidget* lake = backgrounds->card(ChatBackgroundType::chatBg2);
    ASSERT_TRUE(lake);
    EXPECT_EQ(backgrounds->caption(ChatBackgroundType::chatBg2)->text(), QStringLiteral("山映平湖"));
    QTest::mouseClick(lake, Qt::LeftButton, Qt::NoModifier, lake->rect().center());
    ASSERT_TRUE(waitUntil([&] { return mainBackground->state().type == ChatBackgroundType::chatBg2; }, kStepMs))
        << chatBackgroundTypeValue(mainBackground->state().type).toStdString();
    snapshot(QStringLiteral("settings-1-background"), window->window());

    // ---- "外观与字体": the slider's right end is the largest scale, in the main window too.
    auto* fonts = selectPane<FontSizePage>(page, MenuItemType::fontSize);
    ASSERT_TRUE(fonts);
    FontSizeSlider* slider = fonts->slider();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->xAt(1.0), slider->height() / 2));
    FontSizeNotifier* mainScale = mainWindowHolder(fontSizeProvider);
    ASSERT_TRUE(waitUntil([&] { return mainScale->state() == 1.5999999999999999; }, kStepMs)) << mainScale->state();
    EXPECT_EQ(slider->value(), 1.5999999999999999);
    snapshot(QStringLiteral("settings-2-font-size"), window->window());

    // ---- "修改密码": "修改成功", and the window hides a second later.
    auto* password = selectPane<ChangePasswordPage>(page, MenuItemType::modifyPassword);
    ASSERT_TRUE(password);
    ASSERT_TRUE(waitUntil([&] { return password->notifier()->state().hasPassword; }, kStepMs));
    const QString newPassword = QString::fromLatin1(kNewPassword);
    typeInto(password->oldInput()->lineEdit(), QString::fromLatin1(kDemoPassword));
    typeInto(password->newInput()->lineEdit(), newPassword);
    typeInto(password->confirmInput()->lineEdit(), newPassword);
    EXPECT_TRUE(password->confirmCheck()->isVisible());
    snapshot(QStringLiteral("settings-3-password"), window->window());
    int mark = toasts->shown().size();
    clickOn(password->submitButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("修改成功"), mark));
    const ToastLog::Shown changed = toasts->shown().at(toasts->indexOf(QStringLiteral("修改成功"), mark));
    EXPECT_EQ(changed.window, window->window());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }, kStepMs));
    // Seen hidden no earlier than it was: the delay ran from just after the toast.
    EXPECT_GE(toasts->elapsedMs() - changed.atMs, ChangePasswordPage::kCloseDelayMs - 100);
    EXPECT_TRUE(waitUntil([] { return !DesktopWindowManager::instance().isOpen(WindowType::settings); }, kStepMs));
    EXPECT_TRUE(client->shows(QStringLiteral("/conversation")));
    EXPECT_FALSE(loginPassword(QStringLiteral("13800000001"), QString::fromLatin1(kDemoPassword)).ok());

    // ---- "退出登录" in the settings window, confirmed: the main window signs
    //      out, and nothing of the session that ended logs an error (the
    //      friend requests that the shell's badge still watched included).
    page = openSettingsFromMoreMenu();
    ASSERT_TRUE(page);
    LogCapture log;
    clickOn(page->signOutButton());
    ConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
    clickOn(confirm->confirmButton());
    ASSERT_TRUE(awaitPage(QStringLiteral("/welcome")));
    EXPECT_FALSE(auth()->state().isLoggedIn);
    ProviderContainer* state = client->container();
    ASSERT_TRUE(waitUntil([&] {
        return !state->exists(friendRequestsProvider) || !state->read(friendRequestsProvider)->state().isLoading;
    }, kStepMs));
    const QString written = log.finish();
    EXPECT_TRUE(written.contains(QStringLiteral("IM SDK 已注销"))) << "the log of the sign-out was not captured";
    for (const QString& line : written.split(u'\n')) EXPECT_FALSE(line.startsWith(QLatin1String("[E "))) << line.toStdString();

    // ---- The new password signs in.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount(newPassword));
}

}  // namespace
}  // namespace velora::test
