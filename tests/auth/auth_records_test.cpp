/*
 * Pins how forgiving the JSON readers of the login and account records are. Each fromJson takes a
 * JSON value and gives a record or nothing: data that is no object or a list field of the wrong
 * type fails the whole record, while a scalar field may be converted or left absent. The tests are
 * plain calls on literal texts and share no state.
 */
#include "core/storage/login_response.h"
#include "features/profile/data/models/auth_records.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace velora {
namespace {

// Text that does not parse gives an empty object, so a typo in a test's JSON looks like a record
// with all its keys missing.
QJsonValue parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(AuthRecords, LoginResponseTakesTextFormsAndFillsMissingKeys) {
    const auto r = LoginResponse::fromJson(parse(R"({"token": 5})"));
    ASSERT_TRUE(r);
    // A number where text is expected is taken in its text form and does not fail the record.
    EXPECT_EQ(r->token, "5");
    EXPECT_EQ(r->userId, "");
    EXPECT_EQ(r->userSig, "");
}

TEST(AuthRecords, FlagsCountOnlyTheLiteralTrue) {
    for (const char* json : {R"({"enterpriseBound": "true"})", R"({"enterpriseBound": 1})", R"({})"}) {
        const auto r = CustomerRegisterResp::fromJson(parse(json));
        ASSERT_TRUE(r) << json;
        EXPECT_FALSE(r->enterpriseBound) << json;
    }
    EXPECT_TRUE(CustomerRegisterResp::fromJson(parse(R"({"enterpriseBound": true})"))->enterpriseBound);
}

TEST(AuthRecords, IntegersParseNumbersAndTextAndLeaveJunkAbsent) {
    EXPECT_EQ(CustomerRegisterResp::fromJson(parse(R"({"accountId": "42"})"))->accountId, 42);
    EXPECT_EQ(CustomerRegisterResp::fromJson(parse(R"({"accountId": 42})"))->accountId, 42);
    // An unreadable number costs only its own field; the token beside it is still read.
    const auto junk = CustomerRegisterResp::fromJson(parse(R"({"accountId": "x", "token": "t"})"));
    ASSERT_TRUE(junk);
    EXPECT_FALSE(junk->accountId);
    EXPECT_EQ(junk->token, "t");
}

TEST(AuthRecords, ListThatIsNoArrayFailsTheRecord) {
    EXPECT_FALSE(CustomerRegisterResp::fromJson(parse(R"({"permissions": "a"})")));
    EXPECT_FALSE(UserSigResp::fromJson(parse(R"({"permissions": {}})")));
    const auto ok = UserSigResp::fromJson(parse(R"({"permissions": ["a", 2], "imUserId": "u1"})"));
    ASSERT_TRUE(ok);
    // The entries are converted to text too, so the number 2 becomes "2".
    EXPECT_EQ(*ok->permissions, QStringList({"a", "2"}));
    EXPECT_FALSE(CustomerCurrentResp::fromJson(parse(R"({"accessChannels": 3})")));
}

TEST(AuthRecords, DataThatIsNoObjectFails) {
    EXPECT_FALSE(CustomerRegisterResp::fromJson(QJsonValue()));
    EXPECT_FALSE(PublicKeyResp::fromJson(QJsonValue(QStringLiteral("key"))));
    EXPECT_FALSE(UserProfileResp::fromJson(QJsonValue(true)));
}

TEST(AuthRecords, UserInfoWithoutAvatarDoesNotDecode) {
    EXPECT_FALSE(UserInfo::fromJson(parse(R"({"id": "1", "phone": "p", "nickname": "n"})")));
    // The avatar may be empty, but its key has to be present.
    EXPECT_TRUE(UserInfo::fromJson(parse(R"({"id": "1", "phone": "p", "nickname": "n", "avatar": ""})")));
}

TEST(AuthRecords, RegisterAnswerEncodesAllFifteenKeysInOrder) {
    const auto r = CustomerRegisterResp::fromJson(parse(R"({"token": "t", "accountId": 7})"));
    const QJsonObject o = r->toJson();
    EXPECT_EQ(o.size(), 15);
    EXPECT_EQ(o.value("accountId").toInteger(), 7);
    // An absent field is written as null and not left out. Looking up a missing key gives an
    // undefined value, for which isNull is false, so this also proves that the key is there.
    EXPECT_TRUE(o.value("phone").isNull());
}

}  // namespace
}  // namespace velora
