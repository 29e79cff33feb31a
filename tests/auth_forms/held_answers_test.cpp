/*
 * Drives the account forms against a loopback server that holds requests until the test answers
 * them, so that late and reordered answers can be played out on purpose. Requests are addressed by
 * their index in order of arrival, counted over the whole test. The first three tests show that an
 * answer for a number typed earlier is dropped; the others check which field a failure appears
 * under and with what text. The fixture points the process-wide AppConfig at the server, restores
 * it afterwards and empties the user store around each test.
 */
#include "held_api_server.h"

#include "core/config/app_config.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/forgot_password_provider.h"
#include "features/auth/presentation/providers/login_provider.h"
#include "features/auth/presentation/providers/register_provider.h"

#include "../support/test_util.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace velora {
namespace {

// A and B play the older and the newer number typed into a form. C is kept for the form inside
// `barrier`, so its check is not mistaken for one of theirs.
const QString kPhoneA = QStringLiteral("13800000001");
const QString kPhoneB = QStringLiteral("13800000002");
const QString kPhoneC = QStringLiteral("13800000003");

// The answer shape for the register and sign-in checks; a reset check is answered with a bare
// boolean instead. The message is left out when empty, which makes the form fall back on its own
// text.
QJsonObject accountCheck(bool exists, const QString& message = {}) {
    QJsonObject o{{"appAccountExists", exists}};
    if (!message.isEmpty()) o.insert("message", message);
    return o;
}

// The process's REST client pointed at a server whose answers the test
// releases one by one.
class HeldAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config = AppConfig::builtIn();
        // The server is a member and listens from its constructor on, so its port is known by now.
        config.apiBaseUrl = server.apiUrl();
        AppConfig::replace(config);
        if (!UserStorage::instance().isInitialized()) UserStorage::instance().init();
        UserStorage::instance().clearAll(false);
    }
    void TearDown() override {
        UserStorage::instance().clearAll(false);
        AppConfig::replace(AppConfig::builtIn());
    }

    // `n` is the total since the test began, with answered requests included, as the server keeps
    // them all.
    void waitForRequests(size_t n) {
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() >= n; })) << server.requests().size();
    }
    // Holds until a later check, asked for after the answers given so far
    // were sent, has come back: the earlier answers have been handled by then.
    template <typename Form>
    void barrier(const std::function<bool(const Form&)>& applied) {
        // A second form does the asking, so the form under test gets no further input that could
        // change its state.
        Form other;
        // The next request will get this index, which holds as long as the requests made before
        // have all arrived.
        const size_t index = server.requests().size();
        other.onPhoneChanged(kPhoneC);
        waitForRequests(index + 1);
        // Each answer is the opposite of the form's starting value: phoneExists starts true for a
        // reset and false for a registration. The change therefore proves that the answer was
        // applied.
        if constexpr (std::is_same_v<Form, ForgotPasswordNotifier>)
            server.answerOk(index, false);
        else
            server.answerOk(index, accountCheck(true));
        ASSERT_TRUE(test::waitUntil([&] { return applied(other); }));
    }

    test::HeldApiServer server;
};

TEST_F(HeldAnswersTest, RegisterDropsTheLateAnswerForAnOlderNumber) {
    RegisterNotifier form;
    form.onPhoneChanged(kPhoneA);
    form.onPhoneChanged(kPhoneB);
    // Both checks have to be waiting before the newer one, index 1, is answered ahead of index 0.
    waitForRequests(2);
    server.answerOk(1, accountCheck(true));
    ASSERT_TRUE(test::waitUntil([&] { return form.state().phoneExists; }));
    EXPECT_EQ(form.state().phoneError, QStringLiteral("该手机号已注册"));

    server.answerOk(0, accountCheck(false));  // late, for the number typed before
    // Without this wait the expectations below could run before the late answer was handled, and
    // would then pass without proving anything.
    barrier<RegisterNotifier>([](const RegisterNotifier& f) { return f.state().phoneExists; });
    EXPECT_TRUE(form.state().phoneExists);
    EXPECT_EQ(form.state().phoneError, QStringLiteral("该手机号已注册"));
    // The format of B is fine; validation fails because the check has found the number taken.
    EXPECT_FALSE(form.validatePhone(kPhoneB));
}

