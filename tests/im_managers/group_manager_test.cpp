/*
 * Runs group operations through GroupManager and then checks two things: the answer the caller
 * gets, and the state the service's own stores hold afterwards. GroupManager's calls take no
 * session, so they act as whoever is installed at the time: alice by default, bob for a few
 * refusals. Service faults are staged by putting a refusing operation into the core's table, and
 * recorders count which operations were really sent. Several tests walk a table whose rows share
 * one group, so a row starts from the state the row before it left, and the order of rows matters.
 */
#include "im_fixture.h"
#include "op_faults.h"

#include "im/im_managers/group_manager.h"
#include "im/im_managers/im_sdk.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/group_mute.h"
#include "devserver/core/group_store.h"
#include "devserver/core/user_store.h"
#include "domain/chat/pinned_message.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "test_util.h"

#include <QRegularExpression>
#include <QSet>

namespace velora::test {
namespace {

// alice (the signed-in user) owns a group with bob; carol is alice's friend
// outside the group, dave is nobody's friend.
class GroupManagerTest : public ImFixture {
protected:
    // Eight digits, the same form newGroupID gives, so a test can build a clock time whose ID
    // collides with this group.
    static inline const QString kGroup = QStringLiteral("12345678");

    // The base SetUp has to come first, since it provides the core and alice's session used below.
    // Alice becomes the owner by creating the group, which is why she is not in the member list.
    void SetUp() override {
        ImFixture::SetUp();
        ASSERT_TRUE(devserver::UserStore(*core_).upsert({"dave", "Dave", {}, {}, 0, {}}));
        SdkCreateGroupInfo info;
        info.groupID = kGroup;
        info.groupName = "team";
        ASSERT_EQ(run(alice_->groups().createGroup(info, {{"bob", SDK_GROUP_MEMBER_ROLE_MEMBER}})).code, 0);
    }

    static Contact contact(const QString& userID) {
        Contact c;
        c.userID = userID;
        return c;
    }
    // Reads up to 20 messages back from the cloud as the signed-in user, so it shows what the
    // service stored rather than what the sender was told. Messages without a text element are
    // skipped, and an answer without data reads as no texts.
    QStringList groupTexts(const QString& groupID) {
        const auto history = run(alice_->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG, {}, groupID));
        QStringList texts;
        for (const SdkMessage& m : history.data.value_or(QList<SdkMessage>{}))
            if (m.textElem) texts.append(m.textElem->text);
        return texts;
    }
    // A field that was never set reads as an empty string, which is what "" stands for in the pin
    // table. The group must exist, because the lookup is dereferenced unchecked.
    QString pinnedField() {
        return devserver::GroupStore(*core_).find(kGroup)->customInfo.value("pinned_message").toString();
    }
    // Goes straight to the store, past GroupManager and its session; a user outside the group
    // gives nullopt.
    std::optional<devserver::MemberRecord> member(const QString& userID) {
        return devserver::GroupStore(*core_).member(kGroup, userID);
    }
};

// An ID is the millisecond clock modulo 100,000,000, padded with zeros to eight digits. One
// millisecond after 1'799'999'999'999 the ID wraps from 99999999 to 00000000, so the same IDs come
// round every 100,000 seconds, a little under 28 hours. That is why creation must cope with an ID
// already in use.
TEST(GroupManagerIds, NewIdsAreTheLastEightDigits) {
    const QList<std::pair<qint64, QString>> cases{
        {1'700'000'001'234LL, "00001234"},
        {1'799'999'999'999LL, "99999999"},
        {1'800'000'000'000LL, "00000000"},
        {0, "00000000"},
    };
    for (const auto& [ms, id] : cases) EXPECT_EQ(GroupManager::newGroupID(ms), id) << ms;
}

TEST_F(GroupManagerTest, CreatesAnApprovalGroupAndWelcomesItsMembers) {
    // A fixed time makes the new ID predictable: the last eight digits are 00001234.
    clock_->setNow(1'700'000'001'234LL);
    const GroupCreateResult created = run(GroupManager::createGroup("新群", {contact("bob"), contact("carol")}));
    ASSERT_TRUE(created.success) << created.error.value_or(QString()).toStdString();
    EXPECT_EQ(created.groupID, QStringLiteral("00001234"));
    const auto group = devserver::GroupStore(*core_).find("00001234");
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->groupType, "Work");
    EXPECT_EQ(group->name, QStringLiteral("新群"));
    EXPECT_EQ(group->addOpt, GroupManager::kJoinOption);
    EXPECT_EQ(devserver::GroupStore(*core_).member("00001234", "carol")->role, SDK_GROUP_MEMBER_ROLE_MEMBER);
    // The whole history is compared, so a second welcome or a stray text would fail here too.
    EXPECT_EQ(groupTexts("00001234"), QStringList{"欢迎加入群聊"});
}

