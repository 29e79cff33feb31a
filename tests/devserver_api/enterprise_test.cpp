// Enterprise codes: the sign-in gate, binding, lists and role changes.
#include "api_fixture.h"

namespace velora::test {
namespace {

// Checks through the account API how an account's tie to an enterprise code decides what it may
// do. Accounts and codes are prepared with seedAccount and control calls, then requests are made
// with the tokens of an owner, a manager or a member, and the result is read back from the server.
// The tests cover the gate in front of the chat signature, moving to another code, who sees which
// list, and role changes. Refused changes are often followed by a read, to show that nothing was
// altered.
TEST_F(AccountApiTest, SignInAnswersTheEnterpriseGateAndUserSigFollowsIt) {
    seedAccount("13900000001", kPassword, QString());  // bound to nothing
    const Answer unbound = loginPassword("13900000001", kPassword);
    ASSERT_TRUE(unbound.ok());
    EXPECT_EQ(unbound.object().value("enterpriseBound").toBool(true), false);
    EXPECT_EQ(unbound.object().value("enterpriseAvailable").toBool(true), false);
    const QString token = unbound.object().value("token").toString();
    // Signing in works without a code; the gate stands at the chat signature, whose refusal has to
    // name the enterprise code.
    const Answer noSig = post("/chat/user-sig", {}, token);
    EXPECT_FALSE(noSig.ok());
    EXPECT_TRUE(noSig.msg().contains("企业号"));

    // The rebind during sign-in uses the token of the stopped sign-in.
    EXPECT_TRUE(post("/chat/enterprise-code/bind", {{"enterpriseCode", "NOPE01"}}, token).msg().contains("企业号"));
    const Answer bound = post("/chat/enterprise-code/bind", {{"enterpriseCode", kCode}}, token);
    ASSERT_TRUE(bound.ok()) << bound.msg().toStdString();
    EXPECT_EQ(bound.object().value("role").toString(), "MEMBER");
    EXPECT_EQ(bound.object().value("status").toString(), "ACTIVE");
    // A new sign-in is made so that the two flags are worked out again after the binding.
    const QJsonObject again = loginPassword("13900000001", kPassword).object();
    EXPECT_EQ(again.value("enterpriseBound").toBool(false), true);
    EXPECT_EQ(again.value("enterpriseAvailable").toBool(false), true);
    // This token was issued while the account was still unbound. It gets a signature now, so the
    // gate looks at the present binding and not at the state when the token was made.
    EXPECT_TRUE(post("/chat/user-sig", {}, token).ok());

    // A revoked or expired code keeps the binding but is no longer available.
    ASSERT_TRUE(control("/enterprise-codes", {{"code", kCode}, {"status", "REVOKED"}}).ok());
    const QJsonObject revoked = loginPassword("13900000001", kPassword).object();
    EXPECT_EQ(revoked.value("enterpriseBound").toBool(false), true);
    EXPECT_EQ(revoked.value("enterpriseAvailable").toBool(true), false);
    // The reason is compared as a whole, because a client receives this text as it stands; it says
    // that the code was revoked.
    EXPECT_EQ(revoked.value("enterpriseUnavailableReason").toString(), "企业号已撤销");
    // The same token that got a signature a moment ago is refused, without a new sign-in in
    // between.
    EXPECT_FALSE(post("/chat/user-sig", {}, token).ok());
    const QJsonObject current = get("/chat/enterprise-code/current", token).object();
    EXPECT_EQ(current.value("bound").toBool(false), true);
    EXPECT_EQ(current.value("available").toBool(true), false);
    EXPECT_EQ(current.value("status").toString(), "REVOKED");
}

TEST_F(AccountApiTest, CurrentCodeAndRebindingWhereTheOwnerMayNotLeave) {
    seedAccount("13900000001", kPassword, kCode, "OWNER");
    // Called with the phone alone, seedAccount binds the account to kCode as a member, which is
    // why the bind count below is 2.
    seedAccount("13900000002");
    // 4102444800000 ms after the epoch is the start of the year 2100 in UTC. It is written as a
    // double because it does not fit a 32-bit int, and a double holds it exactly.
    ASSERT_TRUE(control("/enterprise-codes", {{"code", "OTHER1"}, {"expireTimeMs", 4102444800000.0}}).ok());
    const QString owner = tokenFor("13900000001");
    const QString member = tokenFor("13900000002");

    const QJsonObject current = get("/chat/enterprise-code/current", owner).object();
    EXPECT_EQ(current.value("bound").toBool(false), true);
    EXPECT_EQ(current.value("available").toBool(false), true);
    EXPECT_EQ(current.value("enterpriseCode").toString(), kCode);
    EXPECT_EQ(current.value("role").toString(), "OWNER");
    EXPECT_EQ(current.value("status").toString(), "ACTIVE");
    EXPECT_EQ(current.value("maxUserCount").toInt(), 50);
    EXPECT_EQ(current.value("bindCount").toInt(), 2);
    // A missing key would read as undefined, for which isNull is false, so the field has to be
    // present with an explicit null when the code has no expiry.
    EXPECT_TRUE(current.value("expireTime").isNull());

    const Answer ownerLeaves = post("/chat/enterprise-code/bind", {{"enterpriseCode", "OTHER1"}}, owner);
    EXPECT_FALSE(ownerLeaves.ok());
    EXPECT_TRUE(ownerLeaves.msg().contains("企业号"));
    // The member makes the same call that was just refused to the owner, so the role alone makes
    // the difference.
    ASSERT_TRUE(post("/chat/enterprise-code/bind", {{"enterpriseCode", "OTHER1"}}, member).ok());
    const QJsonObject moved = get("/chat/enterprise-code/current", member).object();
    EXPECT_EQ(moved.value("enterpriseCode").toString(), "OTHER1");
    EXPECT_EQ(moved.value("expireTime").toString().left(4), "2100");
    // The count drops from 2 to 1: rebinding moves the member away from the old code, and the
    // refused attempt left the owner bound to it.
    EXPECT_EQ(get("/chat/enterprise-code/current", owner).object().value("bindCount").toInt(), 1);
    EXPECT_EQ(get("/chat/enterprise-code/current").code(), 401);
}

TEST_F(AccountApiTest, ManagersAreVisibleToMembersButTheUserListOnlyToTheOwner) {
    const QString ownerId = seedAccount("13900000001", kPassword, kCode, "OWNER");
    const QString managerId = seedAccount("13900000002", kPassword, kCode, "MANAGER");
    // Adds four members with the tails 0003 to 0006, which makes six users on the code together
    // with the owner and the manager.
    for (int i = 3; i <= 6; ++i) seedAccount(QStringLiteral("1390000000%1").arg(i));
    const QString owner = tokenFor("13900000001");
    const QString member = tokenFor("13900000003");

    const QJsonArray managers = get("/chat/enterprise-code/current/managers", member).data().toArray();
    // Only the owner and the manager are listed, not the four members, and the owner comes first
    // although a plain member asks.
    ASSERT_EQ(managers.size(), 2);
    EXPECT_EQ(managers[0].toObject().value("imUserId").toString(), ownerId);
    EXPECT_EQ(managers[0].toObject().value("role").toString(), "OWNER");
    EXPECT_EQ(managers[1].toObject().value("imUserId").toString(), managerId);
    // The phone is masked to its first three and last four digits.
    EXPECT_EQ(managers[1].toObject().value("phone").toString(), "139****0002");

    EXPECT_FALSE(get("/chat/enterprise-code/current/users?page=1&size=10", member).ok());
    // Six users in pages of four give 4 on page 1, 2 on page 2 and none on page 9, while the total
    // stays 6 whatever the page holds.
    const Answer page1 = get("/chat/enterprise-code/current/users?page=1&size=4", owner);
    ASSERT_TRUE(page1.ok()) << page1.msg().toStdString();
    EXPECT_EQ(page1.object().value("total").toInt(), 6);
    const QJsonArray first = page1.object().value("list").toArray();
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0].toObject().value("role").toString(), "OWNER");
    EXPECT_GT(first[0].toObject().value("id").toInteger(), 0);
    EXPECT_EQ(get("/chat/enterprise-code/current/users?page=2&size=4", owner).object().value("list").toArray().size(), 2);
    EXPECT_EQ(get("/chat/enterprise-code/current/users?page=9&size=4", owner).object().value("list").toArray().size(), 0);
    // Pages count from 1, so 0 is refused, as is text that is no number; neither falls back to the
    // first page.
    EXPECT_FALSE(get("/chat/enterprise-code/current/users?page=0", owner).ok());
    EXPECT_FALSE(get("/chat/enterprise-code/current/users?page=x", owner).ok());
}

