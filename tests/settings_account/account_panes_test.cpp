// The password pane (set and change mode) and the enterprise-code rebinding
// pane against velora-devserver's REST API.
#include "api_fixture.h"
#include "devserver_session.h"
#include "settings_fixture.h"
#include "test_util.h"

#include "core/network/dio_request.h"
#include "core/storage/login_response.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "features/settings/presentation/account_pages/change_password_page.h"
#include "features/settings/presentation/account_pages/modify_invite_code_page.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace velora::test {
namespace {

// Checks the password rules on a bare notifier, then drives both account panes with typed text and
// clicks against a local server. The server's control API prepares accounts, enterprise codes and
// tokens, and a token is stored directly as the signed-in session. The path of each finished
// client request is recorded, so the tests can prove how many requests a click caused, or that it
// caused none. Delays such as the closing of the window run on a virtual clock that a test moves
// by hand, while replies are waited for with waitUntil.
TEST(PasswordRules, BothModes) {
    // 32 letters and no digit. Replacing the first letter with "1" keeps 32 units and passes;
    // appending "1" makes 33, one too many.
    const QString longest(32, QLatin1Char('a'));
    struct Case {
        QString password;
        std::optional<QString> old;  // change mode when given
        std::optional<QString> error;
    };
    // Length is counted in UTF-16 units and includes blanks, so " abc123 " has 8 and passes while
    // " abc12 " has 7. The Chinese case also has 8 units, which gets it past the length rule and
    // onto the letter rule.
    const Case cases[] = {
        {"", std::nullopt, "请输入密码"},
        {"abc1234", std::nullopt, "密码至少8位"},
        {"abcd1234", std::nullopt, std::nullopt},
        {QString(longest).replace(0, 1, "1"), std::nullopt, std::nullopt},
        {longest + "1", std::nullopt, "密码最多32位"},
        {"abcdefgh", std::nullopt, "需包含字母和数字"},
        {"12345678", std::nullopt, "需包含字母和数字"},
        {"密码密码1234", std::nullopt, "需包含字母和数字"},  // Chinese is no letter
        {" abc123 ", std::nullopt, std::nullopt},              // blanks count: 8 units
        {" abc12 ", std::nullopt, "密码至少8位"},
        {"abcd1234", QString("abcd1234"), "新旧密码不能相同"},
        {"abcd1234", QString("abcd12345"), std::nullopt},
    };
    ChangePasswordNotifier notifier;
    for (const Case& c : cases) {
        EXPECT_EQ(notifier.validatePassword(c.password, c.old), c.error) << c.password.toStdString();
        // The same notifier serves every case, so a valid password must also clear the error that
        // an earlier case left in the state.
        EXPECT_EQ(notifier.state().passwordError, c.error);
    }
    EXPECT_EQ(notifier.validateConfirmPassword("", "abcd1234"), QString("请确认密码"));
    EXPECT_EQ(notifier.validateConfirmPassword("abcd1235", "abcd1234"), QString("两次密码不一致"));
    EXPECT_EQ(notifier.validateConfirmPassword("abcd1234", "abcd1234"), std::nullopt);
    EXPECT_EQ(notifier.validateOldPassword(""), QString("请输入原密码"));
    // The old password is refused when empty and not otherwise; a single blank goes through here.
    EXPECT_EQ(notifier.validateOldPassword(" "), std::nullopt);
}

// A settings window and a main window, the process's client on a fresh
// velora-devserver, time virtual.
class AccountPanesTest : public AccountApiTest {
protected:
    // The base fixture comes first because the server's address is needed next, and the client is
    // pointed at it before the windows exist, so a pane cannot send a request elsewhere.
    void SetUp() override {
        AccountApiTest::SetUp();
        useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());
        windows.SetUpWindows();
        auto* network = DioRequest::instance().findChild<QNetworkAccessManager*>();
        ASSERT_TRUE(network);
        // The watch member is the connection's context: the client belongs to the process and
        // outlives the fixture, and the connection must end with the fixture or the lambda would
        // append to a destroyed list.
        QObject::connect(network, &QNetworkAccessManager::finished, &watch,
                         [this](QNetworkReply* reply) { paths.append(reply->url().path()); });
    }
    // In reverse order: the windows and their panes go first, then the client's shared
    // unauthorized state is reset and the client leaves the server.
    void TearDown() override {
        windows.TearDownWindows();
        DioRequest::resetUnauthorizedState();
        leaveDevServer();
    }
    // Signs `phone` in by storing a token the control API made.
    void signIn(const QString& accountId) {
        const QString token = control("/token", {{"accountId", accountId}}).object().value("token").toString();
        ASSERT_FALSE(token.isEmpty());
        ASSERT_TRUE(UserStorage::instance().saveLoginInfo(LoginResponse{token, "im", "sig"}));
    }
    // An empty password is left out of the request, which makes an account without one, as the set
    // mode needs. Returns the account id as text, ready for signIn().
    QString seed(const QString& phone, const QString& password, const QString& role = "MEMBER") {
        QJsonObject body{{"phone", phone}, {"enterpriseCode", kCode}, {"role", role}};
        if (!password.isEmpty()) body.insert("password", password);
        const Answer seeded = control("/accounts", body);
        EXPECT_TRUE(seeded.ok()) << seeded.msg().toStdString();
        return QString::number(seeded.object().value("accountId").toInteger());
    }
    // Compares the end of the path, so the API's base path does not matter and
    // "/customer/auth/password" does not also count a request ending in "/password/change".
    int count(const QString& suffix) const {
        int n = 0;
        for (const QString& p : paths) n += p.endsWith(suffix) ? 1 : 0;
        return n;
    }
    template <typename Page>
    Page* open(ContainerRoot* into) {
        auto* page = new Page(into->container);
        into->place(page);
        into->show();
        settle();
        return page;
    }
    // Selecting everything first makes the typed text replace the old one. An empty text sends no
    // keys and therefore leaves the field as it was.
    static void type(DesktopCenteredInput* input, const QString& text) {
        input->lineEdit()->setFocus();
        input->lineEdit()->selectAll();
        QTest::keyClicks(input->lineEdit(), text);
    }