TEST_F(GroupManagerTest, TakenIdIsRetriedOnceWithAFreshOne) {
    // 1'700'000'000'000 + 12'345'678 is 1'700'012'345'678, whose last eight digits are 12345678
    // again.
    clock_->setNow(1'700'000'000'000LL + kGroup.toLongLong());  // the clock's id is the fixture's group
    const GroupCreateResult created = run(GroupManager::createGroup("second", {contact("bob")}));
    ASSERT_TRUE(created.success);
    ASSERT_TRUE(created.groupID.has_value());
    // How the second ID is chosen is left open: it only has to differ from the taken one and keep
    // the eight-digit form.
    EXPECT_NE(*created.groupID, kGroup);
    EXPECT_TRUE(QRegularExpression("^[0-9]{8}$").match(*created.groupID).hasMatch());
    EXPECT_EQ(groupTexts(*created.groupID), QStringList{"欢迎加入群聊"});
    EXPECT_TRUE(groupTexts(kGroup).isEmpty());  // the older group got no welcome

    // Taken twice: the second refusal is the answer, after exactly two attempts.
    auto calls = std::make_shared<QStringList>();
    // The fault stays in place for the rest of the test, so the retry meets the same refusal as
    // the first attempt.
    failOp(*core_, "group.create", SDK_ERR_GROUP_ID_IN_USE, "group id is already in use");
    // Installed after the fault, and the count below includes the refused calls.
    recordOp(*core_, "group.create", calls);
    const GroupCreateResult refused = run(GroupManager::createGroup("third", {}));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error, QStringLiteral("group id is already in use"));
    EXPECT_FALSE(refused.groupID.has_value());
    EXPECT_EQ(calls->size(), 2);
}

// The welcome is sent once the group exists, so a refused send can't turn the result into a
// failure: the caller would take a real group for a missing one.
TEST_F(GroupManagerTest, FailedWelcomeStillAnswersTheNewGroup) {
    failOp(*core_, "message.send", SDK_ERR_FAILED, "service error");
    const GroupCreateResult created = run(GroupManager::createGroup("quiet", {contact("bob")}));
    EXPECT_TRUE(created.success);
    // The clock has not moved since the call, so the same ID can be computed afterwards. It also
    // shows that the first ID was accepted without a retry.
    EXPECT_EQ(created.groupID, GroupManager::newGroupID(clock_->nowMs()));
    EXPECT_TRUE(devserver::GroupStore(*core_).find(*created.groupID).has_value());
}

TEST_F(GroupManagerTest, PinnedListEdits) {
    const QString two = PinnedMessage::listToJsonString({{"m1", "first"}, {"m2", "second"}});
    struct Case {
        const char* name;
        QString before;  // the field's value before the removal ("" = never set)
        QString msgID;
        QString after;
        bool writes;
    };
    // The "nothing pinned" row has to come first: an empty `before` skips the setup write, so the
    // field is truly unset only until a later row writes it. Removing the last entry leaves "[]"
    // and not an empty field. Two entries with the same ID both go in a single write. Text that
    // can't be parsed is kept as it is, and the removal still answers success.
    const QList<Case> cases{
        {"nothing pinned", "", "m1", "", false},
        {"not pinned", two, "m9", two, false},
        {"one of two", two, "m1", PinnedMessage::listToJsonString({{"m2", "second"}}), true},
        {"the only one", PinnedMessage::listToJsonString({{"m2", "second"}}), "m2", "[]", true},
        {"pinned twice", PinnedMessage::listToJsonString({{"m3", "a"}, {"m3", "b"}}), "m3", "[]", true},
        {"unreadable field", "not json", "m1", "not json", false},
    };
    auto writes = std::make_shared<QStringList>();
    recordOp(*core_, "group.setInfo", writes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(run(GroupManager::setPinnedMessages(kGroup, c.before)).first);
        }
        // Cleared after the setup call, which changes the group as well; only writes made by the
        // removal itself may count.
        writes->clear();
        const GroupActionResult r = run(GroupManager::removePinnedMessage(kGroup, c.msgID));
        EXPECT_TRUE(r.first);
        EXPECT_FALSE(r.second.has_value());
        EXPECT_EQ(pinnedField(), c.after);
        // A removal that changes nothing must not send an update at all, which comparing the field
        // alone would not reveal.
        EXPECT_EQ(writes->size(), c.writes ? 1 : 0);
    }

    // Here the field is read the way the app gets it, from the group info the SDK returns. The
    // last row left "not json" in it, so this also shows that getPinnedMessages hands back the raw
    // text without parsing it.
    const auto info = run(alice_->groups().getGroupsInfo({kGroup}));
    ASSERT_TRUE(info.hasData() && !info.data->isEmpty());
    EXPECT_EQ(GroupManager::getPinnedMessages(info.data->first().info), pinnedField());
    EXPECT_TRUE(GroupManager::getPinnedMessages(SdkGroupInfo{}).isEmpty());

    const GroupActionResult unknown = run(GroupManager::removePinnedMessage("87654321", "m1"));
    EXPECT_FALSE(unknown.first);
    EXPECT_FALSE(unknown.second.value_or(QString()).isEmpty());
}

