// Sign-in by password and SMS code, registration, password reset, sessions.
#include "api_fixture.h"

#include "devserver/server/account_store.h"

#include <QRegularExpression>

#include <functional>

namespace velora::test {
namespace {

// Signs in once by phone and once by username, then uses the first token to read the session back.
// loginPassword() stands for the client's side of the encryption.
TEST_F(AccountApiTest, PasswordSignInByPhoneOrUsernameWithTheRsaRoundTrip) {
    const QString id = seedAccount("13900000001");
    // The key is served without a token (sign-in needs it), as PEM.
    const Answer key = get("/auth/public-key");
    ASSERT_TRUE(key.ok());
    // The client has to parse this key before it can encrypt a password, so the PEM header is part
    // of the contract.
    EXPECT_TRUE(key.object().value("publicKey").toString().startsWith("-----BEGIN PUBLIC KEY-----"));

    const Answer byPhone = loginPassword("13900000001", kPassword);
    ASSERT_TRUE(byPhone.ok()) << byPhone.msg().toStdString();
    const QJsonObject answer = byPhone.object();
    EXPECT_EQ(answer.value("accountId").toInteger(), id.toLongLong());
    EXPECT_EQ(answer.value("phone").toString(), "13900000001");
    // Booleans in these answers are read with the opposite value as fallback, so a field that is
    // left out fails the test.
    EXPECT_EQ(answer.value("enterpriseBound").toBool(false), true);
    EXPECT_EQ(answer.value("enterpriseAvailable").toBool(false), true);
    EXPECT_EQ(answer.value("enterpriseRole").toString(), "MEMBER");
    EXPECT_GT(answer.value("expiresIn").toInteger(), 0);
    const QString token = answer.value("token").toString();
    EXPECT_EQ(token.size(), 64);

    const QString username = answer.value("username").toString();
    // The username comes from the previous answer, since the server chose it when the account was
    // seeded.
    const Answer byUsername = loginPassword(username, kPassword);
    ASSERT_TRUE(byUsername.ok()) << byUsername.msg().toStdString();
    EXPECT_NE(byUsername.object().value("token").toString(), token);  // a session of its own

    const Answer current = get("/customer/auth/current", token);
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current.object().value("hasPassword").toBool(false), true);
    EXPECT_EQ(current.object().value("accountId").toInteger(), id.toLongLong());
}

// The exact wording is compared because the sign-in forms choose their next step by it. A changed
// text would break them even where the refusal itself is right.
TEST_F(AccountApiTest, PasswordSignInRefusalsCarryTheTextsTheFormsRouteOn) {
    seedAccount("13900000001");
    // The first of five allowed tries leaves four.
    EXPECT_EQ(loginPassword("13900000001", "Wrong12345").msg(), "密码错误，还剩4次尝试机会");
    EXPECT_EQ(loginPassword("13900000009", kPassword).msg(), "该账号不存在");
    EXPECT_EQ(loginPassword("nosuchuser", kPassword).msg(), "该账号不存在");
    // A password that was not encrypted with the served key never signs in.
    for (const QString& password : {QString::fromLatin1(kPassword), QStringLiteral("bm67UYTuQ8jjoBXf"), QString()}) {
        const Answer plain = post("/customer/auth/app/login/password", {{"principal", "13900000001"}, {"password", password}});
        EXPECT_EQ(plain.status, 200);
        EXPECT_FALSE(plain.ok()) << password.toStdString();
        EXPECT_TRUE(plain.object().value("token").isUndefined());
    }
    // An account made by SMS has no password to sign in with.
    ASSERT_TRUE(control("/accounts", {{"phone", "13900000002"}, {"enterpriseCode", kCode}}).ok());
    EXPECT_TRUE(loginPassword("13900000002", kPassword).msg().contains("验证码登录"));
}

// Follows one lock from the first wrong guess to its end, moving the server's clock instead of
// waiting.
TEST_F(AccountApiTest, FiveWrongPasswordsLockPasswordSignInForFiveMinutes) {
    // The username is fixed here so that the lock can be tried under the account's second name
    // further down.
    ASSERT_TRUE(control("/accounts", {{"phone", "13900000001"}, {"password", kPassword}, {"username", "locked01"},
                                      {"enterpriseCode", kCode}}).ok());
    // Guesses one to four answer with 4, 3, 2 and 1 tries left; the fifth, after the loop, sets
    // the lock.
    for (int left = 4; left >= 1; --left)
        EXPECT_EQ(loginPassword("13900000001", "Wrong12345").msg(), QStringLiteral("密码错误，还剩%1次尝试机会").arg(left));
    EXPECT_EQ(loginPassword("13900000001", "Wrong12345").msg(), "密码错误次数过多，账号已锁定5分钟");
    // While locked the right password is refused too, by either name, and
    // the text counts the minutes down.
    EXPECT_EQ(loginPassword("13900000001", kPassword).msg(), "账号已锁定，请5分钟后再试");
    // With 2 minutes and 1 second gone, just under 3 minutes remain, and the text rounds up to 3.
    setClockOffset(2 * 60 * 1000 + 1000);
    EXPECT_EQ(loginPassword("locked01", kPassword).msg(), "账号已锁定，请3分钟后再试");
    EXPECT_TRUE(loginPassword("velora01", kDemoPassword).ok());  // other accounts are not locked

    // The offset now covers the whole five minutes of the lock, so the right password is accepted
    // again.
    setClockOffset(5 * 60 * 1000);
    ASSERT_TRUE(loginPassword("13900000001", kPassword).ok());
    // A success starts the count again.
    EXPECT_EQ(loginPassword("13900000001", "Wrong12345").msg(), "密码错误，还剩4次尝试机会");
}

// The phone, code and id rules take the whole text: "$" alone would let a
// final line break through, and digits are ASCII digits.
TEST(AccountTextRules, OnlyTheWholeTextMatches) {
    using namespace devserver;
    // Full-width digits count as digits in Unicode, and QChar::isDigit() accepts them, so a check
    // built on it would let this number pass.
    const QString fullWidthPhone = QStringLiteral("１３８００００００００１");
    // The rule is held as a std::function so that plain functions and the lambda around
    // decimalIdOf(), which returns an optional, fit in one table.
    struct Case {
        const char* rule;
        std::function<bool(const QString&)> accepts;
        QString good;
        QList<QString> bad;
    };
    const QList<Case> cases{
        {"phone", isPhoneNumber, "13800000001",
         {"13800000001\n", "13800000001\r\n", " 13800000001", "13800000001 ", fullWidthPhone, "12800000001"}},
        {"sms code", isSmsCodeText, "012345", {"012345\n", "012345\r\n", " 012345", QStringLiteral("０１２３４５"), "01234"}},
        {"enterprise code", isEnterpriseCodeText, "TEST01",
         {"TEST01\n", "TEST01\r\n", " TEST01", QStringLiteral("ＴＥＳＴ０１"), "TEST-1"}},
        {"id", [](const QString& t) { return decimalIdOf(t).has_value(); }, "10001",
         {"10001\n", "10001\r\n", " 10001", QStringLiteral("１０００１"), "+10001", "010001", "0"}},
        {"username", isAcceptableUsername, "velora01", {"velora01\n", "velora01\r\n", " velora01"}},
    };
    // The good text goes first: a rule that refused everything would otherwise pass all the bad
    // cases. For ids, a plus sign, a leading zero and zero itself are refused as well, so an id
    // has one spelling.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.accepts(c.good)) << c.rule;
        for (const QString& text : c.bad) EXPECT_FALSE(c.accepts(text)) << c.rule << " [" << text.toStdString() << "]";
    }
    // Zero is never a valid id, so it can serve as the fallback that makes a failed parse visible.
    EXPECT_EQ(decimalIdOf("10001").value_or(0), 10001);
}

