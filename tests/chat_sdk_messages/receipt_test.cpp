// Read receipts: one-to-one peer-read flags, group read counts frozen against
// the members at send time, read-member pages, and repeated receipts
// counted once.
#include "devserver/core/friend_store.h"
#include "msg_fixture.h"
#include "test_util.h"

namespace velora::test {

using ReceiptTest = MsgFixture;

namespace {
// A query by someone other than the sender still succeeds with code 0 but has no entry, which
// becomes nullopt here. Callers that dereference the result directly rely on asking as the sender.
std::optional<SdkMessageReceipt> receiptOf(MsgClient& c, const QString& msgID) {
    const auto r = run(c.messages().getMessageReadReceipts({msgID}));
    EXPECT_EQ(r.code, 0);
    if (!r.hasData() || r.data->isEmpty()) return std::nullopt;
    return r.data->first();
}
}  // namespace

TEST_F(ReceiptTest, OneToOneReceiptFlipsPeerReadOnceHoweverOftenItIsSent) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    // The last argument requests a receipt; the next message leaves it at its default of false.
    // The third goes the other way, so the list below mixes one message that can be marked with
    // two that cannot.
    const auto tracked = sendText(*alice, QStringLiteral("bob"), QStringLiteral("read me"), true);
    const auto untracked = sendText(*alice, QStringLiteral("bob"), QStringLiteral("no receipt"));
    const auto fromBob = sendText(*bob, QStringLiteral("alice"), QStringLiteral("mine"), true);
    ASSERT_EQ(tracked.code, 0);
    ASSERT_EQ(untracked.code, 0);
    ASSERT_EQ(fromBob.code, 0);
    EXPECT_FALSE(receiptOf(*alice, tracked.data->msgID)->isPeerRead);

    // The app re-sends receipts for every loaded message on every load.
    const QStringList all{tracked.data->msgID, untracked.data->msgID, fromBob.data->msgID};
    // Three rounds of three IDs make nine receipts. The calls succeed although the list holds a
    // message without receipts and one of Bob's own, so a caller need not sort its messages first.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run(bob->messages().sendMessageReadReceipts(all)).code, 0);
    ASSERT_TRUE(waitUntil([&] { return !alice->rec->receipts.isEmpty(); }));
    // The wait ends at the first event. Draining afterwards gives a repeated event the chance to
    // arrive, without which the count of one would prove little.
    drainEvents();
    ASSERT_EQ(alice->rec->receipts.size(), 1);
    const SdkMessageReceipt& event = alice->rec->receipts.first();
    EXPECT_EQ(event.msgID, tracked.data->msgID);
    EXPECT_EQ(event.userID, QStringLiteral("bob"));
    EXPECT_TRUE(event.isPeerRead);

    EXPECT_TRUE(receiptOf(*alice, tracked.data->msgID)->isPeerRead);
    EXPECT_FALSE(receiptOf(*alice, untracked.data->msgID)->isPeerRead);
    // The sender's own copy carries the flag too.
    const auto found = run(alice->messages().findMessages({tracked.data->msgID}));
    ASSERT_EQ(found.data->size(), 1);
    EXPECT_TRUE(found.data->first().isPeerRead);
    // Bob's own message was not marked by his own receipt, and only its
    // sender may ask for its receipt.
    EXPECT_FALSE(receiptOf(*bob, fromBob.data->msgID)->isPeerRead);
    EXPECT_FALSE(receiptOf(*bob, tracked.data->msgID).has_value());
    // An unknown ID is an error, unlike the IDs above that are known but do not count.
    EXPECT_EQ(run(bob->messages().sendMessageReadReceipts({QStringLiteral("no-such-id")})).code,
              SDK_ERR_MESSAGE_NOT_FOUND);
}

