/*
 * Runs the register, reset and sign-in forms against a development server, so that their requests,
 * the server's refusals and the resulting state are checked together. The tests seed the accounts
 * they need, drive a notifier the way a page would, and wait for its coroutine to finish or its
 * state to change. Where a valid SMS code is needed, it is fetched through the server's control
 * endpoint after the form has asked for one. The forms share the fixture's provider container,
 * which makes the sign-in they cause visible to the test.
 */
#include "api_fixture.h"

#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/auth/presentation/providers/forgot_password_provider.h"
#include "features/auth/presentation/providers/login_provider.h"
#include "features/auth/presentation/providers/register_provider.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"

#include "../support/devserver_session.h"
#include "../support/test_util.h"

namespace velora {
namespace {

// A fresh devserver with the process's REST client, store and chat SDK
// pointed at it; the forms read the sign-in holder from their own container.
class FormsServerTest : public test::AccountApiTest {
protected:
    static constexpr const char* kPhone = "13900000011";

    void SetUp() override {
        // The next line asks the base fixture's server for its URL and port, so the base is set up
        // first.
        test::AccountApiTest::SetUp();
        test::useDevServer(server.apiUrl(QStringLiteral("/api")), server.apiPort());
    }
    void TearDown() override {
        // Drops the providers while the process still points at this test's server.
        container.reset();
        test::leaveDevServer();
    }

