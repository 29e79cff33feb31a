/*
 * Checks how contacts, group members and groups are built from SDK structs, and how names, roles
 * and flags follow from the fields. The tests fill a struct, convert it with the matching fromSdk
 * function and read the result; the copyWith tests then derive a second record and look at what
 * carried over. The copy rules differ: Contact::copyWith replaces remark and custom info even when
 * called without arguments, while the member and group versions keep what isn't given.
 */
#include "domain/contacts/contact.h"
#include "domain/contacts/friend_remark_util.h"
#include "domain/contacts/group.h"
#include "domain/contacts/group_member.h"
#include "platform/chat_sdk/sdk_friend.h"
#include "platform/chat_sdk/sdk_group.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

// Both user IDs are u1, the name a contact falls back to when remark and nickname are empty. The
// UserName entry in the profile's custom info is where veloraId() gets its value.
SdkFriendInfo friendInfo(const QString& remark, const QString& nick) {
    SdkFriendInfo f;
    f.userID = QStringLiteral("u1");
    f.friendRemark = remark;
    f.userProfile.userID = QStringLiteral("u1");
    f.userProfile.nickName = nick;
    f.userProfile.faceUrl = QStringLiteral("http://face");
    f.userProfile.customInfo = {{QStringLiteral("UserName"), QStringLiteral("v10086")}};
    return f;
}

}  // namespace

TEST(ContactTest, FromFriendRecord) {
    SdkFriendInfo f = friendInfo(QStringLiteral("小明"), QStringLiteral("小明"));
    f.friendGroups = {QStringLiteral("同事")};
    f.friendCustomInfo = {{QStringLiteral("Remark"), QStringLiteral("小明")}};
    // A remark equal to the nickname is dropped in the conversion, so remark is empty and the
    // displayed name comes from the nickname.
    const Contact same = Contact::fromSdkFriendInfo(f);
    EXPECT_EQ(same.remark, QString());
    EXPECT_EQ(same.displayName(), QStringLiteral("小明"));
    EXPECT_EQ(same.faceUrl, QStringLiteral("http://face"));
    EXPECT_EQ(same.groups, QStringList{QStringLiteral("同事")});
    EXPECT_EQ(same.veloraId(), QStringLiteral("v10086"));
    EXPECT_EQ(same.pinyin(), QStringLiteral("X"));
    // The stored full remark differs from the (emptied) SDK remark.
    EXPECT_TRUE(same.shouldShowFullRemark());

    const Contact remarked = Contact::fromSdkFriendInfo(friendInfo(QStringLiteral("曾老师"), QStringLiteral("nick")));
    EXPECT_EQ(remarked.displayName(), QStringLiteral("曾老师"));
    // 曾 has two readings, zeng as a surname and ceng otherwise; Z is the surname reading, which a
    // plain character table may not give.
    EXPECT_EQ(remarked.pinyin(), QStringLiteral("Z"));
    // With no Remark entry stored, the full remark falls back to the SDK remark, so there is
    // nothing longer to show.
    EXPECT_EQ(remarked.fullRemark(), QStringLiteral("曾老师"));
    EXPECT_FALSE(remarked.shouldShowFullRemark());

    const Contact bare = Contact::fromSdkFriendInfo(friendInfo(QString(), QString()));
    EXPECT_EQ(bare.displayName(), QStringLiteral("u1"));
    EXPECT_EQ(bare.pinyin(), QStringLiteral("U"));
    // No remark, nickname or ID means no first letter to take, and the result is #.
    EXPECT_EQ(Contact().pinyin(), QStringLiteral("#"));
}