TEST_F(HeldAnswersTest, ResetDropsTheLateAnswerForAnOlderNumber) {
    ForgotPasswordNotifier form;
    form.onPhoneChanged(kPhoneA);
    form.onPhoneChanged(QStringLiteral("1380000000"));  // no check below 11 characters
    form.onPhoneChanged(kPhoneB);
    // A and B caused one request each and the ten-digit text none, so the check for B has index 1.
    waitForRequests(2);
    server.answerOk(1, false);
    ASSERT_TRUE(test::waitUntil([&] { return !form.state().phoneExists; }));
    EXPECT_EQ(form.state().phoneError, QStringLiteral("该手机号未注册"));

    server.answerOk(0, true);  // late, for the number typed before
    barrier<ForgotPasswordNotifier>([](const ForgotPasswordNotifier& f) { return !f.state().phoneExists; });
    EXPECT_FALSE(form.state().phoneExists);
    EXPECT_EQ(form.state().phoneError, QStringLiteral("该手机号未注册"));
}

TEST_F(HeldAnswersTest, SignInCheckDecidesTheSmsValidationForTheTypedNumberOnly) {
    LoginNotifier form;
    form.onAccountChanged(kPhoneA);
    form.onAccountChanged(kPhoneB);
    waitForRequests(2);
    server.answerOk(1, accountCheck(false));
    ASSERT_TRUE(test::waitUntil([&] { return !form.state().phoneExists; }));
    // The form's own text, used because the answer carried no message. The last answer of this
    // test brings one, and that is shown instead.
    EXPECT_EQ(form.state().accountError, QStringLiteral("该账号不存在"));

    // Unregistered: the SMS form stops at the account, before the code.
    EXPECT_FALSE(form.validateInputs(kPhoneB, QString(), QString()));
    EXPECT_EQ(form.state().accountError, QStringLiteral("该手机号未注册，请先注册"));
    EXPECT_FALSE(form.state().codeError);

    server.answerOk(0, accountCheck(true));  // late, for the older number
    // A register form serves as the barrier, because the barrier types through onPhoneChanged
    // while the sign-in form takes its text through onAccountChanged.
    barrier<RegisterNotifier>([](const RegisterNotifier& f) { return f.state().phoneExists; });
    EXPECT_FALSE(form.state().phoneExists);

    form.onAccountChanged(kPhoneA);
    // Two checks came from this form and one from the barrier, so the new one is the fourth, at
    // index 3.
    waitForRequests(4);
    server.answerOk(3, accountCheck(false, QStringLiteral("账号已注销")));
    ASSERT_TRUE(test::waitUntil([&] { return form.state().accountError.has_value(); }));
    EXPECT_EQ(form.state().accountError, QStringLiteral("账号已注销"));
}

