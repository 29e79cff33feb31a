// Group ids, custom fields merged by key, member pages, member fields and
// the group receive option.
#include "group_fixture.h"

#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace velora::test {

// Separates the two ways an id can fail: already in use, which has its own code, and not exactly
// eight digits, which counts as an invalid parameter.
TEST_F(GroupFixture, TakenOrMalformedIdsAreRefused) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("first"), {}).code, 0);

    // A taken id has its own code and text, so the client can retry with another.
    const auto taken = createGroup(*bob, kGroup, QStringLiteral("second"), {QStringLiteral("alice")});
    EXPECT_EQ(taken.code, SDK_ERR_GROUP_ID_IN_USE);
    EXPECT_FALSE(taken.desc.isEmpty());
    // The id is a string, not a number: the leading zeros must come back as they were sent.
    const auto retry = createGroup(*bob, QStringLiteral("00001234"), QStringLiteral("second"), {QStringLiteral("alice")});
    EXPECT_EQ(retry.code, 0);
    // value_or() avoids reading an empty optional, since the EXPECT above lets the test go on
    // after a failed creation.
    EXPECT_EQ(retry.data.value_or(QString()), QStringLiteral("00001234"));

    // A dismissed group's id stays taken.
    ASSERT_EQ(run(alice->groups().dismissGroup(kGroup)).code, 0);
    // Dismissing ends the group but does not release its id, so a new group cannot take it over.
    EXPECT_EQ(createGroup(*bob, kGroup, QStringLiteral("third"), {}).code, SDK_ERR_GROUP_ID_IN_USE);

    // Seven digits, nine digits, eight characters with a letter, and empty. The third has the
    // right length, so checking the length alone would not be enough.
    for (const char* id : {"1234567", "123456789", "1234567a", ""})
        EXPECT_EQ(createGroup(*alice, QString::fromLatin1(id), QStringLiteral("x"), {}).code, SDK_ERR_INVALID_PARAMETERS)
            << id;
    // The id is fine here; one unknown member is enough to refuse the whole creation.
    EXPECT_EQ(createGroup(*alice, QStringLiteral("55555555"), QStringLiteral("x"), {QStringLiteral("nobody")}).code,
              SDK_ERR_INVALID_PARAMETERS);
}