TEST(ContactTest, FullRemarkAndCopyWith) {
    // The short form has to differ from these forty characters, otherwise shouldShowFullRemark()
    // below would have nothing to report.
    const QString full = QStringLiteral("中").repeated(40);
    const QString shortForm = FriendRemarkUtil::toShortRemark(full);
    // The first argument replaces the custom info, where the full remark lives under Remark; the
    // second replaces the remark itself. The displayed name follows the second, fullRemark() the
    // first.
    const Contact c = Contact::fromSdkFriendInfo(friendInfo(QStringLiteral("old"), QStringLiteral("nick")))
                          .copyWith({{QStringLiteral("Remark"), full}}, shortForm);
    EXPECT_EQ(c.displayName(), shortForm);
    EXPECT_EQ(c.fullRemark(), full);
    EXPECT_TRUE(c.shouldShowFullRemark());
    EXPECT_EQ(c.nickName, QStringLiteral("nick"));

    // An omitted argument means empty here, not unchanged. The call wipes custom info and remark,
    // and the name falls back to the nickname, so a caller that wants to keep them must pass them
    // again.
    const Contact cleared = c.copyWith();
    EXPECT_TRUE(cleared.friendCustomInfo.isEmpty());
    EXPECT_EQ(cleared.remark, QString());
    EXPECT_EQ(cleared.displayName(), QStringLiteral("nick"));
}

TEST(GroupRoleTypeTest, TextForm) {
    EXPECT_EQ(toString(GroupRoleType::owner), QStringLiteral("GroupRoleType.owner"));
    EXPECT_EQ(toString(GroupRoleType::white), QStringLiteral("GroupRoleType.white"));
    EXPECT_EQ(toString(GroupRoleType::unknown), QStringLiteral("GroupRoleType.unknown"));
}

TEST(GroupMemberTest, RolesFromTheServiceRole) {
    struct Case {
        int role;
        QString whitelist;
        GroupRoleType expected;
        bool admin;
    };
    // The whitelist entry counts only together with role 300 and the value 1: that pair becomes
    // white and loses admin permission, while 400 and 200 with the same entry stay owner and
    // member. Unlisted roles such as 0 and 999 become member.
    const Case cases[] = {
        {400, QString(), GroupRoleType::owner, true},
        {300, QString(), GroupRoleType::admin, true},
        {300, QStringLiteral("0"), GroupRoleType::admin, true},
        {300, QStringLiteral("1"), GroupRoleType::white, false},
        {400, QStringLiteral("1"), GroupRoleType::owner, true},
        {200, QStringLiteral("1"), GroupRoleType::member, false},
        {0, QString(), GroupRoleType::member, false},
        {999, QString(), GroupRoleType::member, false},
    };
    for (const Case& c : cases) {
        SdkGroupMemberFullInfo info;
        info.role = c.role;
        // A null string in the table means no whitelist entry, which is a different input from an
        // entry holding 0.
        if (!c.whitelist.isNull()) info.customInfo.insert(QStringLiteral("whitelist"), c.whitelist);
        const GroupMember m = GroupMember::fromSdkGroupMemberFullInfo(info);
        EXPECT_EQ(m.role, c.expected) << c.role;
        EXPECT_EQ(m.hasAdminPermission(), c.admin) << c.role;
    }
}

TEST(GroupMemberTest, FieldsNamesAndCopyWith) {
    SdkGroupMemberFullInfo info;
    info.userID = QStringLiteral("u9");
    info.nickName = QStringLiteral("nick");
    info.nameCard = QStringLiteral("card");
    info.friendRemark = QStringLiteral("sdk remark is not the member's remark");
    info.joinTime = 77;
    // The muted flag follows from whether muteUntil is set: 0 still gives true, and the reset
    // further down gives false.
    info.muteUntil = 0;
    const GroupMember m = GroupMember::fromSdkGroupMemberFullInfo(info);
    EXPECT_EQ(m.joinTime, 77);
    EXPECT_TRUE(m.muted);
    EXPECT_FALSE(m.remark.has_value());
    EXPECT_FALSE(m.veloraId.has_value());
    EXPECT_EQ(m.displayName(), QStringLiteral("card"));

    info.muteUntil.reset();
    EXPECT_FALSE(GroupMember::fromSdkGroupMemberFullInfo(info).muted);

    const GroupMember named = m.copyWith({.remark = QStringLiteral("老王")});
    EXPECT_EQ(named.displayName(), QStringLiteral("老王"));
    // An empty remark counts as none when the name is chosen, so the name card shows again.
    EXPECT_EQ(named.copyWith({.remark = QString()}).displayName(), QStringLiteral("card"));
    // Fields left out of the call keep their value: the remark 老王 survives the change of ID and
    // role.
    const GroupMember promoted = named.copyWith({.veloraId = QStringLiteral("v1"), .role = GroupRoleType::admin});
    EXPECT_EQ(promoted.remark, QStringLiteral("老王"));
    EXPECT_EQ(promoted.veloraId, QStringLiteral("v1"));
    EXPECT_EQ(promoted.role, GroupRoleType::admin);

    // Climbs the name chain from the bottom: nothing set gives an empty string, then the user ID
    // appears, then the nickname replaces it.
    GroupMember fallback = GroupMember::empty();
    EXPECT_EQ(fallback.role, GroupRoleType::member);
    EXPECT_FALSE(fallback.muted);
    EXPECT_EQ(fallback.displayName(), QString());
    fallback.userID = QStringLiteral("u7");
    EXPECT_EQ(fallback.displayName(), QStringLiteral("u7"));
    fallback.nickName = QStringLiteral("n7");
    EXPECT_EQ(fallback.displayName(), QStringLiteral("n7"));
}