    // Hands the forms the fixture's own container, so the sign-in state they write can be read
    // from it afterwards.
    AccountFormDeps deps() { return AccountFormDeps{.container = container.get()}; }

    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    const QString phone = QString::fromLatin1(kPhone);
};

TEST_F(FormsServerTest, RegistrationSignsTheNewAccountIn) {
    // Declared before the form, so virtual time is in place when the countdown starts and is
    // removed after the form is gone.
    ScopedVirtualClock clock;
    RegisterNotifier form(deps());
    form.toggleAgreement(true);
    ASSERT_TRUE(test::run(form.sendCode(phone))) << form.state().codeError.value_or("").toStdString();
    EXPECT_EQ(form.state().countdown, 60);
    clock->advance(std::chrono::milliseconds(1'000));
    EXPECT_EQ(form.state().countdown, 59);

    // Registration needs the code the server has just issued; a made-up one such as "000000" is
    // refused, as the next test shows.
    const QString code = control(QStringLiteral("/sms-code?phone=") + phone).object().value("code").toString();
    test::run(form.submitRegister(phone, code, QString::fromLatin1(kCode)));
    EXPECT_EQ(form.state().registerResult, RegisterResult::success) << form.state().phoneError.value_or("").toStdString();
    EXPECT_FALSE(form.state().isLoading);
    // A sign-in has to appear in two places, the auth provider of this container and the user
    // store of the process.
    EXPECT_TRUE(container->read(authProvider)->state().isLoggedIn);
    EXPECT_TRUE(UserStorage::instance().isLoggedIn());

    form.resetState();
    EXPECT_EQ(form.state(), RegisterState{});
    // A countdown that survived the reset would tick during these two seconds and write its
    // seconds into the cleared state.
    clock->advance(std::chrono::milliseconds(2'000));  // the countdown ended with the reset
    EXPECT_EQ(form.state().countdown, 0);
}

TEST_F(FormsServerTest, RegistrationRoutesTheServersRefusals) {
    seedAccount(QStringLiteral("13900000012"));
    // Each row names, through a pointer to member, the state field in which the refusal has to
    // appear.
    const struct {
        QString phone;
        QString enterpriseCode;
        QString message;
        std::optional<QString> RegisterState::*field;
    } cases[] = {
        {phone, QString::fromLatin1(kCode), QStringLiteral("验证码"), &RegisterState::codeError},
        {phone, QStringLiteral("ZZZZZZ"), QStringLiteral("企业号不存在"), &RegisterState::inviteCodeError},
        {QStringLiteral("13900000012"), QString::fromLatin1(kCode), QStringLiteral("该手机号已注册"),
         &RegisterState::phoneError},
    };
    for (const auto& c : cases) {
        RegisterNotifier form(deps());
        form.toggleAgreement(true);
        // The code "000000" is wrong in every row. The unknown enterprise code and the registered
        // phone are reported all the same, so the server names those two ahead of the wrong code.
        test::run(form.submitRegister(c.phone, QStringLiteral("000000"), c.enterpriseCode));
        const std::optional<QString>& shown = form.state().*c.field;
        ASSERT_TRUE(shown) << c.message.toStdString();
        // Compares a fragment, because the first row gives just the word for the code and not the
        // server's full sentence.
        EXPECT_TRUE(shown->contains(c.message)) << shown->toStdString();
        EXPECT_EQ(form.state().registerResult, RegisterResult::failed);
    }
}

TEST_F(FormsServerTest, PasswordResetTakesEffectAndWrongCodesGoUnderTheCode) {
    seedAccount(phone);
    ForgotPasswordNotifier form(deps());
    form.onPhoneChanged(phone);
    ASSERT_TRUE(test::waitUntil([&] { return form.state().phoneExists && !form.state().phoneError; }));

    // A wrong code ends this attempt with an error under the code field; the same form then goes
    // on to send a code and complete the reset.
    EXPECT_FALSE(test::run(form.submitReset(phone, QStringLiteral("000000"), QStringLiteral("NewPass123"))));
    EXPECT_TRUE(form.state().codeError.value_or("").contains(QStringLiteral("验证码")));

    ASSERT_TRUE(test::run(form.sendCode(phone)));
    const QString code = control(QStringLiteral("/sms-code?phone=") + phone).object().value("code").toString();
    EXPECT_TRUE(test::run(form.submitReset(phone, code, QStringLiteral("NewPass123"))));
    EXPECT_FALSE(form.state().isLoading);
    // Both sign-ins are needed: the new password working shows that the reset reached the server,
    // the old one failing shows that it was replaced.
    EXPECT_TRUE(loginPassword(phone, QStringLiteral("NewPass123")).ok());
    EXPECT_FALSE(loginPassword(phone, QString::fromLatin1(kPassword)).ok());
}

// Registration sends codes only to new numbers, a reset only to registered ones.
TEST_F(FormsServerTest, RegisterAndResetRefuseToSendACodeToTheOtherSidesNumbers) {
    seedAccount(phone);
    const QString newcomer = QStringLiteral("13900000019");

    RegisterNotifier registering(deps());
    registering.toggleAgreement(true);
    registering.onPhoneChanged(phone);
    ASSERT_TRUE(test::waitUntil([&] { return registering.state().phoneExists; }));
    // The check's answer is already in the state here, so the form turns the number down and no
    // countdown starts.
    EXPECT_FALSE(test::run(registering.sendCode(phone)));
    EXPECT_EQ(registering.state().phoneError, QStringLiteral("该手机号已注册"));
    EXPECT_EQ(registering.state().countdown, 0);

    ForgotPasswordNotifier resetting(deps());
    resetting.onPhoneChanged(newcomer);
    // A reset form starts with phoneExists true, so seeing it false means that the server's answer
    // has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return !resetting.state().phoneExists; }));
    EXPECT_FALSE(test::run(resetting.sendCode(newcomer)));
    EXPECT_EQ(resetting.state().phoneError, QStringLiteral("该手机号未注册"));
    EXPECT_EQ(resetting.state().countdown, 0);
}

TEST_F(FormsServerTest, BindInviteCodeWithTheStoppedSignInsToken) {
    seedAccount(phone, QString::fromLatin1(kPassword), QString());
    const QString token = tokenFor(phone);
    ASSERT_FALSE(token.isEmpty());
    LoginNotifier form(deps());
    // Nobody is signed in through this container, so the token is passed explicitly. The refused
    // code leaves the token usable, and the same one binds the valid code next.
    EXPECT_EQ(test::run(form.bindInviteCode(QStringLiteral("ZZZZZZ"), token)).message, QStringLiteral("企业号不存在"));
    EXPECT_TRUE(test::run(form.bindInviteCode(QString::fromLatin1(kCode), token)).ok);
}

TEST_F(FormsServerTest, SignInChecksTheTypedPhoneBeforeSendingACode) {
    seedAccount(phone);
    LoginNotifier form(deps());
    form.toggleAgreement(true);
    form.onAccountChanged(QStringLiteral("13900000019"));
    ASSERT_TRUE(test::waitUntil([&] { return !form.state().phoneExists; }));
    EXPECT_FALSE(test::run(form.sendCode(QStringLiteral("13900000019"))));
    // Asking for a code gives this longer text, which tells the user to register first.
    EXPECT_EQ(form.state().accountError, QStringLiteral("该手机号未注册，请先注册"));

    form.onAccountChanged(phone);
    ASSERT_TRUE(test::waitUntil([&] { return form.state().phoneExists; }));
    EXPECT_TRUE(test::run(form.sendCode(phone)));
    // The full 60 seconds appear once a code has really been sent; the refused sends above leave
    // the countdown at 0.
    EXPECT_EQ(form.state().countdown, 60);
}

}  // namespace
}  // namespace velora
