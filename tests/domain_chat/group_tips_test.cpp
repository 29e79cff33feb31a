/*
 * Checks the one-line Chinese sentences that displayText() builds for a group notice, and the
 * conversion from the SDK's element into the same record. Small builders assemble records with a
 * fixed operator, and a table pairs each one with its whole expected sentence. The numeric type
 * picks the sentence, while the member, change and member-change lists supply its names and
 * clauses. The second test fills an SDK element, converts it and ends in displayText() as well, so
 * both routes must agree on the wording.
 */
#include "domain/chat/group_tips_message_data.h"

#include "platform/chat_sdk/sdk_group_tips.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {
// A null pointer leaves the field as constructed. This matters because the display name falls back
// from nickname to user id to 未知用户, and each step needs a member lacking the earlier fields.
GroupTipsMemberInfo member(const char* userId, const char* nick = nullptr) {
    GroupTipsMemberInfo m;
    if (userId) m.userID = QString::fromUtf8(userId);
    if (nick) m.nickName = QString::fromUtf8(nick);
    return m;
}

// The value may be a string, a bool or a 64-bit integer, and the held kind affects the sentence.
// Without a key the field stays unset, which for change type 6 ends in the general 修改了群资料.
GroupTipsChangeInfo change(int type, GroupTipsChangeInfo::Value value, const char* key = nullptr) {
    GroupTipsChangeInfo c;
    c.type = type;
    c.value = std::move(value);
    if (key) c.key = QString::fromUtf8(key);
    return c;
}

GroupTipsMessageData tips(int type, QList<GroupTipsMemberInfo> members = {}, QList<GroupTipsChangeInfo> changes = {},
                          QList<GroupTipsMemberChangeInfo> memberChanges = {}) {
    return GroupTipsMessageData{type, member("op", "老王"), std::move(members), std::move(changes),
                                std::move(memberChanges)};
}
}  // namespace

TEST(GroupTips, DisplaySentences) {
    const QList<GroupTipsMemberInfo> one{member("u1", "甲")};
    const QList<GroupTipsMemberInfo> two{member("u1", "甲"), member("u2")};
    // The last member has neither id nor nickname, so it must still take a place in the joined
    // names as 未知用户.
    const QList<GroupTipsMemberInfo> three{member("u1", "甲"), member("u2"), member(nullptr)};
    const QString s1 = QStringLiteral("1");
    struct Case {
        GroupTipsMessageData data;
        QString expected;
    };
    // With no members, types 2 and 4 stop after 未知用户 and drop the closing words. Several changes
    // under type 7 are joined by "，" after a single operator name. For stranger_info only the
    // string "1" means on: the integer 1 reads as off. Under type 8 each user id is looked up in
    // the member list: u1 gives 甲, u2 has no nickname and shows its id, u3 is not listed and
    // becomes 未知用户. A mute time of 0 lifts the mute, while 600 and 1 set it.
    const Case cases[] = {
        {tips(1, two), QStringLiteral("甲、u2")},
        {tips(1), QStringLiteral("未知用户")},
        {tips(2, one), QStringLiteral("老王 邀请 甲 加入了群聊")},
        {tips(2, two), QStringLiteral("老王 邀请 甲、u2 加入了群聊")},
        {tips(2, three), QStringLiteral("老王 邀请 甲、u2、未知用户 加入了群聊")},
        {tips(2), QStringLiteral("老王 邀请 未知用户")},
        {tips(3), QStringLiteral("老王 退出了群聊")},
        {tips(4, one), QStringLiteral("老王 将 甲 移出了群聊")},
        {tips(4), QStringLiteral("老王 将 未知用户")},
        {tips(5, two), QStringLiteral("老王 将 甲、u2 设为管理员/白名单")},
        {tips(6, one), QStringLiteral("老王 取消 甲 的管理员/白名单身份")},
        {tips(7), QStringLiteral("老王 修改了群资料")},
        {tips(7, {}, {change(1, QStringLiteral("新群"))}), QStringLiteral("老王 修改群名为\"新群\"")},
        {tips(7, {}, {change(3, QString()), change(4, QString()), change(5, QStringLiteral("u9"))}),
         QStringLiteral("老王 修改群公告，修改群头像，转让群主")},
        {tips(7, {}, {change(6, s1, "stranger_info")}), QStringLiteral("老王 开启了禁止陌生人添加好友")},
        {tips(7, {}, {change(6, QStringLiteral("0"), "stranger_info")}),
         QStringLiteral("老王 取消了禁止陌生人添加好友")},
        {tips(7, {}, {change(6, qint64(1), "stranger_info")}), QStringLiteral("老王 取消了禁止陌生人添加好友")},
        {tips(7, {}, {change(6, QStringLiteral("[]"), "pinned_message")}), QStringLiteral("老王 修改群置顶消息")},
        {tips(7, {}, {change(6, s1, "other")}), QStringLiteral("老王 修改了群资料")},
        {tips(7, {}, {change(6, s1)}), QStringLiteral("老王 修改了群资料")},
        {tips(7, {}, {change(8, true)}), QStringLiteral("老王 开启了全员禁言")},
        {tips(7, {}, {change(8, false), change(2, QStringLiteral("intro"))}),
         QStringLiteral("老王 取消了全员禁言，修改了群资料")},
        {tips(8, one), QStringLiteral("老王 修改了成员信息")},
        {tips(8, two, {}, {{QStringLiteral("u1"), 600}, {QStringLiteral("u2"), 0}, {QStringLiteral("u3"), 1}}),
         QStringLiteral("老王禁言了甲，取消u2的禁言，禁言了未知用户")},
        {tips(0), QStringLiteral("群消息提示")},
        {tips(12, one), QStringLiteral("群消息提示")},
    };
    // The cases carry no names, so the expected sentence is printed to tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(c.data.displayText(), c.expected) << c.expected.toStdString();

    // The operator's name falls back to the user id, then to "未知用户".
    GroupTipsMessageData byId = tips(3);
    byId.opMember = member("op9");
    EXPECT_EQ(byId.displayText(), QStringLiteral("op9 退出了群聊"));
    byId.opMember = GroupTipsMemberInfo{};
    EXPECT_EQ(byId.displayText(), QStringLiteral("未知用户 退出了群聊"));
}