// Two separate patches each write one custom field of the same group, and a later write to one
// must not touch the other.
TEST_F(GroupFixture, CustomFieldsMergeByKeyAndHoldALargePinnedList) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("g"), {QStringLiteral("bob")}).code, 0);

    // The whole pinned list is stored as one JSON string under a single key. The id's last part is
    // padded with zeros to 12 digits, so i = 3 ends in 000000000003.
    QJsonArray pins;
    for (int i = 0; i < 5; ++i)
        pins.append(QJsonObject{{QStringLiteral("msgID"), QStringLiteral("0f3c2a9e-5b7d-4e21-9a8c-%1").arg(i, 12, 10, QLatin1Char('0'))},
                                {QStringLiteral("text"), QStringLiteral("这是一条很长的置顶消息...第%1条的最后十个字").arg(i)}});
    const QString pinned = QString::fromUtf8(QJsonDocument(pins).toJson(QJsonDocument::Compact));
    // Keeps the test meaningful: the list must be longer than 512 bytes, the most a friend's
    // custom field may hold, so that it shows a group field takes more.
    ASSERT_GT(pinned.toUtf8().size(), 512);

    // Reused further down to unpin, and ban is sent a second time, so both objects must keep their
    // group id and key.
    SdkGroupInfoPatch pin;
    pin.groupID = kGroup;
    pin.customInfo.insert(QStringLiteral("pinned_message"), pinned);
    ASSERT_EQ(run(alice->groups().setGroupInfo(pin)).code, 0);
    SdkGroupInfoPatch ban;
    ban.groupID = kGroup;
    ban.customInfo.insert(QStringLiteral("stranger_info"), QStringLiteral("1"));
    ASSERT_EQ(run(alice->groups().setGroupInfo(ban)).code, 0);
    drainEvents();

    // Each change is a custom-field change naming its key only.
    ASSERT_EQ(bob->rec->events.size(), 2);
    // The ASSERT on the size guards the reads of changes[0] here and after the loop.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(bob->rec->events[i].changes.size(), 1);
        EXPECT_EQ(bob->rec->events[i].changes[0].type, SDK_GROUP_INFO_CHANGE_TYPE_CUSTOM);
    }
    EXPECT_EQ(bob->rec->events[0].changes[0].key, QStringLiteral("pinned_message"));
    EXPECT_EQ(bob->rec->events[0].changes[0].value, pinned);
    EXPECT_EQ(bob->rec->events[1].changes[0].key, QStringLiteral("stranger_info"));
    // The change also arrives as a tip message. value() gives a default element for a missing
    // index, so a lost tip fails the comparison instead of reading out of range.
    EXPECT_EQ(bob->rec->tips().value(1).groupChangeInfoList.value(0).key, QStringLiteral("stranger_info"));

    // Fetches afresh on each call and through Bob, so it shows what the server holds as another
    // member sees it. It uses EXPECT because an ASSERT returns void and cannot stand in a lambda
    // that returns a value; the empty map then makes the caller's check fail.
    auto custom = [&]() {
        const auto info = run(bob->groups().getGroupsInfo({kGroup}));
        EXPECT_TRUE(info.hasData());
        return info.hasData() && !info.data->isEmpty() ? info.data->at(0).info.customInfo : QMap<QString, QString>{};
    };
    EXPECT_EQ(custom().value(QStringLiteral("pinned_message")), pinned);
    EXPECT_EQ(custom().value(QStringLiteral("stranger_info")), QStringLiteral("1"));

    // Unpinning the last message writes "[]" and keeps the other field.
    pin.customInfo.insert(QStringLiteral("pinned_message"), QStringLiteral("[]"));
    // insert() replaced the old value under the same key, so this patch carries just "[]" and does
    // not mention "stranger_info".
    ASSERT_EQ(run(alice->groups().setGroupInfo(pin)).code, 0);
    EXPECT_EQ(custom().value(QStringLiteral("pinned_message")), QStringLiteral("[]"));
    EXPECT_EQ(custom().value(QStringLiteral("stranger_info")), QStringLiteral("1"));

    // Setting a value it already has changes nothing and tells nobody.
    drainEvents();
    // Cleared only after the drain, or the event of the unpinning could arrive late and be counted
    // below.
    bob->rec->clear();
    ASSERT_EQ(run(alice->groups().setGroupInfo(ban)).code, 0);
    drainEvents();
    EXPECT_TRUE(bob->rec->events.isEmpty());
    // No tip message either: an unchanged value leaves nothing in the group's chat.
    EXPECT_TRUE(bob->rec->received.isEmpty());

    SdkGroupInfoPatch huge;
    huge.groupID = kGroup;
    // Far over the bound, whose exact value is not tested here; it lies somewhere between the
    // pinned list above and 9000 bytes.
    huge.customInfo.insert(QStringLiteral("pinned_message"), QString(9000, QLatin1Char('x')));
    EXPECT_EQ(run(alice->groups().setGroupInfo(huge)).code, SDK_ERR_INVALID_PARAMETERS);
}

// 229 added members plus the owner make 230, which pages of 100 split into 100, 100 and 30.
TEST_F(GroupFixture, MemberListComesInPagesOfHundred) {
    auto alice = signIn(QStringLiteral("alice"));
    QStringList members;
    // Ids run from m000 to m228. Each user has to exist before the group is created, because an
    // unknown member refuses the creation.
    for (int i = 0; i < 229; ++i) {
        const QString id = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
        addUser(id, id);
        members.append(id);
    }
    ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("big"), members).code, 0);

    QList<int> sizes;
    QSet<QString> seen;
    // "0" is both the cursor to start with and the one that marks the end. The loop therefore
    // tests it after a page has been read; a test up front would end before the first call. The
    // limit of ten pages stops the loop if the end mark never comes.
    QString next = QStringLiteral("0");
    do {
        const auto page = run(alice->groups().getGroupMemberList(kGroup, SDK_GROUP_MEMBER_FILTER_ALL, next));
        ASSERT_TRUE(page.hasData()) << page.desc.toStdString();
        sizes.append(page.data->memberInfoList.size());
        for (const auto& m : page.data->memberInfoList) seen.insert(m.userID);
        next = page.data->nextSeq;
    } while (next != QLatin1String("0") && sizes.size() < 10);
    // The extra parentheses are needed: the preprocessor does not group by braces and would take
    // the commas in the list as separating macro arguments.
    EXPECT_EQ(sizes, (QList<int>{100, 100, 30}));
    // The sizes alone could hide a repeated member. 230 distinct ids out of 230 entries show that
    // no member was listed twice or left out.
    EXPECT_EQ(seen.size(), 230);
    EXPECT_EQ(run(alice->groups().getGroupMemberList(kGroup, SDK_GROUP_MEMBER_FILTER_ALL, QStringLiteral("garbage"))).code,
              SDK_ERR_INVALID_PARAMETERS);
}