    // The window fixture, used by composition.
    struct Windows : SettingsWindowFixture {
        // Public names for the fixture's protected SetUp and TearDown, so that the enclosing
        // fixture can call them in its own order.
        void SetUpWindows() { SettingsWindowFixture::SetUp(); }
        void TearDownWindows() { SettingsWindowFixture::TearDown(); }
        // Pure virtual in testing::Test; the empty body is what allows this struct to be a plain
        // member.
        void TestBody() override {}
        using SettingsWindowFixture::main_;
        using SettingsWindowFixture::mainLog_;
        using SettingsWindowFixture::mainRoot;
        using SettingsWindowFixture::root;
        using SettingsWindowFixture::settings;
    } windows;
    ScopedVirtualClock clock;
    QObject watch;
    QStringList paths;
};

TEST_F(AccountPanesTest, AFailedQueryLeavesSetModeAndASuccessClosesTheWindowASecondLater) {
    const QString id = seed("13900000031", QString());
    // The server does not accept this token, so the pane's password query fails and the pane has
    // to fall back to set mode.
    ASSERT_TRUE(UserStorage::instance().saveLoginInfo(LoginResponse{"not-a-token", "im", "sig"}));
    auto* page = open<ChangePasswordPage>(windows.root);
    // Both conditions are needed: the request has finished, and the notifier has dealt with its
    // failure.
    ASSERT_TRUE(waitUntil([&] { return count("/customer/auth/current") == 1 && !page->notifier()->state().isChecking; }));
    EXPECT_FALSE(page->notifier()->state().hasPassword);
    // Clears what the rejected token left in the client, so that requests with the real token
    // start afresh.
    DioRequest::resetUnauthorizedState();
    signIn(id);

    type(page->oldInput(), "ignored");  // set mode: neither checked nor sent
    type(page->newInput(), "abcd1234");
    type(page->confirmInput(), "abcd1234");
    EXPECT_TRUE(page->confirmCheck()->isVisible());
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == "设置成功"; }));
    EXPECT_EQ(count("/auth/public-key"), 1);
    EXPECT_EQ(count("/customer/auth/password"), 1);
    for (auto* input : {page->oldInput(), page->newInput(), page->confirmInput()}) EXPECT_TRUE(input->text().isEmpty());
    // A login with the new password proves that the server holds the typed text, which the toast
    // alone would not.
    EXPECT_TRUE(loginPassword("13900000031", "abcd1234").ok());

    // Pins the delay to exactly 1000 ms: nothing may have closed after 999, and one more
    // millisecond closes the window.
    clock->advance(std::chrono::milliseconds(999));
    settle();
    EXPECT_FALSE(windows.mainLog_->methods().contains("windowClosed"));
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return !windows.settings->isVisible(); }));
    ASSERT_EQ(windows.mainLog_->calls.size(), 1);
    EXPECT_EQ(windows.mainLog_->calls.first().method, "windowClosed");
    EXPECT_EQ(windows.mainLog_->calls.first().arguments.toString(), "settings");
}