// Sends the same number with a trailing line break through each way in: the control call, the SMS
// request and registration. If one let it through, "13800000001" and its twin with the break could
// become two accounts.
TEST_F(AccountApiTest, APhoneWithAFinalLineBreakMakesNoSecondAccount) {
    const QString withBreak = QStringLiteral("13800000001\n");
    EXPECT_FALSE(control("/accounts", {{"phone", withBreak}, {"password", kPassword}}).ok());
    // %0A is the line break in percent-encoded form.
    EXPECT_FALSE(get("/captcha/sms?phone=13800000001%0A").ok());
    const Answer registered = post("/customer/auth/app/register",
                                   {{"phone", withBreak}, {"captcha", "123456"}, {"enterpriseCode", kCode}});
    // No code was sent to this number, yet the answer is about the phone format, so the format is
    // checked before the code.
    EXPECT_EQ(registered.msg(), "手机号格式不正确");
    EXPECT_FALSE(post("/chat/enterprise-code/bind", {{"enterpriseCode", QStringLiteral("TEST01\n")}},
                      tokenFor("velora02", kDemoPassword)).ok());
    // Counting the accounts catches a call that reports failure but still creates one.
    EXPECT_EQ(control("/state").object().value("accounts").toArray().size(), 2);  // the demo accounts only
}

