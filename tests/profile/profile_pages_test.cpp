// The profile page with its header and update check, the personal
// information page, and the shell's profile card opening the edit dialogs.
#include "test_server.h"

#include "app/shell/desktop_profile_dialog.h"
#include "core/config/app_config.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "features/profile/presentation/pages/personal_info_page.h"
#include "features/profile/presentation/pages/profile_install.h"
#include "features/profile/presentation/pages/profile_page.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/presentation/widgets/profile_cards.h"
#include "features/profile/presentation/widgets/profile_edit_dialogs.h"
#include "features/profile/presentation/widgets/profile_header.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/services/profile_dialog_actions.h"
#include "shared/utils/toast_utils.h"

#include "../support/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace velora {
namespace {

// The widgets are fed by handing them a UserInfoState, mostly through the container's notifier,
// then read back through their labels and rows or clicked with QTest. In the page fixture the
// update check is replaced by coroutines whose result, answer and counters belong to the fixture.
// Clicks, dialogs and resumed coroutines finish through the event loop, so settle() runs five
// rounds of it before a case looks at the outcome. Where a request has to reach a server, a wait
// on a condition is used instead.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The account number is set twice, in customInfo under UserName and in username, so a case can
// drop one and see which copy a widget reads. phoneMasked is left unset; a case that needs it adds
// it.
UserInfoState signedIn() {
    UserInfoState u;
    u.userId = QStringLiteral("u1001");
    u.nickname = QStringLiteral("林晓");
    u.gender = 2;
    u.customInfo = QMap<QString, QString>{{QStringLiteral("UserName"), QStringLiteral("linxiao")}};
    u.username = QStringLiteral("linxiao");
    u.phone = QStringLiteral("13800001234");
    return u;
}

// The name falls back from the nickname to the id passed in, and then to 未登录 when there is
// neither. The number comes from customInfo alone: after the reset it is blank and the copy button
// hidden, although username still holds linxiao.
TEST(ProfileHeaderTest, NameAndNumberFallBack) {
    ProfileHeader header({});
    UserInfoState u = signedIn();
    header.setProfile(u, QStringLiteral("u1001"));
    EXPECT_EQ(header.nameLabel()->text(), QStringLiteral("林晓"));
    EXPECT_EQ(header.numberLabel()->text(), QStringLiteral("Velora号：linxiao"));
    EXPECT_FALSE(header.copyButton()->isHidden());

    u.nickname = QString();
    u.customInfo.reset();
    header.setProfile(u, QStringLiteral("stored-id"));
    EXPECT_EQ(header.nameLabel()->text(), QStringLiteral("stored-id"));
    EXPECT_EQ(header.numberLabel()->text(), QStringLiteral("Velora号："));
    EXPECT_TRUE(header.copyButton()->isHidden());
    header.setProfile(UserInfoState{}, std::nullopt);
    EXPECT_EQ(header.nameLabel()->text(), QStringLiteral("未登录"));
}

TEST(ProfileHeaderTest, CopyPutsTheNumberAlone) {
    QWidget window;
    auto* header = new ProfileHeader({}, &window);
    header->setProfile(signedIn(), QStringLiteral("u1001"));
    window.resize(600, 400);
    window.show();
    settle();
    // Emptied first, so that the text found afterwards can only come from the click.
    QApplication::clipboard()->clear();
    QTest::mouseClick(header->copyButton(), Qt::LeftButton);
    // The label reads Velora号：linxiao, but only the part after the prefix is copied.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("linxiao"));
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("已复制"));
}

