/*
 * Checks the reset form at two levels: the tick rule as a plain function over a table, and the
 * real page driven by key presses and clicks against the dev server. The page tests open the form
 * through openReset() and read messages through shownError(), which sees only what a user would
 * see. One test follows the tick and the order of the checks; the other goes through a whole
 * reset, from requesting a code to proving that the new password works.
 */
#include "auth_pages_fixture.h"

#include "features/auth/presentation/pages/desktop_forgot_password_page.h"
#include "features/auth/presentation/pages/forgot_password_page.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "features/auth/presentation/widgets/send_code_button.h"
#include "shared/utils/toast_utils.h"

#include "../support/test_util.h"

#include <QLabel>
#include <QLineEdit>

namespace velora::test {
namespace {

TEST(ResetPageTickRule, SameNonEmptyPasswordsWithoutANewPasswordMessage) {
    struct Case {
        const char* password;
        const char* newPassword;
        std::optional<QString> error;
        bool tick;
    };
    // Equality is exact: a missing last character, a different case or a trailing space each
    // prevents the tick. A message under the new password prevents it even for equal texts, but a
    // present and empty QString counts as no message, just like nullopt.
    const Case cases[] = {
        {"", "", std::nullopt, false},
        {"Abc12345", "Abc12345", std::nullopt, true},
        {"Abc12345", "Abc1234", std::nullopt, false},
        {"Abc12345", "abc12345", std::nullopt, false},
        {"Abc12345", "Abc12345", QStringLiteral("需包含字母和数字"), false},
        {"Abc12345", "Abc12345", QString(), true},
        {"Abc12345 ", "Abc12345", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.newPassword);
        EXPECT_EQ(DesktopForgotPasswordPage::showsMatchTick(QString::fromLatin1(c.password),
                                                            QString::fromLatin1(c.newPassword), c.error),
                  c.tick);
    }
}

class ForgotPasswordPageTest : public AuthPagesTest {
protected:
    DesktopForgotPasswordPage* openReset() {
        auto* page = qobject_cast<ForgotPasswordPage*>(open(QStringLiteral("/forgot-password")));
        // Null when another page is on top, so callers assert before using the result.
        return page ? page->screen() : nullptr;
    }
    static QString shownError(AuthTextField* field) {
        // A hidden label may still hold old text, so visibility decides. isVisibleTo(field) asks
        // only about the label within its field, not whether the window is shown.
        return field->errorLabel()->isVisibleTo(field) ? field->errorLabel()->text() : QString();
    }
};

TEST_F(ForgotPasswordPageTest, TickFollowsBothFieldsAndPasswordsAreComparedFirst) {
    seedAccount(kPhone);
    DesktopForgotPasswordPage* page = openReset();
    ASSERT_TRUE(page);
    QLabel* tick = page->matchTick();

    // An empty form: only the confirmation message, under "密码".
    click(page->confirmButton());
    settle();
    // The password check comes first and stops the rest: phone and code are empty too, yet their
    // lines stay blank.
    EXPECT_EQ(shownError(page->passwordField()), QStringLiteral("请确认新密码"));
    EXPECT_EQ(shownError(page->newPasswordField()), QString());
    EXPECT_EQ(shownError(page->phoneField()), QString());
    EXPECT_EQ(shownError(page->codeField()), QString());

    type(page->passwordField()->lineEdit(), QStringLiteral("abcdefg"));
    EXPECT_FALSE(tick->isVisibleTo(page));
    type(page->newPasswordField()->lineEdit(), QStringLiteral("abcdef"));
    EXPECT_FALSE(tick->isVisibleTo(page));
    // Typing adds to the "abcdef" already there, giving "abcdefg" in both fields, and the tick
    // appears without any button press.
    type(page->newPasswordField()->lineEdit(), QStringLiteral("g"));
    EXPECT_TRUE(tick->isVisibleTo(page));
    type(page->passwordField()->lineEdit(), QStringLiteral("x"));
    EXPECT_FALSE(tick->isVisibleTo(page));
    // Removes the "x" again, so the texts match once more and the tick must come back.
    page->passwordField()->lineEdit()->backspace();
    EXPECT_TRUE(tick->isVisibleTo(page));

    // Equal passwords that break the strength rule: its message under "新密码", and no tick.
    type(page->phoneField()->lineEdit(), QString::fromLatin1(kPhone));
    type(page->codeField()->lineEdit(), QStringLiteral("123456"));
    click(page->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !shownError(page->newPasswordField()).isEmpty(); }));
    // "abcdefg" has seven characters, one short of the minimum of eight. The passwords still
    // match, so it is the message alone that removes the tick.
    EXPECT_EQ(shownError(page->newPasswordField()), QStringLiteral("密码至少8位"));
    EXPECT_EQ(shownError(page->passwordField()), QString());
    EXPECT_FALSE(tick->isVisibleTo(page));
}

TEST_F(ForgotPasswordPageTest, SuccessfulResetToastsAndReturnsToSignInOneSecondLater) {
    seedAccount(kPhone);
    DesktopForgotPasswordPage* page = openReset();
    ASSERT_TRUE(page);
    type(page->phoneField()->lineEdit(), QString::fromLatin1(kPhone));
    ASSERT_TRUE(waitUntil([&] { return page->sendCodeButton()->isEnabled(); }));
    click(page->sendCodeButton());
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(host.get()) == QStringLiteral("验证码已发送"); }, 20000));
    // A code has just been sent, so the button can't be used again straight away.
    EXPECT_FALSE(page->sendCodeButton()->isEnabled());
    // The dev server's control call hands over the code that would otherwise arrive by SMS.
    const QString code = control(QStringLiteral("/sms-code?phone=") + QString::fromLatin1(kPhone))
                             .object().value("code").toString();
    ASSERT_EQ(code.size(), 6);

    type(page->codeField()->lineEdit(), code);
    type(page->passwordField()->lineEdit(), QStringLiteral("NewPass2024"));
    type(page->newPasswordField()->lineEdit(), QStringLiteral("NewPass2024"));
    click(page->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(host.get()) == QStringLiteral("密码重置成功"); }, 20000));
    // The toast comes before the navigation, so the page must still be the reset form here; the
    // next wait covers the delay.
    EXPECT_EQ(router->currentPath(), QStringLiteral("/forgot-password"));
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == QStringLiteral("/login"); }));
    // Asks the server itself: a token for the new password shows that the reset was stored and not
    // merely announced.
    EXPECT_FALSE(tokenFor(QString::fromLatin1(kPhone), QStringLiteral("NewPass2024")).isEmpty());
}

}  // namespace
}  // namespace velora::test
