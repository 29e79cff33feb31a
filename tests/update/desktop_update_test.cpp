// The desktop-update channel from both ends: the app's check with and without
// the host's updater, the bridge's methods, and the other platform's hand-off.
#include "core/config/app_config.h"
#include "host/updater.h"
#include "host/updater_bridge.h"
#include "platform/windows/engine.h"
#include "platform/windows/method_channel.h"
#include "platform/windows/multi_window.h"
#include "shared/update/desktop_update_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/update/windows_update_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

// The toast of a failed check that the user asked for, compared word for word.
const QString kFailed = QStringLiteral("检查更新失败，请稍后再试");

// Counts the calls the bridge passes on instead of checking anything. A test flips `automatic` to
// play the user's setting.
struct FakeDriver : UpdateDriver {
    void checkForUpdates() override { ++userChecks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    int userChecks = 0;
    int backgroundChecks = 0;
    bool automatic = true;
};

// Each test gets a main window of its own. The windows and the configuration are shared by the
// whole process, so TearDown resets both for the next test.
class DesktopUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        main = MultiWindow::instance().createMainWindow();
        ASSERT_NE(main, nullptr);
        root = new QWidget;
        main->setRoot(root);
        main->show();
    }
    void TearDown() override {
        MultiWindow::instance().resetForTest();
        AppConfig::replace(AppConfig::builtIn());
    }
    // Read from the main window, so it works even after the view that started a check is gone;
    // empty when no toast shows.
    QString toast() const { return ToastUtils::currentText(main->window()); }

    Engine* main = nullptr;
    QWidget* root = nullptr;
};

TEST_F(DesktopUpdateTest, WithoutBothSettingsThereIsNoUpdaterAndOnlyAUserCheckComplains) {
    struct Case {
        const char* feedUrl;
        const char* key;
        bool configured;
    };
    // The last case is one space as the feed address and only the first line of a key. It still
    // counts as configured: creating the updater asks whether both settings are non-empty, not
    // whether they are usable.
    for (const Case& c : {Case{"", "", false}, Case{"http://127.0.0.1:1/feed.json", "", false},
                          Case{"", "-----BEGIN PUBLIC KEY-----", false},
                          Case{" ", "-----BEGIN PUBLIC KEY-----", true}}) {
        AppConfig config = AppConfig::builtIn();
        config.updateFeedUrl = QString::fromLatin1(c.feedUrl);
        config.updatePublicKey = QString::fromLatin1(c.key);
        EXPECT_EQ(Updater::create(config) != nullptr, c.configured) << c.feedUrl << " / " << c.key;
    }

    // Updater off: the channel has no handler in the main window's engine.
    test::run(DesktopUpdateUtil::checkAndPrompt(root, true));
    // The silent check goes first: a toast left by the user's check would still be there to be
    // read.
    EXPECT_EQ(toast(), QString());
    test::run(DesktopUpdateUtil::checkAndPrompt(root, false));
    EXPECT_EQ(toast(), kFailed);
}

TEST_F(DesktopUpdateTest, AFailedCheckWhoseViewIsGoneShowsNothing) {
    auto* page = new QWidget(root);
    // A QCoro task starts at the call and runs to its first wait. The page is deleted while the
    // task is pending, so the failure arrives with its view already gone and must neither touch it
    // nor show a toast.
    auto task = DesktopUpdateUtil::checkAndPrompt(page, false);
    delete page;
    test::run(std::move(task));
    EXPECT_EQ(toast(), QString());
}

TEST_F(DesktopUpdateTest, TheBridgeAnswersTheTwoMethodsAndNothingElse) {
    // Shared with the bridge, so the test can go on reading the counters and changing the setting.
    auto driver = std::make_shared<FakeDriver>();
    UpdaterBridge bridge(driver);
    bridge.registerChannel(main);
    // The same channel name and engine the app uses, so these calls take the app's own route to
    // the bridge.
    const MethodChannel channel(QLatin1String(DesktopUpdateUtil::kChannel), main);

    // The argument 5 is there to be ignored: the call succeeds with a null value and reaches the
    // driver once.
    MethodReply reply = test::run(channel.invokeMethod(QStringLiteral("checkForUpdates"), QJsonValue(5)));
    EXPECT_TRUE(reply.ok());
    EXPECT_TRUE(reply.value().isNull());
    EXPECT_EQ(driver->userChecks, 1);

    // With automatic checks off, a background check is still answered as a success but never
    // reaches the driver. Turned on again, the same call counts.
    driver->automatic = false;
    reply = test::run(channel.invokeMethod(QStringLiteral("checkForUpdatesInBackground")));
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(driver->backgroundChecks, 0);
    driver->automatic = true;
    reply = test::run(channel.invokeMethod(QStringLiteral("checkForUpdatesInBackground")));
    EXPECT_TRUE(reply.ok());
    EXPECT_TRUE(reply.value().isNull());
    EXPECT_EQ(driver->backgroundChecks, 1);

    // Method names have to match exactly: other letter case, a letter missing or added, and an
    // empty name are each answered as not implemented, which is a different reply from an error.
    for (const char* method : {"checkforupdates", "CheckForUpdates", "checkForUpdate", "checkForUpdatesInBackgrounds",
                               "installUpdate", ""}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(test::run(channel.invokeMethod(QString::fromLatin1(method))).isNotImplemented());
    }
    // Still the counts from before the loop, so none of the near misses slipped through to the
    // driver.
    EXPECT_EQ(driver->userChecks, 1);
    EXPECT_EQ(driver->backgroundChecks, 1);

    // The app's side: a user check through a working channel shows no failure.
    test::run(DesktopUpdateUtil::checkAndPrompt(root, false));
    // One call made directly on the channel and one through the app's own check.
    EXPECT_EQ(driver->userChecks, 2);
    EXPECT_EQ(toast(), QString());
}

TEST_F(DesktopUpdateTest, TheOtherPlatformsHandOffOnlyToastsAndInstallsNothing) {
    test::run(WindowsUpdateUtil::checkAndPrompt(root));
    EXPECT_EQ(toast(), QStringLiteral("Windows 更新仅支持桌面 Windows 端"));

    // Counts runs of the callback that prepares for an install. Both refusals below must come
    // before it.
    int prepared = 0;
    EXPECT_EQ(WindowsUpdateUtil::installDownloadedPackage(QString(), [&] { ++prepared; }),
              QStringLiteral("downloaded update package is empty"));
    const auto refused = WindowsUpdateUtil::installDownloadedPackage(QStringLiteral("/tmp/velora-1.3.0.exe"),
                                                                     [&] { ++prepared; });
    // Only the refusal is fixed here, not its wording; a returned text means the install did not
    // start.
    EXPECT_TRUE(refused.has_value());
    EXPECT_EQ(prepared, 0);  // nobody is signed out for an install that cannot happen
}

}  // namespace
