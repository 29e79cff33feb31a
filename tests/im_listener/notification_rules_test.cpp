/*
 * Checks the rules that decide whether a message raises a local notification and what the
 * notification says. The functions under test take plain values and are called directly, without
 * an SDK, a container or a clock. The tables cover suppression by receive option and the online
 * start decision; the text tests go through the fallbacks for content, title and sender.
 */
#include "im/im_listener/im_message_rules.h"
#include "im/im_listener/receive_message_opt_util.h"

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// The odd spelling belongs to the value. The rows for a mention of all depend on an exact match,
// so do not correct it.
const QString kAtAll = QStringLiteral("__kImSDK_MesssageAtALL__");

TEST(ReceiveOptRule, Table) {
    // An absent mention list and an empty one are separate inputs, as are an absent option and
    // option 0. An absent option must not suppress, so a conversation that cannot be found still
    // notifies.
    struct Row {
        std::optional<QStringList> mentions;
        QString userID;
        std::optional<int> opt;
        bool suppressed;
    };
    const QString me = QStringLiteral("alice");
    const Row rows[] = {
        {QStringList{me}, me, 2, true},  // never notifies, mention or not
        {QStringList{kAtAll}, me, 2, true},
        {QStringList{me}, me, 3, false},                    // mentions only: named
        {QStringList{kAtAll}, me, 3, false},                // the service's mention of all
        {QStringList{QStringLiteral("all")}, me, 3, true},  // not the service's marker
        {QStringList{QStringLiteral("bob")}, me, 3, true},
        {QStringList{me}, QString(), 3, true},  // no own id: never named
        {std::nullopt, me, 3, true},
        {QStringList{}, me, 0, false},
        {std::nullopt, me, std::nullopt, false},  // conversation not found
    };
    // The mentions and option are printed on failure to identify the row; -1 there means that no
    // option was given.
    for (const Row& r : rows)
        EXPECT_EQ(shouldSuppressLocalNotificationForReceiveOpt(r.mentions, r.userID, r.opt), r.suppressed)
            << (r.mentions ? r.mentions->join(QLatin1Char(',')).toStdString() : "none") << " opt "
            << r.opt.value_or(-1);
}