TEST(GroupTest, FromGroupRecord) {
    struct Case {
        int role;
        GroupRoleType expected;
    };
    // Unlike a member, a group with an unlisted role gets unknown: 0 and 100 are not turned into
    // member.
    for (const Case& c : {Case{200, GroupRoleType::member}, Case{300, GroupRoleType::admin},
                          Case{400, GroupRoleType::owner}, Case{0, GroupRoleType::unknown},
                          Case{100, GroupRoleType::unknown}}) {
        SdkGroupInfo info;
        info.role = c.role;
        EXPECT_EQ(Group::fromSdkGroupInfo(info).role, c.expected) << c.role;
    }

    SdkGroupInfo info;
    info.groupID = QStringLiteral("12345678");
    info.groupType = QStringLiteral("Work");
    info.memberCount = 3;
    info.memberMaxCount = 200;
    info.isAllMuted = true;
    info.role = 400;
    const Group plain = Group::fromSdkGroupInfo(info);
    EXPECT_EQ(plain.displayName(), QStringLiteral("12345678"));
    EXPECT_EQ(plain.maxMemberCount, 200);
    EXPECT_EQ(plain.allMuted, true);
    // The flag has three states: unset without a stranger_info entry, true for 1 and false for 0.
    EXPECT_FALSE(plain.banAddStrangers.has_value());
    EXPECT_TRUE(plain.hasAdminPermission());

    info.groupName = QStringLiteral("项目组");
    info.customInfo = {{QStringLiteral("stranger_info"), QStringLiteral("1")}};
    EXPECT_EQ(Group::fromSdkGroupInfo(info).banAddStrangers, true);
    EXPECT_EQ(Group::fromSdkGroupInfo(info).displayName(), QStringLiteral("项目组"));
    info.customInfo = {{QStringLiteral("stranger_info"), QStringLiteral("0")}};
    EXPECT_EQ(Group::fromSdkGroupInfo(info).banAddStrangers, false);
}

TEST(GroupTest, CopyWithReplacesOnlyWhatIsGiven) {
    SdkGroupInfo info;
    info.groupID = QStringLiteral("g");
    info.groupName = QStringLiteral("old");
    info.introduction = QStringLiteral("intro");
    info.role = 200;
    const Group g = Group::fromSdkGroupInfo(info);
    EXPECT_EQ(g.copyWith({}), g);
    // A given false is a real value: allMuted must come out as false, not as left out. The
    // introduction is not named here and has to stay.
    const Group h = g.copyWith({.allMuted = false, .banAddStrangers = true, .groupName = QStringLiteral("new"),
                                .memberCount = 9, .owner = QStringLiteral("u1"), .role = GroupRoleType::white});
    EXPECT_EQ(h.allMuted, false);
    EXPECT_EQ(h.banAddStrangers, true);
    EXPECT_EQ(h.groupName, QStringLiteral("new"));
    EXPECT_EQ(h.memberCount, 9);
    EXPECT_EQ(h.owner, QStringLiteral("u1"));
    EXPECT_EQ(h.role, GroupRoleType::white);
    EXPECT_FALSE(h.hasAdminPermission());
    EXPECT_EQ(h.introduction, QStringLiteral("intro"));
}