TEST_F(AccountPanesTest, ChangeModeShowsEveryErrorAndTheServersOldPasswordText) {
    signIn(seed("13900000032", kPassword));
    auto* page = open<ChangePasswordPage>(windows.root);
    ASSERT_TRUE(waitUntil([&] { return page->notifier()->state().hasPassword; }));

    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->oldError()->text(), "请输入原密码");
    EXPECT_EQ(page->newError()->text(), "请输入密码");
    EXPECT_EQ(page->confirmError()->text(), "请确认密码");
    // A form that fails its own checks stops before the first request, the one for the public key.
    EXPECT_EQ(count("/auth/public-key"), 0);

    // The same text in all fields passes the empty and the length checks and leaves the
    // old-equals-new rule as the one that fails.
    type(page->oldInput(), "Wrong123pass");
    type(page->newInput(), "Wrong123pass");
    type(page->confirmInput(), "Wrong123pass");
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->newError()->text(), "新旧密码不能相同");

    // The old field still holds the wrong password. That now differs from the new one, so the form
    // is valid and the refusal comes from the server.
    type(page->newInput(), "abcd1234");
    type(page->confirmInput(), "abcd1234");
    for (int round = 1; round <= 2; ++round) {
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // The count alone could be reached before the notifier has handled the reply, so the
        // loading flag is awaited too.
        ASSERT_TRUE(waitUntil([&] { return !page->notifier()->state().isLoading && count("/password/change") == round; }));
        EXPECT_EQ(count("/auth/public-key"), round);  // a fresh key for every submit
    }
    EXPECT_EQ(page->oldError()->text(), "原密码错误");
    EXPECT_TRUE(page->oldError()->isVisible());
    EXPECT_FALSE(page->newError()->isVisible());
    EXPECT_EQ(ToastUtils::currentText(page), "原密码错误");
    EXPECT_EQ(page->newInput()->text(), "abcd1234");  // the fields keep their text

    type(page->oldInput(), kPassword);
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == "修改成功"; }));
}

TEST_F(AccountPanesTest, OnAMainWindowRouteClosingPopsTheRouteAndSendsNothing) {
    ContainerRoot* mainSide = windows.mainRoot();
    RouterConfig config;
    config.routes.push_back(Route::page("/", "", PageKind::Plain, [](const RouteState&) { return new QWidget; }));
    config.routes.push_back(Route::page("/modify_password", "settings_change_password", PageKind::Plain,
                                        [mainSide](const RouteState&) { return new ChangePasswordPage(mainSide->container); }));
    auto* router = new Router(std::move(config), mainSide);
    mainSide->place(router->view());
    // Pushed on top of "/", so there is a route to go back to when the page closes.
    router->push("/modify_password");
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == "/modify_password"; }));
    // The same function that closes a settings window; given a page inside a router, it pops the
    // route, and the main window stays open without a message.
    run(ChangePasswordNotifier::closeSettingsWindow(router->currentPage()));
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == "/"; }));
    EXPECT_TRUE(windows.main_->isVisible());
    EXPECT_FALSE(windows.mainLog_->methods().contains("windowClosed"));
}