TEST(NotificationText, ContentByElementType) {
    // Builds a message with just the type set and lets fill add the element, so passing none tests
    // a type whose element is missing.
    const auto content = [](int elemType, auto fill) {
        SdkMessage m;
        m.elemType = elemType;
        fill(m);
        return notificationContent(m);
    };
    const auto none = [](SdkMessage&) {};
    EXPECT_EQ(content(1, [](SdkMessage& m) { m.textElem = SdkTextElem{QStringLiteral("hi")}; }), QStringLiteral("hi"));
    EXPECT_EQ(content(1, none), QStringLiteral("[文本]"));
    EXPECT_EQ(
        content(2,
                [](SdkMessage& m) {
                    // A custom message counts as a video only if its JSON has that type and a
                    // videoUrl that is not empty. The next case differs in the URL alone and gets
                    // the general custom label.
                    m.customElem = SdkCustomElem{QStringLiteral(R"({"type":"video","videoUrl":"http://v"})"), {}, {}};
                }),
        QStringLiteral("[视频]"));
    EXPECT_EQ(content(2,
                      [](SdkMessage& m) {
                          m.customElem = SdkCustomElem{QStringLiteral(R"({"type":"video","videoUrl":""})"), {}, {}};
                      }),
              QStringLiteral("[自定义消息]"));
    EXPECT_EQ(content(6,
                      [](SdkMessage& m) {
                          m.fileElem = SdkFileElem{{}, {}, QStringLiteral("a.pdf"), 1};
                      }),
              QStringLiteral("[文件] a.pdf"));
    // The label is put in front whether or not there is a file name, so its trailing space remains
    // when the element is missing.
    EXPECT_EQ(content(6, none), QStringLiteral("[文件] "));
    const QStringList fixed{QStringLiteral("[图片]"), QStringLiteral("[语音]"), QStringLiteral("[视频]"),
                            QStringLiteral("[位置]"), QStringLiteral("[表情]")};
    // Paired with the labels above by index: type 3 goes with the first and type 8 with the last.
    // Keep both lists and the loop bound the same length.
    const int fixedTypes[] = {3, 4, 5, 7, 8};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(content(fixedTypes[i], none), fixed[i]);
    // Types without a label of their own end in the general one.
    EXPECT_EQ(content(9, none), QStringLiteral("[消息]"));
    EXPECT_EQ(content(10, none), QStringLiteral("[消息]"));
}

TEST(NotificationText, TitleAndSenderFallBackInOrder) {
    // For a group the title is the name passed in, or a general text if that is empty, while the
    // sender goes in front of the body. Clearing one field at a time shows the order: name card,
    // friend remark, general member text. No nickname is set here, so its place in a group is not
    // covered.
    SdkMessage group;
    group.groupID = QStringLiteral("10000001");
    group.elemType = 1;
    group.textElem = SdkTextElem{QStringLiteral("hi")};
    group.nameCard = QStringLiteral("Card");
    group.friendRemark = QStringLiteral("Remark");
    EXPECT_EQ(notificationText(group, QStringLiteral("Team")).title, QStringLiteral("Team"));
    EXPECT_EQ(notificationText(group, QString()).title, QStringLiteral("群消息"));
    EXPECT_EQ(notificationText(group, QString()).body, QStringLiteral("Card: hi"));
    group.nameCard.clear();
    EXPECT_EQ(notificationText(group, QString()).body, QStringLiteral("Remark: hi"));
    group.friendRemark.clear();
    EXPECT_EQ(notificationText(group, QString()).body, QStringLiteral("群成员: hi"));

    // Copied after the name card and remark were cleared, so just the fields set below can supply
    // a name. In a one-to-one chat that name is the title, remark before nickname, and the body is
    // the bare content.
    SdkMessage c2c = group;
    c2c.groupID.clear();
    c2c.nickName = QStringLiteral("Bob");
    c2c.friendRemark = QStringLiteral("Bobby");
    EXPECT_EQ(notificationText(c2c, QString()).title, QStringLiteral("Bobby"));
    EXPECT_EQ(notificationText(c2c, QString()).body, QStringLiteral("hi"));
    c2c.friendRemark.clear();
    EXPECT_EQ(notificationText(c2c, QString()).title, QStringLiteral("Bob"));
    c2c.nickName.clear();
    EXPECT_EQ(notificationText(c2c, QString()).title, QStringLiteral("好友"));
}

TEST(OnlineStart, Table) {
    const qint64 start = 1'700'000'100;
    // A running sync decides first: a message later than the start, or one with no start to
    // compare with, is still held back as syncing.
    EXPECT_EQ(onlineStartDecision(start + 5, true, start), OnlineStartDecision::syncing);
    EXPECT_EQ(onlineStartDecision(start + 5, true, std::nullopt), OnlineStartDecision::syncing);
    // With no start recorded there is nothing to compare, so even a very old time such as 42 is
    // allowed.
    EXPECT_EQ(onlineStartDecision(42, false, std::nullopt), OnlineStartDecision::allow);
    EXPECT_EQ(onlineStartDecision(start, false, start), OnlineStartDecision::allow);
    // The start itself is inclusive: 1'700'000'100 is allowed above, while 1'700'000'099 counts as
    // catch-up.
    EXPECT_EQ(onlineStartDecision(start - 1, false, start), OnlineStartDecision::catchUp);
    EXPECT_EQ(onlineStartDecision(1, false, start), OnlineStartDecision::catchUp);
    EXPECT_EQ(onlineStartDecision(start + 1, false, start), OnlineStartDecision::allow);
    // Zero is exempt from the comparison. It lies before the start just as 1 does, yet 1 is
    // catch-up and 0 is allowed.
    EXPECT_EQ(onlineStartDecision(0, false, start), OnlineStartDecision::allow);
}

}  // namespace
}  // namespace velora::test