// Takes one code through its life: issued, a second request refused, a wrong guess, a successful
// sign-in, and a refused second use.
TEST_F(AccountApiTest, SmsCodesAreSixDigitsSingleUseAndRateLimited) {
    seedAccount("13900000001");
    const QString code = smsCode("13900000001");
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(code).hasMatch()) << code.toStdString();
    // A second code within a minute is refused.
    const Answer again = get("/captcha/sms?phone=13900000001");
    EXPECT_FALSE(again.ok());
    EXPECT_TRUE(again.msg().contains("验证码"));
    EXPECT_FALSE(get("/captcha/sms?phone=12345").ok());

    // Picks a value that differs from the real code whatever that is, so the wrong guess cannot be
    // right by chance.
    const QString wrong = code == "000000" ? "111111" : "000000";
    const Answer bad = post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", wrong}});
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.msg().contains("验证码")) << bad.msg().toStdString();
    // This passes only if the wrong guess just before did not use up the code.
    const Answer good = post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", code}});
    ASSERT_TRUE(good.ok()) << good.msg().toStdString();
    EXPECT_FALSE(good.object().value("token").toString().isEmpty());
    // Exactly the request that has just succeeded, so the difference lies in the code being spent.
    const Answer reused = post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", code}});
    EXPECT_FALSE(reused.ok());
    EXPECT_TRUE(reused.msg().contains("验证码"));
    // An unregistered phone is refused before any code is looked at.
    EXPECT_EQ(post("/customer/auth/app/login/sms", {{"phone", "13900000009"}, {"captcha", "123456"}}).msg(), "该账号不存在");
}

// Two separate ways for a code to end: by age, and by too many wrong guesses. The first half uses
// the clock, the second leaves it alone.
TEST_F(AccountApiTest, SmsCodesExpireAfterFiveMinutesAndDieAfterFiveWrongGuesses) {
    seedAccount("13900000001");
    const QString expiring = smsCode("13900000001");
    // One second past the five-minute limit.
    setClockOffset(5 * 60 * 1000 + 1000);
    const Answer late = post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", expiring}});
    EXPECT_FALSE(late.ok());
    EXPECT_TRUE(late.msg().contains("验证码"));

    // The moved clock also puts the first request more than a minute back, so a new code can be
    // asked for without meeting the rate limit.
    const QString code = smsCode("13900000001");
    const QString wrong = code == "000000" ? "111111" : "000000";
    // The answers are not looked at here; what counts is that the right code no longer works after
    // the fifth guess.
    for (int i = 0; i < 5; ++i) post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", wrong}});
    const Answer guessed = post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", code}});
    EXPECT_FALSE(guessed.ok());
    EXPECT_TRUE(guessed.msg().contains("验证码"));
}