// Three writes by two people touch different parts of Bob's entry: role, custom field and name
// card. Each must leave the other parts as they were.
TEST_F(GroupFixture, MemberFieldsArePartialAndLookUpsAnswerMembersOnly) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("g"), {QStringLiteral("bob")}).code, 0);

    // The owner whitelists bob (administrator role plus the member field).
    ASSERT_EQ(run(alice->groups().setGroupMemberRole(kGroup, QStringLiteral("bob"), SDK_GROUP_MEMBER_ROLE_ADMIN)).code, 0);
    SdkGroupMemberInfoPatch white;
    white.userID = QStringLiteral("bob");
    white.customInfo.insert(QStringLiteral("whitelist"), QStringLiteral("1"));
    ASSERT_EQ(run(alice->groups().setGroupMemberInfo(kGroup, white)).code, 0);
    // Bob's own name card leaves the field as it is.
    SdkGroupMemberInfoPatch card;
    // Only the name card is set, so the role and "whitelist" must come through this write
    // unchanged.
    card.userID = QStringLiteral("bob");
    card.nameCard = QStringLiteral("老王");
    ASSERT_EQ(run(bob->groups().setGroupMemberInfo(kGroup, card)).code, 0);

    const auto infos = run(alice->groups().getGroupMembersInfo(
        kGroup, {QStringLiteral("bob"), QStringLiteral("dave"), QStringLiteral("nobody")}));
    ASSERT_TRUE(infos.hasData());
    // Three ids asked, one answered: those who are not members are left out without failing the
    // call.
    ASSERT_EQ(infos.data->size(), 1);
    const SdkGroupMemberFullInfo& b = infos.data->at(0);
    EXPECT_EQ(b.userID, QStringLiteral("bob"));
    EXPECT_EQ(b.nickName, QStringLiteral("Bob"));
    EXPECT_EQ(b.nameCard, QStringLiteral("老王"));
    EXPECT_EQ(b.role, SDK_GROUP_MEMBER_ROLE_ADMIN);
    EXPECT_EQ(b.customInfo.value(QStringLiteral("whitelist")), QStringLiteral("1"));
    // Never muted means no value at all, not a time of zero.
    EXPECT_FALSE(b.muteUntil.has_value());
    // Members given at creation join at that moment; the equality needs the clock to read the same
    // second now.
    EXPECT_EQ(b.joinTime, Clock::instance().nowSecs());
}

// The option is set once by Bob and then read in three places: the conversation event, the fetched
// conversation and the group info.
TEST_F(GroupFixture, ReceiveOptionIsPerUserAndShowsInConversationAndGroup) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    // A group conversation's id is "group_" plus the group id.
    const QString conv = QStringLiteral("group_") + kGroup;
    ASSERT_EQ(createGroup(*alice, kGroup, QStringLiteral("g"), {QStringLiteral("bob")}).code, 0);
    ASSERT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("欢迎加入群聊")).code, 0);

    // Drops the earlier conversation events, so lastSeen() below can only find one that came after
    // the option was set.
    bob->rec->clear();
    ASSERT_EQ(run(bob->sdk->messages().setGroupReceiveMessageOpt(kGroup, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT)).code,
              0);
    drainEvents();
    // If no event came, the default conversation stands in and the comparison fails without
    // reading an empty optional.
    EXPECT_EQ(bob->rec->lastSeen(conv).value_or(SdkConversation{}).recvOpt, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT);
    const auto bobs = run(bob->sdk->conversations().getConversation(conv));
    ASSERT_TRUE(bobs.hasData());
    EXPECT_EQ(bobs.data->recvOpt, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT);
    const auto info = run(bob->groups().getGroupsInfo({kGroup}));
    ASSERT_TRUE(info.hasData());
    EXPECT_EQ(info.data->at(0).info.recvOpt, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT);

    // Alice's option is her own; messages still count as unread for bob.
    const auto alices = run(alice->sdk->conversations().getConversation(conv));
    ASSERT_TRUE(alices.hasData());
    EXPECT_EQ(alices.data->recvOpt, SDK_RECEIVE_MESSAGE);
    ASSERT_EQ(sendToGroup(*alice, kGroup, QStringLiteral("again")).code, 0);
    // Two texts from Alice, one sent before the option and one after, give 2: the option changes
    // how Bob is notified, not what counts as unread.
    EXPECT_EQ(run(bob->sdk->conversations().getConversation(conv)).data.value_or(SdkConversation{}).unreadCount, 2);
}

}  // namespace velora::test