TEST_F(AccountPanesTest, RebindingEnablesOnlySixCharactersAndBindsWithTheServer) {
    signIn(seed("13900000033", kPassword));
    // Makes NEW002 a code the server knows; ABCDEF, typed first, stays unknown to it.
    ASSERT_TRUE(control("/enterprise-codes", {{"code", "NEW002"}}).ok());
    auto* page = open<ModifyInviteCodePage>(windows.root);
    QPushButton* button = page->submitButton();

    struct Case {
        QString typed;
        bool enabled;
        std::optional<QString> error;
    };
    // " ABCDE" is six characters long and still refused, so the blank does not count. "ABCDEFG" is
    // cut to "ABCDEF" by the field and therefore valid. An empty field is disabled without an
    // error.
    const Case cases[] = {
        {" ABCDE", false, QString("企业号必须为6位")},
        {"ABCDE", false, QString("企业号必须为6位")},
        {"", false, std::nullopt},
        {"ABCDEFG", true, std::nullopt},  // the seventh character is refused
    };
    for (const Case& c : cases) {
        page->input()->lineEdit()->clear();
        type(page->input(), c.typed);
        // The field was cleared by code and an empty text sends no keys, so the validator is
        // called directly here.
        if (c.typed.isEmpty()) page->notifier()->validateCode(page->input()->text());
        settle();
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.typed.toStdString();
        EXPECT_EQ(page->notifier()->state().error, c.error) << c.typed.toStdString();
    }
    EXPECT_EQ(page->input()->text(), "ABCDEF");
    // Return in the field must not submit, even with a valid code in it; the bind count stays 0.
    QTest::keyClick(page->input()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(count("/enterprise-code/bind"), 0);

    // An unknown code: the server's text, and disabled until the next edit.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return count("/enterprise-code/bind") == 1 && !page->notifier()->state().isLoading; }));
    const QString refusal = ToastUtils::currentText(page);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(page->notifier()->state().error, refusal);
    EXPECT_FALSE(button->isEnabled());

    // Editing lifts the block that the server's refusal put on the button.
    type(page->input(), "NEW002");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == "修改成功"; }));
    EXPECT_TRUE(page->input()->text().isEmpty());
    EXPECT_FALSE(button->isEnabled());
    // Moves past the delay after which the page would leave; inside a settings window it has to
    // remain.
    clock->advance(std::chrono::milliseconds(ModifyInviteCodePage::kLeaveDelayMs));
    settle();
    EXPECT_TRUE(page->isVisible());  // a settings pane stays
}

TEST_F(AccountPanesTest, ADoubleClickOnRebindingSendsOneBind) {
    signIn(seed("13900000035", kPassword));
    ASSERT_TRUE(control("/enterprise-codes", {{"code", "NEW003"}}).ok());
    auto* page = open<ModifyInviteCodePage>(windows.root);
    QPushButton* button = page->submitButton();
    type(page->input(), "NEW003");
    settle();
    ASSERT_TRUE(button->isEnabled());
    // The status of the code is not held yet: the first click waits for it,
    // with the button already taken, so the second click finds it disabled.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(page->card()->isAbsorbingInput());
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == "修改成功"; }));
    // Leaves time for a second bind to be sent before the requests are counted.
    settle();
    EXPECT_EQ(count("/enterprise-code/current"), 1);
    EXPECT_EQ(count("/enterprise-code/bind"), 1);
}

TEST_F(AccountPanesTest, AnOwnerIsRefusedWithoutARequestWhetherTheStatusIsHeldOrFetched) {
    signIn(seed("13900000034", kPassword, "OWNER"));
    // Two rounds in one window: the first click has to fetch the status, the second finds it in
    // the window's container, so the count of status requests stays at 1.
    for (bool held : {false, true}) {
        auto* page = open<ModifyInviteCodePage>(windows.root);
        if (held) {
            // Without a held status the second round would merely repeat the first.
            ASSERT_TRUE(windows.root->container->read(enterpriseCodeStatusProvider)->state().isOwner());
        }
        type(page->input(), "TEST02");
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == "企业号所有者不可直接更换，请先转让所有权"; }));
        EXPECT_EQ(count("/enterprise-code/current"), 1) << held;  // fetched once, then held
        EXPECT_EQ(count("/enterprise-code/bind"), 0);
        // Replaces the refusal with a blank text, so that the next round's wait cannot be
        // satisfied by the old toast.
        ToastUtils::showCenterToast(page, " ");
        // Removes the pane alone; the status lives in the window's container and is still there
        // for the next pane.
        delete page;
    }
}

}  // namespace
}  // namespace velora::test
