// "检查更新" in the settings window's about pane, end to end: without an
// updater (no key for the feed) the main window tells the user that the
// check failed once the settings window has gone; with an updater against
// the loopback server's signed feed the same click shows a newer version's
// dialog, or the up-to-date answer.
#include "e2e_fixture.h"

#include "host/update_driver.h"
#include "host/updater.h"
#include "shared/update/app_update_util.h"
#include "shared/update/app_update_util_dialog.h"
#include "shared/utils/toast_utils.h"

#include <QAbstractButton>
#include <QLabel>
#include <QUrl>

namespace velora::test {
namespace {

using MenuItemType = DesktopSettingsPage::MenuItemType;

class UpdateCheckE2E : public ClientE2ETest {
protected:
    void TearDown() override {
        AppUpdateUtil::setUrlOpener({});
        ClientE2ETest::TearDown();
    }

    // Signs in, opens the settings window's about pane and clicks "检查更新";
    // with `mainMinimized`, the main window is minimized first.
    void checkFromTheSettingsWindow(bool mainMinimized = false) {
        ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
        DesktopSettingsPage* settings = openSettingsFromMoreMenu();
        ASSERT_TRUE(settings);
        settingsWindow_ = secondaryWindow(WindowType::settings);
        if (mainMinimized) {
            // As the window manager's minimize button does.
            client->engine()->window()->showMinimized();
            ASSERT_TRUE(waitUntil([&] { return client->engine()->window()->isMinimized(); }, kStepMs));
            ASSERT_TRUE(settingsWindow_ && settingsWindow_->isVisible());
        }
        clickOn(settings->menuRow(MenuItemType::about));
        QAbstractButton* check = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            check = settings->findChild<QAbstractButton*>(QStringLiteral("checkUpdateButton"));
            return check && check->isVisible();
        }, kStepMs));
        EXPECT_EQ(check->text(), QStringLiteral("检查更新"));
        mark_ = toasts->shown().size();
        clickOn(check);
    }

    // The main window on screen, the settings window gone from it.
    bool settingsGoneAndMainShown() const {
        return (!settingsWindow_ || !settingsWindow_->isVisible()) && client->windowShown();
    }

    // The toast the main window shows now, when the user can see it.
    QString toastSeenInTheMainWindow() const {
        QWidget* window = client->engine()->window();
        QWidget* toast = ToastUtils::currentToast(window);
        return toast && toast->isVisible() && window->isVisible() && !window->isMinimized()
                   ? ToastUtils::currentText(window)
                   : QString();
    }

    void setFeed(const QString& version) {
        const QByteArray feed = "{\"version\":\"" + version.toUtf8() +
                                "\",\"build\":990,\"url\":\"https://example.com/download\",\"notes\":\"更快更稳定\","
                                "\"published\":\"2024-05-01T08:00:00Z\"}";
        HttpTestClient http;
        ASSERT_TRUE(http.send("POST", server.apiUrl(QStringLiteral("/control/feed")), feed,
                              {{"Content-Type", "application/json"}})
                        .json()
                        .value(QStringLiteral("success"))
                        .toBool());
    }

    QPointer<Engine> settingsWindow_;
    int mark_ = 0;
};

// A deployment without the feed's key: the host has no updater.
class NoUpdaterE2E : public UpdateCheckE2E {
protected:
    std::shared_ptr<UpdateDriver> updaterForClient() override {
        AppConfig config = AppConfig::instance();
        config.updatePublicKey.clear();
        AppConfig::replace(config);
        return Updater::create(AppConfig::instance());
    }
};

// A deployment with the loopback server's feed and its key.
class LoopbackUpdaterE2E : public UpdateCheckE2E {
protected:
    std::shared_ptr<UpdateDriver> updaterForClient() override {
        auto updater = Updater::create(AppConfig::instance());
        EXPECT_TRUE(updater) << "the feed and its key are configured";
        return updater;
    }
};

TEST_F(NoUpdaterE2E, e2eWithoutAnUpdaterTheMainWindowSaysTheCheckFailed) {
    ASSERT_NO_FATAL_FAILURE(checkFromTheSettingsWindow());
    ASSERT_TRUE(waitUntil([&] { return settingsGoneAndMainShown(); }, kStepMs)) << "the settings window closes";
    ASSERT_TRUE(awaitToast(QStringLiteral("检查更新失败，请稍后再试"), mark_));
    EXPECT_EQ(toasts->shown().at(toasts->indexOf(QStringLiteral("检查更新失败，请稍后再试"), mark_)).window,
              client->engine()->window());
    // Seen: shown in the main window while the settings window is gone.
    ASSERT_TRUE(waitUntil([&] {
        return settingsGoneAndMainShown() && toastSeenInTheMainWindow() == QStringLiteral("检查更新失败，请稍后再试");
    }, kStepMs));
    snapshot(QStringLiteral("update-check-failed"));
}

// The main window minimized while the settings window is open: the answer
// brings it back, so that the user sees it.
TEST_F(NoUpdaterE2E, e2eWithTheMainWindowMinimizedTheAnswerBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(checkFromTheSettingsWindow(true));
    ASSERT_TRUE(awaitToast(QStringLiteral("检查更新失败，请稍后再试"), mark_));
    EXPECT_TRUE(waitUntil([&] {
        return settingsGoneAndMainShown() && toastSeenInTheMainWindow() == QStringLiteral("检查更新失败，请稍后再试");
    }, kStepMs)) << "the main window " << (client->engine()->window()->isMinimized() ? "stays minimized" : "shows");
}

TEST_F(LoopbackUpdaterE2E, e2eANewerVersionInTheSignedFeedShowsTheUpdateDialog) {
    ASSERT_NO_FATAL_FAILURE(setFeed(QStringLiteral("99.0.0")));
    ASSERT_NO_FATAL_FAILURE(checkFromTheSettingsWindow());
    UpdateDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = UpdateDialog::openDialog(client->engine()->window());
        return dialog && dialog->isVisible() && settingsGoneAndMainShown();
    }, kStepMs));
    EXPECT_TRUE(dialog->logLabel()->text().contains(QStringLiteral("更快更稳定")));
    snapshot(QStringLiteral("update-check-newer"));
    ASSERT_TRUE(dialog->laterButton());
    clickOn(dialog->laterButton());
    EXPECT_TRUE(waitUntil([&] { return !UpdateDialog::openDialog(client->engine()->window()); }, kStepMs));
}

TEST_F(LoopbackUpdaterE2E, e2eTheInstalledVersionInTheSignedFeedIsTheUpToDateAnswer) {
    ASSERT_NO_FATAL_FAILURE(setFeed(AppConfig::instance().appVersion));
    ASSERT_NO_FATAL_FAILURE(checkFromTheSettingsWindow());
    ASSERT_TRUE(awaitToast(QStringLiteral("当前已是最新版本"), mark_));
    ASSERT_TRUE(waitUntil([&] {
        return settingsGoneAndMainShown() && toastSeenInTheMainWindow() == QStringLiteral("当前已是最新版本");
    }, kStepMs));
    EXPECT_FALSE(UpdateDialog::openDialog(client->engine()->window()));
    snapshot(QStringLiteral("update-check-up-to-date"));
}

}  // namespace
}  // namespace velora::test