TEST_F(GroupManagerTest, WhitelistSetsTheRoleFirstAndNeverUndoesIt) {
    struct Case {
        const char* name;
        bool on;
        const char* failing;  // the operation the service refuses, if any
        bool ok;
        int role;             // bob's role afterwards
        QString whitelist;    // bob's "whitelist" field afterwards ("" = absent)
    };
    // Bob's state is carried from row to row. With "field refused" he is already an admin while
    // the field is still absent, and with "off, field refused" he is a plain member while the
    // field still says "1": the role change stands although the call as a whole failed. Turning
    // the whitelist off stores "0" and does not remove the field.
    const QList<Case> cases{
        {"role refused", true, "group.setMemberRole", false, SDK_GROUP_MEMBER_ROLE_MEMBER, ""},
        {"field refused", true, "group.setMemberInfo", false, SDK_GROUP_MEMBER_ROLE_ADMIN, ""},
        {"on", true, nullptr, true, SDK_GROUP_MEMBER_ROLE_ADMIN, "1"},
        {"off, field refused", false, "group.setMemberInfo", false, SDK_GROUP_MEMBER_ROLE_MEMBER, "1"},
        {"off", false, nullptr, true, SDK_GROUP_MEMBER_ROLE_MEMBER, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<QStringList>();
        // A copy of the whole operation table. Putting it back after the call takes off this row's
        // fault and recorders, which would otherwise pile up and spoil the next row.
        const devserver::OpTable saved = core_->ops();
        if (c.failing) failOp(*core_, c.failing, SDK_ERR_FAILED, QStringLiteral("refused: ") + c.failing);
        recordOp(*core_, "group.setMemberRole", calls);
        recordOp(*core_, "group.setMemberInfo", calls);
        const GroupActionResult r = run(GroupManager::setGroupMemberWhitelist(kGroup, c.on, "bob"));
        core_->ops() = saved;
        EXPECT_EQ(r.first, c.ok);
        const std::optional<QString> error =
            c.failing ? std::optional<QString>(QStringLiteral("refused: ") + c.failing) : std::nullopt;
        EXPECT_EQ(r.second, error);
        // A refused role change ends the call, so the field is not even tried. In the other rows
        // both operations go out, role first.
        const QStringList expectedCalls = QString::fromLatin1(c.failing ? c.failing : "") == "group.setMemberRole"
                                              ? QStringList{"group.setMemberRole"}
                                              : QStringList{"group.setMemberRole", "group.setMemberInfo"};
        EXPECT_EQ(*calls, expectedCalls);
        EXPECT_EQ(member("bob")->role, c.role);
        EXPECT_EQ(member("bob")->customInfo.value("whitelist").toString(), c.whitelist);
    }
    const QList<GroupMember> members = run(GroupManager::getAllMembers(kGroup));
    // Alice and bob. The last row took the admin role away again, so bob is listed as a plain
    // member.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[1].role, GroupRoleType::member);

    // A user who is no member: the role change is refused by the service itself.
    const GroupActionResult stranger = run(GroupManager::setGroupMemberWhitelist(kGroup, true, "dave"));
    EXPECT_FALSE(stranger.first);
    EXPECT_FALSE(member("dave").has_value());
}

TEST_F(GroupManagerTest, InviteTexts) {
    struct Case {
        const char* name;
        QStringList userIDs;
        bool ok;
        std::optional<QString> message;
    };
    // Blank IDs are dropped before the check for an empty choice, so {" ", ""} counts as nobody
    // chosen, and " carol" is trimmed and invited. The text is not always an error: when some
    // users are left out, it comes together with success. Inviting bob, who is already in the
    // group, also succeeds without a text.
    const QList<Case> cases{
        {"nobody chosen", {}, false, "请选择要邀请的好友"},
        {"only blanks", {" ", ""}, false, "请选择要邀请的好友"},
        {"no friend left", {"dave"}, false, "所选用户已不是好友，邀请失败"},
        {"some no longer friends", {"dave", " carol"}, true, "部分用户已不是好友，已邀请其余好友"},
        {"all friends", {"bob"}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const GroupActionResult r = run(GroupManager::inviteFriendsToGroup(kGroup, c.userIDs));
        EXPECT_EQ(r.first, c.ok) << c.name;
        EXPECT_EQ(r.second, c.message) << c.name;
    }
    EXPECT_TRUE(member("carol").has_value());
    EXPECT_FALSE(member("dave").has_value());

    // Placed after the table because the fault stays installed. A failed friend check stops the
    // invitation with its own text, different from the one for users who are no longer friends.
    failOp(*core_, "friend.check", SDK_ERR_FAILED, "service error");
    EXPECT_EQ(run(GroupManager::inviteFriendsToGroup(kGroup, {"carol"})),
              (GroupActionResult{false, QStringLiteral("好友关系校验失败，请稍后重试")}));
}

TEST_F(GroupManagerTest, MembersArePagedAndMutesThatEndedAreLeftOut) {
    devserver::UserStore users(*core_);
    QList<SdkCreateGroupMemberInfo> many;
    // 130 members plus alice as the owner make 131, so the list has to be collected over several
    // pages. The number is padded to three digits, giving user000 to user129.
    for (int i = 0; i < 130; ++i) {
        const QString id = QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(users.upsert({id, id, {}, {}, 0, {}}));
        many.append({id, SDK_GROUP_MEMBER_ROLE_MEMBER});
    }
    SdkCreateGroupInfo info;
    info.groupID = "55555555";
    ASSERT_EQ(run(alice_->groups().createGroup(info, many)).code, 0);
    const QStringList ids = run(GroupManager::getAllUserIDs("55555555"));
    EXPECT_EQ(ids.size(), 131);
    // The set is as large as the list, so no member was returned twice where one page meets the
    // next.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 131);

    // Mutes end at a time in whole seconds, while the clock counts milliseconds.
    const qint64 now = clock_->nowMs() / 1000;
    ASSERT_EQ(devserver::setGroupMemberMuteUntil(*core_, "55555555", "user000", now + 60).code, 0);
    ASSERT_EQ(devserver::setGroupMemberMuteUntil(*core_, "55555555", "user129", now + 10).code, 0);
    // After the step, user129's end time equals the current second and counts as over, while
    // user000 has 50 seconds left. A mute is in force only while its end lies in the future.
    clock_->advance(std::chrono::seconds(10));  // user129's mute ends right now
    const QList<SdkGroupMemberFullInfo> muted = run(GroupManager::getMutedMembers("55555555"));
    ASSERT_EQ(muted.size(), 1);
    EXPECT_EQ(muted[0].userID, "user000");

    // A group the user cannot read gives empty lists.
    EXPECT_TRUE(run(GroupManager::getAllMembers("87654321")).isEmpty());
}

TEST_F(GroupManagerTest, ProfileChangesAnswerTheServiceError) {
    EXPECT_EQ(run(GroupManager::updateGroupName(kGroup, "renamed")), (GroupActionResult{true, std::nullopt}));
    EXPECT_EQ(devserver::GroupStore(*core_).find(kGroup)->name, "renamed");
    EXPECT_TRUE(run(GroupManager::setBanAddStrangers(kGroup, true)).first);
    EXPECT_EQ(devserver::GroupStore(*core_).find(kGroup)->customInfo.value("stranger_info").toString(), "1");
    EXPECT_TRUE(run(GroupManager::setAllMuted(kGroup, true)).first);
    EXPECT_TRUE(devserver::GroupStore(*core_).find(kGroup)->allMuted);

    // bob is no manager: the service's refusal comes back as the error text.
    const auto bob = signIn("bob");
    // Installs bob's session, so the calls below go out in his name. Only a raw pointer is handed
    // over, so alice has to be put back before `bob` goes out of scope.
    setImSdkForTests(bob.get());
    const GroupActionResult refused = run(GroupManager::updateGroupNotification(kGroup, "notice"));
    EXPECT_FALSE(refused.first);
    EXPECT_FALSE(refused.second.value_or(QString()).isEmpty());
    // The refused dismissal leaves the group in place, and the ownership transfer below relies on
    // that.
    EXPECT_FALSE(run(GroupManager::dismissGroup(kGroup)).first);
    setImSdkForTests(alice_.get());

    // Comes last and back in alice's session: it needs the owner's rights, and alice gives them up
    // with it.
    EXPECT_TRUE(run(GroupManager::transferGroupOwner(kGroup, "bob")).first);
    EXPECT_EQ(devserver::GroupStore(*core_).find(kGroup)->owner, "bob");
}

}  // namespace
}  // namespace velora::test