TEST_F(ReceiptTest, GroupCountsAreFrozenAgainstTheMembersAtSendTime) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    // The members at this moment are alice, bob and carol. Without the sender, two readers are
    // expected.
    const auto sent = sendGroupText(*alice, QStringLiteral("group news"), true);
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
    const QString id = sent.data->msgID;
    // Dave joins afterwards: he can read the group but does not count.
    setMember(kGroup, QStringLiteral("dave"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    // Dave signs in after joining, so he can send a receipt for a message that was sent before he
    // was a member.
    auto dave = signIn(QStringLiteral("dave"));

    auto r = receiptOf(*alice, id);
    EXPECT_EQ(r->readCount, 0);
    // Dave's arrival would make this 3 if the members were counted at query time.
    EXPECT_EQ(r->unreadCount, 2);
    EXPECT_EQ(r->groupID, kGroup);

    EXPECT_EQ(run(bob->messages().sendMessageReadReceipts({id})).code, 0);
    // Bob's repeat and Dave's receipt are both accepted with code 0, yet just Bob's first one
    // counts: the numbers go from 0 read and 2 unread to 1 and 1.
    EXPECT_EQ(run(bob->messages().sendMessageReadReceipts({id})).code, 0);
    EXPECT_EQ(run(dave->messages().sendMessageReadReceipts({id})).code, 0);
    r = receiptOf(*alice, id);
    EXPECT_EQ(r->readCount, 1);
    EXPECT_EQ(r->unreadCount, 1);
    ASSERT_TRUE(waitUntil([&] { return !alice->rec->receipts.isEmpty(); }));
    drainEvents();
    // Three accepted receipts led to a single event, because two of them changed no count.
    ASSERT_EQ(alice->rec->receipts.size(), 1);
    EXPECT_EQ(alice->rec->receipts.first().readCount, 1);
    EXPECT_EQ(alice->rec->receipts.first().unreadCount, 1);
    EXPECT_EQ(alice->rec->receipts.first().groupID, kGroup);

    EXPECT_EQ(run(carol->messages().sendMessageReadReceipts({id})).code, 0);
    r = receiptOf(*alice, id);
    // Carol was the last reader outstanding. Read and unread add up to 2 at each of the three
    // queries, the number fixed when the message was sent.
    EXPECT_EQ(r->readCount, 2);
    EXPECT_EQ(r->unreadCount, 0);
}

TEST_F(ReceiptTest, ReadMemberListsComeInPagesOfTwenty) {
    // 24 more members: 26 besides the sender.
    for (int i = 0; i < 24; ++i) {
        // The number is padded to two digits, giving m00 to m23, so the IDs have equal length and
        // are distinct.
        const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        addUser(id, QStringLiteral("Member ") + QString::number(i));
        setMember(kGroup, id, SDK_GROUP_MEMBER_ROLE_MEMBER);
    }
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    const auto sent = sendGroupText(*alice, QStringLiteral("roll call"), true);
    ASSERT_EQ(sent.code, 0);
    const QString id = sent.data->msgID;
    // One reader out of 26 leaves 25 unread, enough to fill one page and start a second.
    ASSERT_EQ(run(bob->messages().sendMessageReadReceipts({id})).code, 0);
    // The remark is stored after the message and the receipt, so the reader list cannot have taken
    // it from either of those moments.
    ASSERT_TRUE(devserver::FriendStore(*core_).add(QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("Boss")));

    auto readPage = run(alice->messages().getGroupMessageReadMemberList(id, SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ, 0));
    ASSERT_TRUE(readPage.hasData());
    ASSERT_EQ(readPage.data->memberInfoList.size(), 1);
    const SdkGroupMemberInfo& reader = readPage.data->memberInfoList.first();
    EXPECT_EQ(reader.userID, QStringLiteral("bob"));
    EXPECT_EQ(reader.nickName, QStringLiteral("Bob"));
    EXPECT_EQ(reader.faceUrl, QStringLiteral("http://127.0.0.1/face/bob"));
    EXPECT_EQ(reader.friendRemark, QStringLiteral("Boss"));  // the sender's remark of the reader
    // A result that fits on one page is marked finished at once, and its next position is 0.
    EXPECT_TRUE(readPage.data->isFinished);
    EXPECT_EQ(readPage.data->nextSeq, 0);

    QStringList unread;
    qint64 next = 0;
    QList<int> sizes;
    // The position returned with one page is passed in for the next, starting from 0. The finished
    // flag ends the loop; the size of a page does not.
    for (bool finished = false; !finished;) {
        const auto page = run(alice->messages().getGroupMessageReadMemberList(
            id, SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_UNREAD, next));
        ASSERT_TRUE(page.hasData());
        sizes << static_cast<int>(page.data->memberInfoList.size());
        for (const auto& m : page.data->memberInfoList) unread << m.userID;
        finished = page.data->isFinished;
        next = page.data->nextSeq;
        // If the position stopped advancing, the loop would run forever; this check ends the test
        // at the fourth page.
        ASSERT_LE(sizes.size(), 3);
    }
    // The 25 unread members split into a full page of 20 and a rest of 5.
    EXPECT_EQ(sizes, (QList<int>{20, 5}));
    EXPECT_EQ(unread.size(), 25);
    EXPECT_FALSE(unread.contains(QStringLiteral("bob")));
    EXPECT_FALSE(unread.contains(QStringLiteral("alice")));
    // Putting the IDs in a set removes duplicates, so an equal size shows that no member appears
    // on two pages.
    EXPECT_EQ(QSet<QString>(unread.begin(), unread.end()).size(), 25);

    // Only the sender pages through readers; a message without receipts has none.
    EXPECT_EQ(run(bob->messages().getGroupMessageReadMemberList(id, SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ, 0)).code,
              SDK_ERR_MESSAGE_NOT_ALLOWED);
    const auto plain = sendGroupText(*alice, QStringLiteral("no receipt"));
    EXPECT_EQ(run(alice->messages().getGroupMessageReadMemberList(plain.data->msgID,
                                                                  SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ, 0))
                  .code,
              SDK_ERR_INVALID_PARAMETERS);
}

}  // namespace velora::test