TEST(GroupTips, FromSdkElement) {
    SdkGroupTipsElem elem;
    elem.type = 7;
    elem.opMember = SdkGroupMemberInfo{QStringLiteral("op"), QStringLiteral("老王"), QStringLiteral("card"), {}, {}};
    elem.memberList = {SdkGroupMemberInfo{QStringLiteral("u1"), QStringLiteral("甲"), {}, {}, {}}};
    // On the SDK side the text and the bool sit in separate fields, and the change type decides
    // which one becomes the value. Type 8 must therefore come out as the bool true, not as its
    // empty text.
    elem.groupChangeInfoList = {
        SdkGroupChangeInfo{1, {}, QStringLiteral("新群"), false, 0},
        SdkGroupChangeInfo{8, {}, {}, true, 0},
        SdkGroupChangeInfo{6, QStringLiteral("stranger_info"), QStringLiteral("1"), false, 0},
    };
    elem.memberChangeInfoList = {SdkGroupMemberChangeInfo{QStringLiteral("u1"), 60}};
    const GroupTipsMessageData data = GroupTipsMessageData::fromSdkGroupTipsElem(elem);
    EXPECT_EQ(data.type, 7);
    EXPECT_EQ(data.opMember.nameCard, QStringLiteral("card"));
    // The sizes are asserted, not just expected, so that the test stops before it indexes a list
    // that came out too short.
    ASSERT_EQ(data.memberList.size(), 1);
    ASSERT_EQ(data.groupChanges.size(), 3);
    EXPECT_EQ(data.groupChanges[1].value, GroupTipsChangeInfo::Value(true));
    EXPECT_EQ(data.groupChanges[2].key, QStringLiteral("stranger_info"));
    // A key left empty in the SDK element comes out as no key at all.
    EXPECT_FALSE(data.groupChanges[0].key);
    EXPECT_EQ(data.memberChanges[0].muteTime, 60);
    // The operator also has the name card "card", yet the sentence uses the nickname 老王.
    EXPECT_EQ(data.displayText(), QStringLiteral("老王 修改群名为\"新群\"，开启了全员禁言，开启了禁止陌生人添加好友"));
}