TEST_F(HeldAnswersTest, RegisterFailureGoesToTheFieldItsTextNames) {
    // The text of the refusal picks the field: a mention of the code leads to the code field, one
    // of the enterprise to the invite code field, and the rest falls to the phone.
    const struct {
        const char* msg;
        std::optional<QString> RegisterState::*field;
    } cases[] = {
        {"验证码错误", &RegisterState::codeError},
        {"Invalid CAPTCHA", &RegisterState::codeError},
        {"企业号不存在", &RegisterState::inviteCodeError},
        {"enterprise code expired", &RegisterState::inviteCodeError},
        {"Enterprise code expired", &RegisterState::phoneError},  // case as written
        {"该手机号已注册", &RegisterState::phoneError},
    };
    // Runs on across the rows, since one server collects the requests of all the forms and each
    // row adds exactly one.
    size_t index = 0;
    for (const auto& c : cases) {
        RegisterNotifier form;
        form.toggleAgreement(true);
        // A QCoro task runs at once up to its first suspension. Keeping it unawaited lets the test
        // see isLoading while the answer is still held.
        QCoro::Task<> task = form.submitRegister(kPhoneA, QStringLiteral("123456"), QStringLiteral("ABC123"));
        EXPECT_TRUE(form.state().isLoading);
        waitForRequests(index + 1);
        // The HTTP status stays 200 here, so the form has to recognise the failure from the
        // envelope.
        server.answerFailure(index++, QString::fromUtf8(c.msg));
        test::run(std::move(task));
        EXPECT_EQ(form.state().*c.field, QString::fromUtf8(c.msg)) << c.msg;
        EXPECT_EQ(form.state().registerResult, RegisterResult::failed);
        EXPECT_FALSE(form.state().isLoading);
    }
}

TEST_F(HeldAnswersTest, ResetFailureGoesToTheFieldItsTextNames) {
    // A reset has a password field too, so a refusal about the password goes under the new
    // password.
    const struct {
        const char* msg;
        std::optional<QString> ForgotPasswordState::*field;
    } cases[] = {
        {"验证码已过期，请重新获取", &ForgotPasswordState::codeError},
        {"captcha mismatch", &ForgotPasswordState::codeError},
        {"密码需为8-32位，且包含字母和数字", &ForgotPasswordState::newPasswordError},
        {"该手机号未注册", &ForgotPasswordState::phoneError},
    };
    size_t index = 0;
    for (const auto& c : cases) {
        ForgotPasswordNotifier form;
        // No agreement is given first; unlike registration, a reset sends its request without one.
        QCoro::Task<bool> task = form.submitReset(kPhoneA, QStringLiteral("123456"), QStringLiteral("abcdefg1"));
        waitForRequests(index + 1);
        server.answerFailure(index++, QString::fromUtf8(c.msg));
        EXPECT_FALSE(test::run(std::move(task)));
        EXPECT_EQ(form.state().*c.field, QString::fromUtf8(c.msg)) << c.msg;
        EXPECT_FALSE(form.state().isLoading);
    }
}

TEST_F(HeldAnswersTest, ResetWithoutNetworkSaysSoUnderThePhone) {
    // Port 0 lets the system pick a free port. Once the socket is closed nothing listens there, so
    // the connection is refused quickly instead of running into a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // Copies the current settings and changes the base URL alone; TearDown puts the built-in
    // configuration back.
    AppConfig config = AppConfig::instance();
    config.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
    AppConfig::replace(config);

    ForgotPasswordNotifier form;
    EXPECT_FALSE(test::run(form.submitReset(kPhoneA, QStringLiteral("123456"), QStringLiteral("abcdefg1"))));
    // There is no server text to sort by field here, so the form shows its own message under the
    // phone.
    EXPECT_EQ(form.state().phoneError, QStringLiteral("网络连接失败，请检查网络后重试"));
    EXPECT_FALSE(form.state().isLoading);
}

TEST_F(HeldAnswersTest, SignInSendCodeFailureShowsItsOwnText) {
    LoginNotifier form;
    form.toggleAgreement(true);
    QCoro::Task<bool> task = form.sendCode(kPhoneA);
    // The request is held, so the sending flag can be observed before the answer ends it.
    EXPECT_TRUE(form.state().isSendingCode);
    waitForRequests(1);
    server.answerFailure(0, QStringLiteral("验证码发送过于频繁，请稍后再试"), 429);
    EXPECT_FALSE(test::run(std::move(task)));
    // Unlike a failed submit, a failed send drops the server's wording and shows a fixed text.
    EXPECT_EQ(form.state().codeError, QStringLiteral("发送验证码失败，请重试"));
    EXPECT_FALSE(form.state().isSendingCode);
    EXPECT_EQ(form.state().countdown, 0);
}

}  // namespace
}  // namespace velora
