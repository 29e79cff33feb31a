// The signed-in account's profile and the user search.
#include "api_fixture.h"

#include <QJsonDocument>
#include <QUrl>

namespace velora::test {
namespace {

// Two accounts are seeded so that each edit made with A's token can be checked against B, whose
// profile has to keep its starting values.
TEST_F(AccountApiTest, ProfileEditsChangeOnlyTheCallersAccount) {
    const QString a = seedAccount("13900000001");
    seedAccount("13900000002");
    const QString tokenA = tokenFor("13900000001");
    const QString tokenB = tokenFor("13900000002");

    const Answer profile = get("/customer/profile/current", tokenA);
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile.object().value("accountId").toInteger(), a.toLongLong());
    EXPECT_EQ(profile.object().value("phone").toString(), "13900000001");
    EXPECT_EQ(profile.object().value("phoneMasked").toString(), "139****0001");
    // The starting nickname ends in the last four digits of the phone, which is why B's is
    // expected to end in 0002.
    EXPECT_EQ(profile.object().value("nickname").toString(), "用户0001");

    // The blanks around the name are trimmed before it is stored.
    const Answer nick = put("/customer/profile/nickname", {{"nickname", " 小林 "}}, tokenA);
    ASSERT_TRUE(nick.ok()) << nick.msg().toStdString();
    EXPECT_EQ(nick.object().value("nickname").toString(), "小林");
    const Answer gender = put("/customer/profile/gender", {{"gender", 2}}, tokenA);
    EXPECT_EQ(gender.object().value("gender").toInt(), 2);
    const Answer username = put("/customer/profile/username", {{"username", "lin_2024"}}, tokenA);
    ASSERT_TRUE(username.ok()) << username.msg().toStdString();
    EXPECT_EQ(username.object().value("username").toString(), "lin_2024");
    // The new username has to work for sign-in at once, not just show up in the profile.
    EXPECT_TRUE(loginPassword("lin_2024", kPassword).ok());

    // B's account is untouched, and B cannot take A's username.
    const QJsonObject b = get("/customer/profile/current", tokenB).object();
    EXPECT_EQ(b.value("nickname").toString(), "用户0002");
    EXPECT_EQ(b.value("gender").toInt(), 0);
    // The upper-case spelling of A's username is refused too, so names that differ only in case
    // count as the same name.
    EXPECT_FALSE(put("/customer/profile/username", {{"username", "LIN_2024"}}, tokenB).ok());
    // Without a token the envelope code is 401.
    EXPECT_EQ(put("/customer/profile/nickname", {{"nickname", "x"}}).code(), 401);
}

// Each bad value goes to its own endpoint with a valid token, so a missing sign-in cannot be the
// cause of the refusal.
TEST_F(AccountApiTest, ProfileEditsRefuseBadValues) {
    seedAccount("13900000001");
    const QString token = tokenFor("13900000001");
    struct Case {
        const char* path;
        QJsonObject body;
    };
    // The cases cover blank text, 33 characters, a wrong JSON type, a username that starts with a
    // digit, is too short, looks like a phone number or holds a space, a gender out of range, as a
    // string or as a fraction, and a phone number beginning with 129.
    const Case cases[] = {
        {"/customer/profile/nickname", {{"nickname", "   "}}},
        {"/customer/profile/nickname", {{"nickname", QString(33, QChar(0x6797))}}},
        {"/customer/profile/nickname", {{"nickname", 5}}},
        {"/customer/profile/username", {{"username", "1abc"}}},
        {"/customer/profile/username", {{"username", "ab"}}},
        {"/customer/profile/username", {{"username", "13900000002"}}},
        {"/customer/profile/username", {{"username", "has space"}}},
        {"/customer/profile/gender", {{"gender", 3}}},
        {"/customer/profile/gender", {{"gender", "1"}}},
        {"/customer/profile/gender", {{"gender", 1.5}}},
        {"/customer/profile/phone", {{"phone", "12900000001"}, {"captcha", "123456"}}},
    };
    for (const Case& c : cases) {
        const Answer refused = put(c.path, c.body, token);
        // A refusal still travels as HTTP 200; the failure is in the envelope, which ok()
        // reflects.
        EXPECT_EQ(refused.status, 200);
        EXPECT_FALSE(refused.ok()) << c.path << " " << QJsonDocument(c.body).toJson().toStdString();
    }
    // Read back afterwards, because a refused call could still have written part of its value.
    const QJsonObject after = get("/customer/profile/current", token).object();
    EXPECT_EQ(after.value("nickname").toString(), "用户0001");
    EXPECT_EQ(after.value("gender").toInt(), 0);
}

// A code belongs to the number it was sent to. The test tries a code of the old number, then a
// number that another account holds, and last a free number with its own code.
TEST_F(AccountApiTest, PhoneChangeNeedsACodeSentToTheNewNumber) {
    seedAccount("13900000001");
    seedAccount("13900000002");
    const QString token = tokenFor("13900000001");
    const QString oldCode = smsCode("13900000001");
    EXPECT_TRUE(put("/customer/profile/phone", {{"phone", "13900000003"}, {"captcha", oldCode}}, token).msg().contains("验证码"));
    // The code is the right one for this number, so the refusal comes from the number being taken.
    EXPECT_FALSE(put("/customer/profile/phone", {{"phone", "13900000002"}, {"captcha", smsCode("13900000002")}}, token).ok());
    const Answer changed = put("/customer/profile/phone", {{"phone", "13900000003"}, {"captcha", smsCode("13900000003")}}, token);
    ASSERT_TRUE(changed.ok()) << changed.msg().toStdString();
    EXPECT_EQ(changed.object().value("phoneMasked").toString(), "139****0003");
    EXPECT_TRUE(loginPassword("13900000003", kPassword).ok());
    // The account moved with its number, so the old one now finds no account at all.
    EXPECT_EQ(loginPassword("13900000001", kPassword).msg(), "该账号不存在");
}

TEST_F(AccountApiTest, UserSearchFindsOneUserByPhoneOrUsernameWithoutTheFullPhone) {
    const QString b = seedAccount("13900000002");
    seedAccount("13900000001");
    const QString token = tokenFor("13900000001");
    const QString username = get("/customer/profile/current", tokenFor("13900000002")).object().value("username").toString();
    // The padded keyword shows that blanks are trimmed. Percent-encoding carries them intact
    // through the query string.
    for (const QString& keyword : {QStringLiteral("13900000002"), username, QStringLiteral(" 13900000002 ")}) {
        const Answer found = get(QStringLiteral("/customer/user/search?keyword=") + QUrl::toPercentEncoding(keyword), token);
        ASSERT_TRUE(found.ok());
        const QJsonObject user = found.object();
        // The fallback is the opposite of the expected value, so a missing field fails the check
        // instead of passing by default.
        EXPECT_EQ(user.value("found").toBool(false), true) << keyword.toStdString();
        EXPECT_EQ(user.value("imUserId").toString(), b);
        EXPECT_EQ(user.value("phoneMasked").toString(), "139****0002");
        // The full number must be absent even though the caller typed it as the keyword.
        EXPECT_TRUE(user.value("phone").isUndefined());
    }
    // A leading part of a number matches nobody, so the search cannot be used to list users digit
    // by digit.
    EXPECT_EQ(get("/customer/user/search?keyword=1390000", token).object().value("found").toBool(true), false);
    EXPECT_EQ(get("/customer/user/search?keyword=13900000002").code(), 401);
}

}  // namespace
}  // namespace velora::test