TEST_F(AccountApiTest, RolesChangeOnlyByTheOwnerNeverOnTheOwnersBindingAndBatchesAllOrNothing) {
    seedAccount("13900000001", kPassword, kCode, "OWNER");
    seedAccount("13900000002");
    seedAccount("13900000003");
    ASSERT_TRUE(control("/enterprise-codes", {{"code", "OTHER1"}}).ok());
    // Seeded last on purpose: the lookup of the other code's binding below takes the last entry of
    // the state's list.
    seedAccount("13900000004", kPassword, "OTHER1");
    const QString owner = tokenFor("13900000001");
    const QString member = tokenFor("13900000002");
    QMap<QString, qint64> binding;  // phone tail → binding id
    // Role changes address the binding's id, not the account's. The last four digits of the phone
    // serve as the key, since masking keeps them.
    for (const QJsonValue u : get("/chat/enterprise-code/current/users?page=1&size=10", owner).object().value("list").toArray())
        binding.insert(u.toObject().value("phone").toString().right(4), u.toObject().value("id").toInteger());
    const qint64 otherCodeBinding =
        control("/state").object().value("bindings").toArray().last().toObject().value("id").toInteger();
    // Reads the list anew on each call, so it shows what the server holds now. An unknown tail
    // gives an empty string, which matches no role.
    auto roleOf = [&](const QString& tail) {
        for (const QJsonValue u : get("/chat/enterprise-code/current/users?page=1&size=10", owner).object().value("list").toArray())
            if (u.toObject().value("phone").toString().endsWith(tail)) return u.toObject().value("role").toString();
        return QString();
    };
    auto setRole = [&](qint64 id, const char* role, const QString& token) {
        return put(QStringLiteral("/chat/enterprise-code/current/users/%1/role").arg(id), {{"role", role}}, token);
    };

    // This promotion also sets up the next check: the token called member belongs to 0002, who is
    // a manager from here on.
    ASSERT_TRUE(setRole(binding["0002"], "MANAGER", owner).ok());
    EXPECT_EQ(roleOf("0002"), "MANAGER");
    EXPECT_FALSE(setRole(binding["0003"], "MANAGER", member).ok());  // a manager is not the owner
    EXPECT_FALSE(setRole(binding["0001"], "MEMBER", owner).ok());    // the owner's own binding
    EXPECT_FALSE(setRole(binding["0003"], "OWNER", owner).ok());     // ownership is not handed out here
    EXPECT_FALSE(setRole(otherCodeBinding, "MANAGER", owner).ok());  // another code's user
    // 0003 was the target of two refused changes above and must still have its first role.
    EXPECT_EQ(roleOf("0003"), "MEMBER");

    // The allowed id stands before the owner's. A server that worked through the list one by one
    // would have changed 0003 before it met the refusal, and the read below would show it.
    const Answer batchWithOwner = put("/chat/enterprise-code/current/users/role",
                                      {{"userIds", QJsonArray{binding["0003"], binding["0001"]}}, {"role", "MANAGER"}}, owner);
    EXPECT_FALSE(batchWithOwner.ok());
    EXPECT_EQ(roleOf("0003"), "MEMBER");
    // One id is sent as a number and the other as a string, and both forms have to be accepted in
    // one batch. 0002 goes back from manager to member, while 0003 already has the role, which is
    // no error.
    ASSERT_TRUE(put("/chat/enterprise-code/current/users/role",
                    {{"userIds", QJsonArray{binding["0003"], QString::number(binding["0002"])}}, {"role", "MEMBER"}}, owner).ok());
    EXPECT_EQ(roleOf("0002"), "MEMBER");
    EXPECT_EQ(roleOf("0003"), "MEMBER");
    EXPECT_EQ(roleOf("0001"), "OWNER");
    EXPECT_FALSE(put("/chat/enterprise-code/current/users/role", {{"userIds", QJsonArray()}, {"role", "MEMBER"}}, owner).ok());
}

}  // namespace
}  // namespace velora::test
