/*
 * Checks that a refused notification permission is offered once per installation, and what the
 * buttons of the dialog lead to. The fixture runs NotificationUtil over fake ports, except that
 * the preferences come from a real file, so the stored answer can outlast a run. Calling
 * startRun() again stands for a restart of the program: service, storage and fakes are new, the
 * file is the same. The tests start the prompt, click in the real dialog and wait for the prompt's
 * future.
 */
#include "notify_fakes.h"

#include "core/storage/preference_store.h"
#include "core/storage/user_storage.h"
#include "platform/clock/clock.h"
#include "shared/notifications/notification_permission_dialog.h"
#include "shared/notifications/notification_util.h"
#include "shared/utils/toast_utils.h"
#include "test_util.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace velora {
namespace {

using test::FakePorts;

// One run of the program: the service over a storage opened from the
// installation's preference file.
struct Installation {
    explicit Installation(const QString& file) : store(file), storage(store, QDir::tempPath()) {}
    // Declared before storage, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    PreferenceStore store;
    UserStorage storage;
};

class NotificationPermissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh name for each test, so that no stored answer carries over from another one.
        file = QDir::tempPath() + QStringLiteral("/prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
               QStringLiteral(".json");
        window.resize(420, 640);
        window.show();
        startRun();
    }
    void TearDown() override { NotificationUtil::resetForTest(); }

    void startRun() {
        // Comes first because the service still holds ports made from the storage and fakes that
        // the next lines replace.
        NotificationUtil::resetForTest();
        app = std::make_unique<Installation>(file);
        fakes = std::make_unique<FakePorts>();
        fakes->notifications->grantPermission = false;
        NotificationPorts ports = fakes->ports();
        // Replaces the fake preferences port; with it, the answer would vanish together with the
        // fakes at the next startRun().
        ports.preferences = NotificationPorts::storagePreferences(app->storage);
        NotificationUtil::setPorts(ports);
        ASSERT_TRUE(test::run(NotificationUtil::initialize()));
    }

    // Looks a dialog up and does not create one: null means that none is open over the window.
    NotificationPermissionDialog* dialog() { return NotificationPermissionDialog::openOver(&window); }

    ScopedVirtualClock clock;
    QString file;
    QWidget window;
    std::unique_ptr<Installation> app;
    std::unique_ptr<FakePorts> fakes;
};

TEST_F(NotificationPermissionTest, GrantedPermissionAsksNothing) {
    // Changed after startRun() initialised the service with a refusal, so the prompt has to go by
    // the present state.
    fakes->notifications->grantPermission = true;
    test::run(NotificationUtil::maybePromptNotificationPermission(&window));
    EXPECT_EQ(dialog(), nullptr);
    // Nothing was offered, so the one offer is still available should the permission be refused
    // later.
    EXPECT_FALSE(app->storage.hasPromptedNotificationPermission());
}

TEST_F(NotificationPermissionTest, RefusedPermissionIsOfferedOncePerInstallation) {
    // The future is kept and not run to its end here, since it becomes ready after the dialog is
    // answered.
    auto prompt = NotificationUtil::maybePromptNotificationPermission(&window);
    NotificationPermissionDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    // Stored before the dialog answers.
    EXPECT_TRUE(app->storage.hasPromptedNotificationPermission());
    EXPECT_LE(shown->card()->width(), NotificationPermissionDialog::kMaxWidth);
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("permissionTitle"))->text(), QStringLiteral("开启消息通知"));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("permissionText"))->text(),
              QStringLiteral("开启后才能接收消息提醒，并在任务栏图标显示未读数。"));
    EXPECT_EQ(shown->laterButton()->text(), QStringLiteral("稍后"));
    EXPECT_EQ(shown->settingsButton()->text(), QStringLiteral("去设置"));

    QTest::mouseClick(shown->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return prompt.isReady(); }));
    EXPECT_EQ(fakes->settingsOpened, 0);
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }));

    // The program starts again: still refused, but the offer is not repeated.
    startRun();
    test::run(NotificationUtil::maybePromptNotificationPermission(&window));
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(NotificationPermissionTest, GoingToTheSettingsOpensThemOrSaysHowTo) {
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        // Makes the offer available again for the second round; otherwise the answer stored in the
        // first would suppress the dialog.
        app->storage.preferences().remove(QStringLiteral("has_prompted_notification_permission"));
        fakes->settingsOpen = opens;
        fakes->settingsOpened = 0;
        auto prompt = NotificationUtil::maybePromptNotificationPermission(&window);
        ASSERT_NE(dialog(), nullptr);
        QTest::mouseClick(dialog()->settingsButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return prompt.isReady(); }));
        EXPECT_EQ(fakes->settingsOpened, 1);
        // The successful round comes first, while no toast has been shown yet, so an empty text is
        // a valid check there.
        EXPECT_EQ(ToastUtils::currentText(&window),
                  opens ? QString() : QStringLiteral("无法打开系统设置，请到「系统设置 → 通知」手动开启"));
        // Without this wait the next round's dialog() could still find the old dialog and click in
        // it.
        ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }));
    }
}

TEST_F(NotificationPermissionTest, ClickingOutsideDismisses) {
    auto prompt = NotificationUtil::maybePromptNotificationPermission(&window);
    NotificationPermissionDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    // The click goes to the dialog widget itself, near its top left corner and off the card, so
    // the dialog also receives clicks around the card.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(test::waitUntil([&] { return prompt.isReady(); }));
    EXPECT_EQ(fakes->settingsOpened, 0);
    EXPECT_TRUE(app->storage.hasPromptedNotificationPermission());
}

TEST_F(NotificationPermissionTest, GoneContextShowsNothingButCountsAsOffered) {
    // A null window ends the prompt without a dialog, yet the offer is used up as if it had been
    // shown.
    test::run(NotificationUtil::maybePromptNotificationPermission(nullptr));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(app->storage.hasPromptedNotificationPermission());
}

TEST_F(NotificationPermissionTest, DialogFollowsTheWindowsBrightness) {
    QWidget dark;
    QPalette palette = dark.palette();
    palette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
    dark.setPalette(palette);
    dark.resize(420, 640);
    // Both dialogs live on the stack and are declared after their parents, so they are destroyed
    // first; a parent destroyed earlier would try to delete them.
    const NotificationPermissionDialog onDark(&dark);
    const NotificationPermissionDialog onLight(&window);
    EXPECT_TRUE(onDark.isDark());
    EXPECT_FALSE(onLight.isDark());
}

}  // namespace
}  // namespace velora