// The profile page over a window with its own container and fake update ports.
class ProfilePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before openPage(), so that the page is built with a signed-in profile.
        container.read(userInfoProvider)->setState(signedIn());
        window.resize(900, 700);
        new QVBoxLayout(&window);
        window.show();
    }
    // Builds the page on the fixture's ports and adds it to the window's layout, which makes the
    // window its parent. A case sets holdCheck, result and choice to steer the next check; they
    // are read when the check runs, so they may be changed after the page is open.
    ProfilePage* openPage() {
        ProfileUpdatePorts ports;
        ports.check = [this]() -> QCoro::Task<CheckUpdateResult> {
            ++checks;
            // Suspends the check until the gate's name changes, which gives a case a signal to
            // fire without a QObject class of its own. The check has already been counted by then.
            if (holdCheck) co_await awaitSignal(gate.get(), &QObject::objectNameChanged);
            co_return result;
        };
        ports.showUpdate = [this](QWidget*, VersionInfo) -> QCoro::Task<std::optional<bool>> {
            ++offers;
            co_return choice;
        };
        ports.rememberDismissed = [this](const VersionInfo&) { ++remembered; };
        page = new ProfilePage(&container, std::move(ports));
        window.layout()->addWidget(page);
        settle();
        return page;
    }

    // Declared before the window, so it is destroyed after it and outlives the page that holds a
    // pointer to it.
    ProviderContainer container;
    QWidget window;
    // A QPointer becomes null when the page is deleted, whether by a case or by the window.
    QPointer<ProfilePage> page;
    std::unique_ptr<QObject> gate = std::make_unique<QObject>();
    bool holdCheck = false;
    CheckUpdateResult result;
    // What the faked update dialog answers: true for taking the update, false for refusing it, and
    // nullopt for closing it without an answer.
    std::optional<bool> choice;
    int checks = 0, offers = 0, remembered = 0;
};

TEST_F(ProfilePageTest, MenuAndVersion) {
    openPage();
    for (const char* title : {"设置", "意见反馈", "检查更新", "关于Velora", "当前版本"})
        EXPECT_TRUE(page->row(QString::fromUtf8(title))) << title;
    const QString version = AppConfig::instance().appVersion.isEmpty() ? QStringLiteral("1.0.0")
                                                                      : AppConfig::instance().appVersion;
    EXPECT_EQ(page->versionLabel()->text(), QStringLiteral("v") + version);
    EXPECT_EQ(page->header()->nameLabel()->text(), QStringLiteral("林晓"));
    // The header follows the profile.
    UserInfoState next = signedIn();
    next.nickname = QStringLiteral("新名");
    container.read(userInfoProvider)->setState(next);
    // Read with no settle() in between, so the header has to follow within the setState call
    // itself.
    EXPECT_EQ(page->header()->nameLabel()->text(), QStringLiteral("新名"));
}

TEST_F(ProfilePageTest, RefusedOrDismissedUpdatesAreRememberedChosenOnesNot) {
    openPage();
    result.hasUpdate = true;
    result.versionInfo = VersionInfo{};
    const struct {
        std::optional<bool> choice;
        // The number of remember calls expected from that one answer; the counter is zeroed before
        // each round, while offers adds up to 3 over all of them.
        int remembered;
    } cases[] = {{false, 1}, {std::nullopt, 1}, {true, 0}};
    for (const auto& c : cases) {
        remembered = 0;
        choice = c.choice;
        test::run(page->checkForUpdates());
        EXPECT_EQ(remembered, c.remembered);
    }
    EXPECT_EQ(offers, 3);

    // Nothing newer: the version dialog.
    result = CheckUpdateResult{};
    // Clicked rather than awaited, so that the case can go on and press the dialog's button
    // itself.
    QTest::mouseClick(page->row(QStringLiteral("检查更新")), Qt::LeftButton);
    settle();
    auto* latest = window.findChild<ProfileCard*>(QStringLiteral("latestVersionDialog"));
    ASSERT_TRUE(latest);
    QStringList texts;
    for (QLabel* l : latest->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("已是最新版本")));
    EXPECT_EQ(latest->confirmButton()->text(), QStringLiteral("确定"));
    QTest::mouseClick(latest->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(latest->isVisible());
}

TEST_F(ProfilePageTest, LeavingDuringTheCheckShowsNothing) {
    openPage();
    holdCheck = true;
    // With an update waiting, a page that was still there would offer it; the zero counts below
    // therefore come from the page being gone.
    result.hasUpdate = true;
    result.versionInfo = VersionInfo{};
    QTest::mouseClick(page->row(QStringLiteral("检查更新")), Qt::LeftButton);
    // Confirms that the check has started and is held at the gate before the page is deleted.
    EXPECT_EQ(checks, 1);
    delete page.data();
    // Qt emits objectNameChanged only when the name really differs; the gate has none yet, so this
    // releases the check.
    gate->setObjectName(QStringLiteral("go"));
    settle();
    EXPECT_EQ(offers, 0);
    EXPECT_EQ(remembered, 0);
    EXPECT_FALSE(window.findChild<ProfileCard*>());
}