// One SMS code is carried through every refusal below and must still register the account at the
// end. That shows the order of the checks: a refusal about the enterprise or the phone does not
// spend the code.
TEST_F(AccountApiTest, RegistrationNeedsAnAvailableEnterpriseCodeAndAFreshSmsCode) {
    ASSERT_TRUE(control("/enterprise-codes", {{"code", "GONE01"}, {"status", "REVOKED"}}).ok());
    ASSERT_TRUE(control("/enterprise-codes", {{"code", "FULL01"}, {"maxUserCount", 1}}).ok());
    // FULL01 admits one user, and this account takes that place.
    seedAccount("13900000005", kPassword, "FULL01");
    seedAccount("13900000006");

    const QString code = smsCode("13900000001");
    auto registerWith = [&](const QString& phone, const QString& captcha, const QString& enterprise) {
        return post("/customer/auth/app/register", {{"phone", phone}, {"captcha", captcha}, {"enterpriseCode", enterprise}});
    };
    // Enterprise refusals name "企业号" and leave the SMS code usable.
    for (const QString& enterprise : {QStringLiteral("NOPE01"), QStringLiteral("GONE01"), QStringLiteral("FULL01"), QString()}) {
        const Answer refused = registerWith("13900000001", code, enterprise);
        EXPECT_FALSE(refused.ok());
        EXPECT_TRUE(refused.msg().contains("企业号")) << enterprise.toStdString() << " " << refused.msg().toStdString();
    }
    const Answer wrongCode = registerWith("13900000001", code == "000000" ? "111111" : "000000", kCode);
    EXPECT_TRUE(wrongCode.msg().contains("验证码")) << wrongCode.msg().toStdString();
    // The code was sent to another number, yet the answer says the phone is registered, so that
    // check comes before the code check.
    EXPECT_TRUE(registerWith("13900000006", code, kCode).msg().contains("已注册"));

    // Works after four enterprise refusals and one wrong guess, which stays below the five guesses
    // that end a code.
    const Answer registered = registerWith("13900000001", code, QStringLiteral("test01"));  // case does not matter
    ASSERT_TRUE(registered.ok()) << registered.msg().toStdString();
    const QJsonObject answer = registered.object();
    EXPECT_EQ(answer.value("enterpriseBound").toBool(false), true);
    EXPECT_EQ(answer.value("enterpriseAvailable").toBool(false), true);
    EXPECT_EQ(answer.value("nickname").toString(), "用户0001");
    const QString token = answer.value("token").toString();
    const Answer profile = get("/customer/profile/current", token);
    EXPECT_EQ(profile.object().value("phoneMasked").toString(), "139****0001");
    // Registration by SMS sets no password. The fallback of true makes a missing field fail.
    EXPECT_EQ(get("/customer/auth/current", token).object().value("hasPassword").toBool(true), false);
    EXPECT_FALSE(registerWith("13900000001", code, kCode).ok());  // the code is used up
    // The answer's data is a bare boolean here, not an object.
    EXPECT_EQ(get("/app/user/exists/13900000001").data(), QJsonValue(true));
    EXPECT_EQ(get("/app/user/exists/13900000002").data(), QJsonValue(false));
}

