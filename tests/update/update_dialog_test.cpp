// "发现新版本": answers, the forced form, which links open, and declining.
#include "core/storage/preference_store.h"
#include "platform/clock/clock.h"
#include "shared/update/app_update_util.h"
#include "shared/update/app_update_util_dialog.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace velora;

namespace {

// Two levels of optional keep "not answered yet" (outer empty) apart from "dismissed" (outer set,
// inner empty). `info` is taken by value, so the coroutine frame keeps its own copy while it is
// suspended.
QCoro::Task<> askInto(QWidget* context, VersionInfo info, std::optional<std::optional<bool>>* out) {
    auto dialog = AppUpdateUtil::showUpdateDialog(context, info);
    const std::optional<bool> answer = co_await dialog;
    out->emplace(answer);
}

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        window->show();
        // Replaces the real opener, so no browser starts. Returning true reports the link as
        // opened.
        AppUpdateUtil::setUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString());
            return true;
        });
    }
    // The recorder captures this fixture, and the opener outlives it, so it must be unset before
    // the fixture goes.
    void TearDown() override { AppUpdateUtil::setUrlOpener({}); }

    static VersionInfo info(bool forced) {
        VersionInfo v;
        v.versionName = QStringLiteral("1.3.0");
        v.versionCode = 130;
        v.forceUpdate = forced;
        // The tags are there to show that the log is displayed as typed and not rendered as rich
        // text.
        v.updateLog = QStringLiteral("<b>修复</b>若干问题");
        v.url = QStringLiteral("https://example.com/download");
        return v;
    }

    std::unique_ptr<QWidget> window;
    std::vector<QString> opened;
    // Written by askInto through a pointer, so it has to be reset before it is used for another
    // dialog.
    std::optional<std::optional<bool>> answer;
};

TEST_F(UpdateDialogTest, AnUpdateThatIsNotForcedCanBeTakenDeclinedOrDismissed) {
    enum class Action { UpdateNow, Later, Outside, Escape, CloseWindow };
    struct Case {
        Action action;
        std::optional<bool> expected;
    };
    // The three ways of dismissing give no value, which differs from the explicit false of the
    // "later" button. CloseWindow destroys the host window.
    for (const Case& c : {Case{Action::UpdateNow, true}, Case{Action::Later, false}, Case{Action::Outside, std::nullopt},
                          Case{Action::Escape, std::nullopt}, Case{Action::CloseWindow, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Builds the window again if an earlier round destroyed it, so the cases do not depend on
        // their order.
        if (!window) SetUp();
        // Without this the wait below would be satisfied at once by the previous round's answer.
        answer.reset();
        opened.clear();
        // A QCoro task runs immediately up to its first suspension, so the dialog can be looked up
        // on the next line without turning the event loop.
        auto task = askInto(window.get(), info(false), &answer);
        UpdateDialog* dialog = UpdateDialog::openDialog(window.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("updateTitle")->text(), QStringLiteral("发现新版本"));
        EXPECT_EQ(dialog->findChild<QLabel*>("updateVersion")->text(), QStringLiteral("最新版本：1.3.0"));
        EXPECT_EQ(dialog->logLabel()->text(), QStringLiteral("<b>修复</b>若干问题"));
        EXPECT_EQ(dialog->logLabel()->textFormat(), Qt::PlainText);
        ASSERT_NE(dialog->laterButton(), nullptr);
        EXPECT_EQ(dialog->laterButton()->text(), QStringLiteral("暂不更新"));
        EXPECT_EQ(dialog->updateButton()->text(), QStringLiteral("立即更新"));

        switch (c.action) {
        case Action::UpdateNow: QTest::mouseClick(dialog->updateButton(), Qt::LeftButton); break;
        case Action::Later: QTest::mouseClick(dialog->laterButton(), Qt::LeftButton); break;
        // The click goes to the dialog widget itself, near its corner, and so misses the buttons
        // and counts as a click outside.
        case Action::Outside: QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); break;
        case Action::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        // The host goes away while the answer is pending. The awaiting coroutine must still
        // resume, with no value, instead of hanging.
        case Action::CloseWindow: window.reset(); break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected);
        EXPECT_EQ(opened, c.action == Action::UpdateNow ? std::vector<QString>{"https://example.com/download"}
                                                        : std::vector<QString>{});
        // Null after the CloseWindow case, where there is no host left to ask.
        if (window) {
            EXPECT_EQ(UpdateDialog::openDialog(window.get()), nullptr);
        }
    }
}

TEST_F(UpdateDialogTest, AForcedUpdateClosesOnlyByUpdatingNow) {
    auto task = askInto(window.get(), info(true), &answer);
    UpdateDialog* dialog = UpdateDialog::openDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->laterButton(), nullptr);
    EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
    // The same click and key that dismiss an optional update in the test above.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Lets a wrongly accepted dismissal reach the coroutine before the check that there is no
    // answer.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(UpdateDialog::openDialog(window.get()), dialog);

    QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<bool>(true));
    EXPECT_EQ(opened, std::vector<QString>{"https://example.com/download"});
}

TEST_F(UpdateDialogTest, OnlyHttpAndHttpsLinksOpen) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/d", true}, {"http://127.0.0.1:18481/d", true}, {"HTTPS://example.com/d", true},
        {"", false}, {"   ", false}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"smb://host/share/setup.exe", false}, {"/usr/bin/xterm", false}, {"https://", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        EXPECT_EQ(AppUpdateUtil::openDownloadUrl(QString::fromLatin1(c.url)), c.opens);
        // Counts the opener's calls as well, since a false result alone would not show that a
        // refused link was held back.
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
}

TEST(RememberUpdatePromptDismissed, StoresTheDeclinedVersionUnlessForced) {
    // Fixes the current time, so the stored dismissal time can be compared exactly.
    ScopedVirtualClock clock(1'714'550'400'000LL);
    PreferenceStore& store = PreferenceStore::instance();
    // The store is a shared instance, so values left from earlier use would spoil the checks for
    // absent keys.
    for (const char* key : {AppUpdateUtil::kDismissedVersionNameKey, AppUpdateUtil::kDismissedVersionCodeKey,
                            AppUpdateUtil::kDismissedAtMillisKey})
        store.remove(QLatin1String(key));
    VersionInfo forced;
    forced.versionName = QStringLiteral("2.0.0");
    forced.versionCode = 200;
    forced.forceUpdate = true;
    // The forced case runs first, because the optional one below writes the very keys whose
    // absence is checked here.
    AppUpdateUtil::rememberUpdatePromptDismissed(forced);
    EXPECT_FALSE(store.contains(QLatin1String(AppUpdateUtil::kDismissedVersionNameKey)));
    EXPECT_FALSE(store.contains(QLatin1String(AppUpdateUtil::kDismissedAtMillisKey)));

    VersionInfo optional = forced;
    // The flag is the one difference between the two prompts, so it alone decides whether anything
    // is stored.
    optional.forceUpdate = false;
    AppUpdateUtil::rememberUpdatePromptDismissed(optional);
    EXPECT_EQ(store.getString(QLatin1String(AppUpdateUtil::kDismissedVersionNameKey)), QStringLiteral("2.0.0"));
    EXPECT_EQ(store.getInt(QLatin1String(AppUpdateUtil::kDismissedVersionCodeKey)), 200);
    EXPECT_EQ(store.getInt(QLatin1String(AppUpdateUtil::kDismissedAtMillisKey)), 1'714'550'400'000LL);
}

}  // namespace
