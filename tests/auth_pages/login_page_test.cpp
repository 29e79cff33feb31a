/*
 * Drives the sign-in page through its agreement, password and SMS paths against the dev server,
 * and checks the send-code button's rules as plain functions. The page tests act on the widgets,
 * then compare three places: what the page shows, the form state from loginProvider, and the
 * signed-in state from auth(). Failed password attempts are also followed in UserStorage. Requests
 * finish later, so their results are awaited with waitUntil(), while effects of a press inside the
 * page are checked at once or after settle().
 */
#include "auth_pages_fixture.h"

#include "core/storage/user_storage.h"
#include "features/auth/presentation/pages/desktop_login_page.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/widgets/agreement_confirm_dialog.h"
#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/send_code_button.h"
#include "shared/utils/toast_utils.h"

#include "../support/test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace velora::test {
namespace {

class LoginPageTest : public AuthPagesTest {
protected:
    DesktopLoginPage* openLogin() {
        auto* page = qobject_cast<LoginPage*>(open(QStringLiteral("/login")));
        return page ? page->screen() : nullptr;
    }
    LoginNotifier* form() { return container->read(loginProvider); }
    static QString shownError(AuthTextField* field) {
        // Gives an empty string for a hidden line, even if the label still holds an old message.
        return field->errorLabel()->isVisibleTo(field) ? field->errorLabel()->text() : QString();
    }
};

TEST_F(LoginPageTest, AgreeingFirstThenSigningInWithAccountAndPasswordReachesTheSignedInState) {
    seedAccount(kPhone);
    // Two earlier failures are stored up front, so that the zero expected after signing in proves
    // a reset and not just an untouched counter.
    UserStorage::instance().savePasswordAttempts(QString::fromLatin1(kPhone), 2);
    DesktopLoginPage* page = openLogin();
    ASSERT_TRUE(page);
    EXPECT_EQ(form()->state().loginType, LoginType::password);  // every visit starts in password mode
    type(page->accountField()->lineEdit(), QString::fromLatin1(kPhone));
    type(page->passwordField()->lineEdit(), QString::fromLatin1(kPassword));

    // Unticked: the press only asks for the agreement, and agreeing only ticks the box.
    click(page->loginButton());
    AgreementConfirmDialog* dialog = nullptr;
    // The condition also stores the dialog it finds, so the pointer is ready for the click once
    // the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (dialog = AgreementConfirmDialog::openDialog(host.get())) != nullptr; }));
    click(dialog->agreeButton());
    ASSERT_TRUE(waitUntil([&] { return form()->state().isAgreed; }));
    // Gives a sign-in wrongly started by the agreement time to show itself before the two checks
    // below.
    settle();
    EXPECT_FALSE(form()->state().isLoggingIn);
    EXPECT_FALSE(auth()->state().isLoggedIn);

    click(page->loginButton());
    // Checked without waiting: the button must turn busy during the press itself, ahead of the
    // server's answer.
    EXPECT_TRUE(page->loginButton()->isBusy());
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(host.get()) == QStringLiteral("登录成功"); }, 20000));
    EXPECT_TRUE(auth()->state().isLoggedIn);
    EXPECT_EQ(UserStorage::instance().getPasswordAttempts(QString::fromLatin1(kPhone)), 0);
    EXPECT_EQ(router->currentPath(), QStringLiteral("/login"));  // the window goes 200 ms later

    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == QStringLiteral("/conversation"); }));
    // By the time the route has changed the old window is hidden and the form is idle again.
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(form()->state().isLoggingIn);
}

TEST_F(LoginPageTest, RefusalsShowUnderTheirFieldsAndSwitchingModeClearsThem) {
    seedAccount(kPhone);
    DesktopLoginPage* page = openLogin();
    ASSERT_TRUE(page);
    // Ticked in advance, so the press below gets past the agreement and reaches the field checks.
    click(page->agreementRow()->tickBox());
    ASSERT_TRUE(form()->state().isAgreed);

    click(page->loginButton());
    settle();
    EXPECT_EQ(shownError(page->accountField()), QStringLiteral("请输入手机号或Velora号"));
    EXPECT_EQ(shownError(page->passwordField()), QStringLiteral("请输入密码"));
    EXPECT_FALSE(AgreementConfirmDialog::openDialog(host.get()));

    // A wrong password from the server is counted under the password field.
    type(page->accountField()->lineEdit(), QString::fromLatin1(kPhone));
    // The first keystrokes clear the account's message, with no new press needed.
    EXPECT_EQ(shownError(page->accountField()), QString());
    type(page->passwordField()->lineEdit(), QStringLiteral("Wrong999pass"));
    click(page->loginButton());
    // Both conditions matter: the request must be over and its message must be on screen before
    // the text is compared.
    ASSERT_TRUE(waitUntil([&] { return !form()->state().isLoggingIn && !shownError(page->passwordField()).isEmpty(); },
                          20000));
    // The first failure leaves four tries, so the limit is five: 1 stored below plus 4 remaining.
    EXPECT_EQ(shownError(page->passwordField()), QStringLiteral("密码错误，还剩4次尝试机会"));
    EXPECT_FALSE(auth()->state().isLoggedIn);
    EXPECT_EQ(UserStorage::instance().getPasswordAttempts(QString::fromLatin1(kPhone)), 1);

    // SMS mode keeps the account text, shows the code field and clears every error line.
    click(page->modeLink());
    settle();
    EXPECT_EQ(page->modeLink()->text(), QStringLiteral("密码登录"));
    EXPECT_EQ(page->accountField()->text(), QString::fromLatin1(kPhone));
    EXPECT_TRUE(page->codeField()->isVisibleTo(page));
    EXPECT_FALSE(page->passwordField()->isVisibleTo(page));
    EXPECT_FALSE(page->forgotLink()->isVisibleTo(page));
    EXPECT_EQ(shownError(page->accountField()), QString());
    EXPECT_EQ(shownError(page->codeField()), QString());
    // The kept account text is a valid phone number and no countdown is running, so a code can be
    // requested at once.
    EXPECT_TRUE(page->sendCodeButton()->isEnabled());

    click(page->loginButton());
    settle();
    // The account is filled in, so the press gets as far as the empty code field.
    EXPECT_EQ(shownError(page->codeField()), QStringLiteral("请输入验证码"));
}

TEST(SendCodeButtonRules, LabelAndUsability) {
    struct Case {
        bool sending;
        int countdown;
        const char* phone;
        const char* label;
        bool usable;
    };
    // Usable means not sending, countdown at zero and a valid phone. The bad phones are one
    // starting with 12, one of ten digits, and one with a leading space that still has eleven
    // characters. The label ignores the phone: it stays the normal one for a bad number, and 60
    // seconds left reads "60s".
    const Case cases[] = {
        {false, 0, "13900000001", "获取验证码", true},  {true, 0, "13900000001", "发送中...", false},
        {false, 60, "13900000001", "60s", false},      {false, 1, "13900000001", "1s", false},
        {false, 0, "12900000001", "获取验证码", false}, {false, 0, "1390000000", "获取验证码", false},
        {false, 0, " 3900000001", "获取验证码", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        // The labels hold Chinese text and need fromUtf8(); the phones are plain ASCII, so
        // fromLatin1() is enough for them.
        EXPECT_EQ(SendCodeButton::label(c.sending, c.countdown), QString::fromUtf8(c.label));
        EXPECT_EQ(SendCodeButton::isUsable(c.countdown, c.sending, QString::fromLatin1(c.phone)), c.usable);
    }
}

}  // namespace
}  // namespace velora::test