TEST(PersonalInfoPageTest, RowsShowTheirValuesAndEveryOpeningReloads) {
    // No answer is set up, because only the arrival of the reload request matters here.
    test::TestServer rest;
    AppConfig config = AppConfig::builtIn();
    config.apiBaseUrl = rest.base();
    AppConfig::replace(config);
    ProviderContainer container;
    UserInfoState u = signedIn();
    // With both forms present the masked phone is shown; the second state below has only the full
    // one.
    u.phoneMasked = QStringLiteral("138****1234");
    container.read(userInfoProvider)->setState(u);
    {
        PersonalInfoPage page(&container);
        EXPECT_EQ(page.valueOf(QStringLiteral("昵称")), QStringLiteral("林晓"));
        EXPECT_EQ(page.valueOf(QStringLiteral("Velora号")), QStringLiteral("linxiao"));
        EXPECT_EQ(page.valueOf(QStringLiteral("手机号")), QStringLiteral("138****1234"));
        EXPECT_EQ(page.valueOf(QStringLiteral("性别")), QStringLiteral("女"));
        // Has neither nickname, username nor customInfo, so the rows show their placeholders.
        // Gender 2 was shown as 女, and 0 counts as not set.
        UserInfoState bare;
        bare.userId = QStringLiteral("u1");
        bare.phone = QStringLiteral("13800001234");  // unmasked only: shown in full
        bare.gender = 0;
        container.read(userInfoProvider)->setState(bare);
        EXPECT_EQ(page.valueOf(QStringLiteral("昵称")), QStringLiteral("未设置"));
        EXPECT_EQ(page.valueOf(QStringLiteral("Velora号")), QStringLiteral("点击设置"));
        EXPECT_EQ(page.valueOf(QStringLiteral("手机号")), QStringLiteral("13800001234"));
        EXPECT_EQ(page.valueOf(QStringLiteral("性别")), QStringLiteral("未设置"));
        // After the first frame a forced fetch asks the server again.
        ASSERT_TRUE(test::waitUntil([&] { return !rest.seen().isEmpty(); }));
        EXPECT_EQ(rest.last().url.path(), QStringLiteral("/api/customer/profile/current"));
    }
    // Restored after the inner scope has destroyed the page, so the page never sees the config
    // change.
    AppConfig::replace(AppConfig::builtIn());
}

TEST(ShellProfileCardTest, RowsOpenTheProfileDialogs) {
    // Has to run before a row is tapped, as it connects the shell's card to the profile dialogs;
    // the last line of the case clears those process-wide actions again.
    installProfilePages();
    ProviderContainer container;
    container.read(userInfoProvider)->setState(signedIn());
    QWidget window;
    window.resize(900, 700);
    container.setParent(&window);
    window.show();
    settle();
    auto* dialog = new DesktopProfileDialog(&window, container);
    dialog->show();
    settle();
    // Clicks near the left edge at half height. A missing row ends only this lambda, and the check
    // on the opened dialog then stops the case.
    const auto tap = [&](const QString& label) {
        QWidget* row = dialog->content()->row(label);
        ASSERT_TRUE(row) << label.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        settle();
    };
    tap(QStringLiteral("昵称"));
    // Finds the sheet that the tap has already opened on the window, and gives null if there is
    // none.
    EditTextSheet* sheet = EditTextSheet::openDialog(&window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("林晓"));
    // Closes the sheet without taking a change, so the next row is tapped on a clear window.
    sheet->finish(false);
    settle();
    tap(QStringLiteral("性别"));
    GenderEditDialog* gender = GenderEditDialog::openDialog(&window);
    ASSERT_TRUE(gender);
    // The dialog opens with the profile's current gender chosen.
    EXPECT_EQ(gender->selected(), 2);
    gender->finish(false);
    settle();
    tap(QStringLiteral("手机号"));
    ASSERT_TRUE(CaptchaModal::openDialog(&window));
    CaptchaModal::openDialog(&window)->finish(false);
    settle();
    tap(QStringLiteral("我的二维码"));
    ASSERT_TRUE(QRCodeSheet::openDialog(&window));
    // The code carries the user id, not the account number linxiao.
    EXPECT_EQ(QRCodeSheet::openDialog(&window)->encodedText(), QStringLiteral("u1001"));
    QRCodeSheet::openDialog(&window)->finish(false);
    settle();
    dialog->close();
    // The container lives on the stack and is destroyed after the window. Without this the window,
    // as its parent, would try to delete it.
    container.setParent(nullptr);
    ProfileDialogActions::current() = ProfileDialogActions{};
}

}  // namespace
}  // namespace velora
