/*
 * Exercises the input rules of the account forms without a server: phone and code formats,
 * countdown rounding, recognition of credential errors, and the messages the validators leave in a
 * form's state. The free rule functions run over tables of input, while the notifiers are
 * default-constructed, called and then read back through state(). A validator returns whether the
 * text passes and records the matching error, so the two are mostly checked side by side.
 * Submitting and sending are driven just far enough to see a precondition stop them.
 */
#include "features/auth/presentation/providers/account_form_rules.h"
#include "features/auth/presentation/providers/forgot_password_provider.h"
#include "features/auth/presentation/providers/login_provider.h"
#include "features/auth/presentation/providers/register_provider.h"

#include <gtest/gtest.h>

#include <optional>

namespace velora {
namespace {

std::string str(const std::optional<QString>& text) { return text ? text->toStdString() : std::string("<none>"); }

TEST(AccountFormRules, PhoneRuleTakesTheTextAsTyped) {
    // The rule does not trim, so a number with a blank before or after it is refused rather than
    // cleaned up. Length counts as well: ten and twelve digits both fail.
    const struct {
        const char* phone;
        bool valid;
    } cases[] = {
        {"13800138000", true},  {"19912345678", true},  {"12345678901", false},  // second digit 2
        {"10800138000", false}, {"1380013800", false},  {"138001380001", false},
        {" 13800138000", false}, {"13800138000 ", false}, {"", false},          {"1380013800a", false},
        // "$" alone would let a final line break through; digits are ASCII.
        {"13800138000\n", false}, {"13800138000\r\n", false}, {"１３８００１３８０００", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountFormRules::isValidPhone(QString::fromUtf8(c.phone)), c.valid) << c.phone;
}

TEST(AccountFormRules, CodesCountCharactersOfAnyKind) {
    // The blank counts as the sixth character, so a code is neither trimmed nor limited to digits.
    EXPECT_TRUE(AccountFormRules::hasCodeLength(QStringLiteral("12345 ")));
    // Three Chinese characters and three ASCII ones make six. Counting UTF-8 bytes would give
    // twelve and refuse it.
    EXPECT_TRUE(AccountFormRules::hasCodeLength(QStringLiteral("企业号ab1")));
    EXPECT_FALSE(AccountFormRules::hasCodeLength(QStringLiteral("12345")));
    EXPECT_FALSE(AccountFormRules::hasCodeLength(QStringLiteral("1234567")));
}

TEST(AccountFormRules, CountdownRoundsUpAndStopsAtZero) {
    // Part of a second counts as a whole one: 59'500 ms shows 60, 1'001 shows 2 and 1 still shows
    // 1. An end that is reached or past gives 0, not a negative number.
    const struct {
        qint64 left;
        int seconds;
    } cases[] = {{60'000, 60}, {59'500, 60}, {59'000, 59}, {1'001, 2}, {1'000, 1}, {400, 1}, {1, 1}, {0, 0}, {-2'500, 0}};
    // The odd 123 ms make sure that the difference between the two times counts, not whether they
    // fall on a full second.
    const qint64 now = 1'700'000'000'123LL;
    for (const auto& c : cases) EXPECT_EQ(remainingSmsCountdownSeconds(now + c.left, now), c.seconds) << c.left;
}

TEST(AccountFormRules, CredentialErrorsAreRecognisedByTheirFragments) {
    for (const char* text : {"密码错误", "账号或密码不正确", "账号密码不匹配", "用户名或密码错误", "帐号或密码错误"})
        EXPECT_TRUE(AccountFormRules::isCredentialError(QString::fromUtf8(text))) << text;
    // These must not pass for a wrong password, because the login form counts recognised
    // credential errors towards the account lock.
    for (const char* text : {"账号已被禁用", "服务器繁忙", "", "password wrong"})
        EXPECT_FALSE(AccountFormRules::isCredentialError(QString::fromUtf8(text))) << text;
}

TEST(FormStates, ClearFlagWinsAndOmittedValuesKeepTheField) {
    RegisterState s;
    s = s.copyWith({.registerResult = RegisterResult::failed, .phoneError = QStringLiteral("x")});
    // Fields left out of the initializer keep their value, so this copy changes isLoading and
    // carries the result and the phone error over from the step before.
    s = s.copyWith({.isLoading = true});
    EXPECT_EQ(s.registerResult, RegisterResult::failed);
    EXPECT_EQ(s.phoneError, QStringLiteral("x"));
    // An omitted value already means "keep", so removing an error needs a flag of its own. When
    // both are given the flag wins and "y" is dropped.
    s = s.copyWith({.phoneError = QStringLiteral("y"), .clearPhoneError = true});
    EXPECT_FALSE(s.phoneError);

    LoginState l;
    l = l.copyWith({.codeError = QStringLiteral("c"), .clearCodeError = true});
    EXPECT_FALSE(l.codeError);
}

TEST(ResetForm, NewPasswordRules) {
    // Both length limits are inclusive: 31 letters and a digit make 32 and pass, 32 letters and a
    // digit make 33 and fail. Chinese characters are not letters here, so the last row is long
    // enough and has a digit but is still refused.
    const struct {
        QString password;
        std::optional<QString> error;
    } cases[] = {
        {QString(), QStringLiteral("请输入新密码")},
        {QStringLiteral("abc1234"), QStringLiteral("密码至少8位")},
        {QStringLiteral("abcdefg1"), std::nullopt},
        {QStringLiteral("abcdefgh"), QStringLiteral("需包含字母和数字")},
        {QStringLiteral("12345678"), QStringLiteral("需包含字母和数字")},
        {QString(31, QLatin1Char('a')) + QLatin1Char('1'), std::nullopt},
        {QString(32, QLatin1Char('a')) + QLatin1Char('1'), QStringLiteral("密码最多32位")},
        {QStringLiteral("密码密码密码密码1"), QStringLiteral("需包含字母和数字")},
    };
    // One form takes all the rows, so the valid passwords also show that the error left by the row
    // before is cleared.
    ForgotPasswordNotifier form;
    for (const auto& c : cases) {
        // A row without an expected error stands for valid input, hence the negation gives the
        // expected return value.
        EXPECT_EQ(form.validateNewPassword(c.password), !c.error) << c.password.toStdString();
        EXPECT_EQ(form.state().newPasswordError, c.error) << c.password.toStdString();
    }
}

TEST(ResetForm, ConfirmationAndFieldRules) {
    ForgotPasswordNotifier form;
    // An empty confirmation also differs from the password, yet it gets its own message, so the
    // empty check comes before the comparison.
    EXPECT_FALSE(form.validateConfirmPassword(QString(), QStringLiteral("abcdefg1")));
    EXPECT_EQ(form.state().confirmPasswordError, QStringLiteral("请确认新密码"));
    EXPECT_FALSE(form.validateConfirmPassword(QStringLiteral("abcdefg2"), QStringLiteral("abcdefg1")));
    EXPECT_EQ(form.state().confirmPasswordError, QStringLiteral("两次密码不一致"));
    EXPECT_TRUE(form.validateConfirmPassword(QStringLiteral("abcdefg1"), QStringLiteral("abcdefg1")));
    EXPECT_FALSE(form.state().confirmPasswordError);

    EXPECT_FALSE(form.validatePhone(QString()));
    EXPECT_EQ(form.state().phoneError, QStringLiteral("请输入手机号"));
    // Eleven digits starting with 1, refused for the second digit 2 alone.
    EXPECT_FALSE(form.validatePhone(QStringLiteral("12800138000")));
    EXPECT_EQ(form.state().phoneError, QStringLiteral("请输入正确的手机号格式"));
    EXPECT_TRUE(form.validatePhone(QStringLiteral("13800138000")));  // phoneExists starts true
    EXPECT_FALSE(form.state().phoneError);
}

TEST(RegisterForm, CodeRules) {
    RegisterNotifier form;
    // The same text goes through the SMS and the invite code validators. Both want six characters
    // of any kind, but each writes its own wording to its own field.
    const struct {
        QString code;
        std::optional<QString> smsError;
        std::optional<QString> inviteError;
    } cases[] = {
        {QString(), QStringLiteral("请输入验证码"), QStringLiteral("请输入企业号")},
        {QStringLiteral("12345"), QStringLiteral("请输入6位验证码"), QStringLiteral("企业号为6位")},
        {QStringLiteral("12345 "), std::nullopt, std::nullopt},
        {QStringLiteral("1234567"), QStringLiteral("请输入6位验证码"), QStringLiteral("企业号为6位")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form.validateCode(c.code), !c.smsError);
        EXPECT_EQ(form.state().codeError, c.smsError) << str(form.state().codeError);
        EXPECT_EQ(form.validateInviteCode(c.code), !c.inviteError);
        EXPECT_EQ(form.state().inviteCodeError, c.inviteError) << str(form.state().inviteCodeError);
    }
    EXPECT_FALSE(form.validatePhone(QStringLiteral("1380013800")));
    EXPECT_EQ(form.state().phoneError, QStringLiteral("请输入正确的手机号格式"));
    EXPECT_TRUE(form.validatePhone(QStringLiteral("13800138000")));  // phoneExists starts false
}

TEST(RegisterForm, SubmitWithoutAgreementStopsBeforeAnyRule) {
    RegisterNotifier form;
    // All three texts are empty, so a field rule running first would have left a phone error.
    // Seeing just the agreement message, shown in the code field, proves that the agreement is
    // checked ahead of them.
    QCoro::waitFor(form.submitRegister(QString(), QString(), QString()));
    EXPECT_EQ(form.state().codeError, QStringLiteral("请先勾选用户协议"));
    EXPECT_FALSE(form.state().phoneError);
    EXPECT_FALSE(form.state().isLoading);
    // Nothing was attempted, so the result stays absent instead of becoming `failed`.
    EXPECT_FALSE(form.state().registerResult);
}

TEST(LoginForm, ValidateInputsPerMode) {
    struct Case {
        LoginType type;
        const char* account;
        const char* code;
        const char* password;
        bool ok;
        std::optional<QString> accountError, passwordError, codeError;
    };
    // Password mode reports an empty account and an empty password together and accepts an account
    // such as "alice". SMS mode needs a well-formed phone number and a six-character code.
    const Case cases[] = {
        {LoginType::password, "", "", "", false, QStringLiteral("请输入手机号或Velora号"), QStringLiteral("请输入密码"), {}},
        {LoginType::password, "alice", "", "x", true, {}, {}, {}},  // length and content are the server's
        {LoginType::sms, "", "123456", "", false, QStringLiteral("请输入手机号"), {}, {}},
        {LoginType::sms, "1380013800", "123456", "", false, QStringLiteral("请输入正确的手机号格式"), {}, {}},
        {LoginType::sms, "13800138000", "", "", false, {}, {}, QStringLiteral("请输入验证码")},
        {LoginType::sms, "13800138000", "12345", "", false, {}, {}, QStringLiteral("请输入6位验证码")},
        {LoginType::sms, "13800138000", "123456", "", true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        LoginNotifier form;
        form.switchLoginType(c.type);
        // Plants an old error, so that rows expecting no code error prove that validation clears
        // it, in password mode too.
        form.setCodeError(QStringLiteral("stale"));
        EXPECT_EQ(form.validateInputs(QString::fromUtf8(c.account), QString::fromUtf8(c.code),
                                      QString::fromUtf8(c.password)),
                  c.ok)
            << c.account;
        EXPECT_EQ(form.state().accountError, c.accountError) << c.account;
        EXPECT_EQ(form.state().passwordError, c.passwordError) << c.account;
        EXPECT_EQ(form.state().codeError, c.codeError) << c.account;
    }
}

TEST(LoginForm, SendCodePreconditionsFailBeforeAnyRequest) {
    LoginNotifier form;
    // The number is valid, so the refusal can come from the missing agreement alone.
    EXPECT_FALSE(QCoro::waitFor(form.sendCode(QStringLiteral("13800138000"))));
    EXPECT_EQ(form.state().codeError, QStringLiteral("请先勾选用户协议"));
    form.toggleAgreement(true);
    // With the agreement given, the ten-digit number is the next thing to stop the send, and its
    // error goes under the account instead of the code.
    EXPECT_FALSE(QCoro::waitFor(form.sendCode(QStringLiteral("1380013800"))));
    EXPECT_EQ(form.state().accountError, QStringLiteral("请输入正确的手机号格式"));
    EXPECT_FALSE(form.state().isSendingCode);
}

}  // namespace
}  // namespace velora