// A user who picks a weak password should be able to try again with the same code, so the password
// rule has to be checked first.
TEST_F(AccountApiTest, PasswordResetChecksTheRuleBeforeUsingTheCode) {
    seedAccount("13900000001");
    const QString code = smsCode("13900000001");
    auto reset = [&](const QString& captcha, const QString& password) {
        return post("/customer/auth/password/reset",
                    {{"phone", "13900000001"}, {"captcha", captcha}, {"password", encrypt(password)}});
    };
    // Too short, no digit, and 34 characters long (33 letters and a digit). The outer QString
    // turns the joined text into the same type as the other list entries.
    for (const QString& weak : {QStringLiteral("short1"), QStringLiteral("onlyletters"), QString(QString(33, QLatin1Char('a')) + "1")}) {
        const Answer refused = reset(code, weak);
        EXPECT_FALSE(refused.ok());
        EXPECT_TRUE(refused.msg().contains("密码")) << refused.msg().toStdString();
        // A mention of the code here would send the user to ask for a new one although the old one
        // still works.
        EXPECT_FALSE(refused.msg().contains("验证码"));
    }
    EXPECT_TRUE(reset(code == "000000" ? "111111" : "000000", "NewPass999").msg().contains("验证码"));
    // The same code again, after three weak passwords and one wrong guess.
    ASSERT_TRUE(reset(code, "NewPass999").ok());
    // Both sides are checked: the old password has to stop working, and the new one has to start.
    EXPECT_TRUE(loginPassword("13900000001", kPassword).msg().contains("密码错误"));
    EXPECT_TRUE(loginPassword("13900000001", "NewPass999").ok());
    const Answer unknown = post("/customer/auth/password/reset",
                                {{"phone", "13900000009"}, {"captcha", "123456"}, {"password", encrypt("NewPass999")}});
    EXPECT_FALSE(unknown.ok());
}

TEST_F(AccountApiTest, LogoutEndsOnlyThatSessionAndBadTokensAnswer401InsideHttp200) {
    seedAccount("13900000001");
    const QString first = tokenFor("13900000001");
    // A second sign-in to the same account opens a second session and leaves the first one alive.
    const QString second = tokenFor("13900000001");
    ASSERT_TRUE(post("/customer/auth/logout", {}, first).ok());
    // An ended session, no token, a malformed one, and one of the right length that was never
    // issued all have to answer alike.
    for (const QString& token : {first, QString(), QStringLiteral("not-a-token"), QString(64, 'a')}) {
        const Answer refused = get("/customer/auth/current", token);
        EXPECT_EQ(refused.status, 200);
        EXPECT_EQ(refused.code(), 401) << token.toStdString();
        EXPECT_FALSE(refused.envelope.value("success").toBool(true));
    }
    EXPECT_TRUE(get("/customer/auth/current", second).ok());
    // Sessions last 30 days.
    setClockOffset(31LL * 24 * 3600 * 1000);
    EXPECT_EQ(get("/customer/auth/current", second).code(), 401);
}

// Goes from an account without a password to a first password and then to a changed one, all under
// one session token.
TEST_F(AccountApiTest, SettingAndChangingThePasswordOfTheSignedInAccount) {
    ASSERT_TRUE(control("/accounts", {{"phone", "13900000001"}, {"enterpriseCode", kCode}}).ok());
    // SMS is the way in here, since the account has no password yet.
    const QString token = post("/customer/auth/app/login/sms", {{"phone", "13900000001"}, {"captcha", smsCode("13900000001")}})
                              .object().value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    // Letters alone break the password rule, and the refusal must leave the account without a
    // password so that the next call can set the first one.
    EXPECT_FALSE(post("/customer/auth/password", {{"password", encrypt("letters")}}, token).ok());
    ASSERT_TRUE(post("/customer/auth/password", {{"password", encrypt("First1234")}}, token).ok());
    EXPECT_EQ(get("/customer/auth/current", token).object().value("hasPassword").toBool(false), true);
    // Once there is one, only a change that knows it replaces it.
    EXPECT_FALSE(post("/customer/auth/password", {{"password", encrypt("Other1234")}}, token).ok());
    const Answer wrongOld = post("/customer/auth/password/change",
                                 {{"oldPassword", encrypt("Guess1234")}, {"newPassword", encrypt("Second123")}}, token);
    // The text names the old password, so the form can tell this from a new password that is too
    // weak.
    EXPECT_TRUE(wrongOld.msg().contains("原密码")) << wrongOld.msg().toStdString();
    ASSERT_TRUE(post("/customer/auth/password/change",
                     {{"oldPassword", encrypt("First1234")}, {"newPassword", encrypt("Second123")}}, token).ok());
    EXPECT_TRUE(loginPassword("13900000001", "Second123").ok());
    EXPECT_EQ(post("/customer/auth/password", {{"password", encrypt("First1234")}}).code(), 401);
}

}  // namespace
}  // namespace velora::test
