// Friend remarks: the short remark's 96-byte bound, the custom fields'
// bounds and their merging by key, and where the remark shows.
#include "friend_fixture.h"
#include "devserver/core/friend_store.h"
#include "test_util.h"

namespace velora::test {

using RemarkTest = FriendFixture;

namespace {
// Counts pieces, not bytes: 32 pieces of 3 bytes make 96 bytes.
QString repeat(const QString& piece, int times) { return piece.repeated(times); }

const QString kCjk = QStringLiteral("备");               // 3 bytes
// Tells a byte bound from a length bound: 25 of these are 50 UTF-16 units, well under 96, but 100
// bytes, which is over.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // 4 bytes, two UTF-16 units

// An absent remark leaves the stored one alone, while an empty string clears it; the optional
// keeps the two apart. An empty custom map changes no custom field.
SdkFriendInfoPatch remarkPatch(const QString& userID, std::optional<QString> remark,
                               QMap<QString, QString> custom = {}) {
    SdkFriendInfoPatch p;
    p.userID = userID;
    p.friendRemark = std::move(remark);
    p.friendCustomInfo = std::move(custom);
    return p;
}
}  // namespace

// Runs a table of remarks against one friend. The cases share that friend, so the remark accepted
// in one case is what the next one finds stored.
TEST_F(RemarkTest, ShortRemarkAndCustomFieldsAtTheirBounds) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    befriend(*alice, *bob);
    struct Case {
        // Printed with each failed check, since the loop reports the same lines for every case.
        const char* name;
        QString remark;
        // Goes into the custom field "Remark"; when empty, the field is left out of the patch.
        QString customRemark;
        bool accepted;
    };
    // The pairs sit on both sides of each bound. For the mixed rows, 31 CJK plus "..." is 93 + 3 =
    // 96 bytes and 23 emoji plus "..." is 92 + 3 = 95, both accepted. For the custom field, 128
    // emoji are 512 bytes and one more letter makes 513, which is refused.
    const QList<Case> cases{
        {"96 latin bytes", repeat(QStringLiteral("a"), 96), {}, true},
        {"97 latin bytes", repeat(QStringLiteral("a"), 97), {}, false},
        {"32 CJK = 96 bytes", repeat(kCjk, 32), {}, true},
        {"33 CJK = 99 bytes", repeat(kCjk, 33), {}, false},
        {"24 emoji = 96 bytes", repeat(kEmoji, 24), {}, true},
        {"25 emoji = 100 bytes", repeat(kEmoji, 25), {}, false},
        {"31 CJK and ...", repeat(kCjk, 31) + QStringLiteral("..."), repeat(kCjk, 100), true},
        {"100 emoji full remark", repeat(kEmoji, 23) + QStringLiteral("..."), repeat(kEmoji, 100), true},
        {"512-byte custom field", QStringLiteral("x"), repeat(kEmoji, 128), true},
        {"513-byte custom field", QStringLiteral("x"), repeat(kEmoji, 128) + QStringLiteral("a"), false},
    };
    for (const auto& c : cases) {
        QMap<QString, QString> custom;
        if (!c.customRemark.isEmpty()) custom.insert(QStringLiteral("Remark"), c.customRemark);
        // Read before the write, so that a refused case can be compared with it. For "97 latin
        // bytes" it holds the 96 letters of the case before.
        const QString before = run(alice->friendship().getFriendList()).data->first().friendRemark;
        const SdkCode r = run(alice->friendship().setFriendInfo(remarkPatch(QStringLiteral("bob"), c.remark, custom)));
        const auto friends = run(alice->friendship().getFriendList());
        // Ends the whole test rather than one case, because first() below needs a list to read
        // from.
        ASSERT_TRUE(friends.hasData()) << c.name;
        const SdkFriendInfo& stored = friends.data->first();
        if (c.accepted) {
            EXPECT_EQ(r.code, 0) << c.name;
            EXPECT_EQ(stored.friendRemark, c.remark) << c.name;
            if (!c.customRemark.isEmpty()) {
                EXPECT_EQ(stored.friendCustomInfo.value(QStringLiteral("Remark")), c.customRemark) << c.name;
            }
        } else {
            EXPECT_EQ(r.code, SDK_ERR_INVALID_PARAMETERS) << c.name;
            EXPECT_EQ(stored.friendRemark, before) << c.name;  // nothing written
        }
    }
}

// Follows one remark through events, messages and conversations, and checks which writes keep it
// and which remove it.
TEST_F(RemarkTest, CustomFieldsMergeByKeyAndTheRemarkShowsWhereTheOwnerLooks) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    befriend(*alice, *bob);

    ASSERT_EQ(run(alice->friendship().setFriendInfo(remarkPatch(
                  QStringLiteral("bob"), QStringLiteral("老鲍"),
                  {{QStringLiteral("Remark"), QStringLiteral("老鲍 同事")}, {QStringLiteral("Tag"), QStringLiteral("1")}})))
                  .code,
              0);
    // Setting a remark is announced to the owner's own session as a friend change.
    ASSERT_TRUE(waitUntil([&] { return alice->rec->friendsChanged.size() == 1; }));
    EXPECT_EQ(alice->rec->friendsChanged[0].userID, QStringLiteral("bob"));
    EXPECT_EQ(alice->rec->friendsChanged[0].friendRemark, QStringLiteral("老鲍"));
    // Bob's silence can only be judged once pending frames have been handled.
    drainFrames();
    EXPECT_TRUE(bob->rec->friendsChanged.isEmpty());  // only the owner's session hears of it

    // A change without a remark keeps it; a custom field changes alone.
    ASSERT_EQ(run(alice->friendship().setFriendInfo(
                  remarkPatch(QStringLiteral("bob"), std::nullopt, {{QStringLiteral("Remark"), QString()}})))
                  .code,
              0);
    // Copied on purpose: the result of run() is a temporary, and a reference into its data would
    // dangle after this line.
    const SdkFriendInfo stored = run(alice->friendship().getFriendList()).data->first();
    EXPECT_EQ(stored.friendRemark, QStringLiteral("老鲍"));
    // The default "absent" would be returned if the key were missing. Getting an empty string
    // instead shows that writing an empty value keeps the key.
    EXPECT_EQ(stored.friendCustomInfo.value(QStringLiteral("Remark"), QStringLiteral("absent")), QString());
    // "Tag" was not in the second patch, so it must survive from the first.
    EXPECT_EQ(stored.friendCustomInfo.value(QStringLiteral("Tag")), QStringLiteral("1"));

    // The remark names Bob in Alice's messages and conversation, not in Bob's.
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("在吗")), 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() == 1; }));
    EXPECT_EQ(alice->rec->received[0].friendRemark, QStringLiteral("老鲍"));
    // A one-to-one conversation id is "c2c_" plus the other user's id, so each side looks up its
    // own view.
    const auto conversation = run(alice->sdk->conversations().getConversation(QStringLiteral("c2c_bob")));
    ASSERT_TRUE(conversation.hasData());
    EXPECT_EQ(conversation.data->showName, QStringLiteral("老鲍"));
    const auto bobsView = run(bob->sdk->conversations().getConversation(QStringLiteral("c2c_alice")));
    ASSERT_TRUE(bobsView.hasData());
    // Bob gave Alice no remark, so his view falls back to her nickname.
    EXPECT_EQ(bobsView.data->showName, QStringLiteral("Alice"));

    // Listing an already listed friend again keeps the remark.
    ASSERT_TRUE(devserver::FriendStore(*core_).makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
    // makeFriends() was called straight on the server's store and reports success for a pair that
    // already exists; it must not reset what Alice wrote.
    EXPECT_EQ(run(alice->friendship().getFriendList()).data->first().friendRemark, QStringLiteral("老鲍"));

    // An empty remark clears it; a non-friend cannot be given one.
    ASSERT_EQ(run(alice->friendship().setFriendInfo(remarkPatch(QStringLiteral("bob"), QString()))).code, 0);
    // An empty QString inside the optional counts as a given value and clears the remark, unlike
    // std::nullopt above.
    EXPECT_EQ(run(alice->friendship().getFriendList()).data->first().friendRemark, QString());
    // "D" is well within the bound, so the refusal comes from Dave not being in Alice's list.
    EXPECT_EQ(run(alice->friendship().setFriendInfo(remarkPatch(QStringLiteral("dave"), QStringLiteral("D")))).code,
              SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST);
}

// The remark is checked when the request is sent, not when it is accepted: 33 × 3 = 99 bytes are
// refused at once and 32 × 3 = 96 pass. Bob is not signed in here, which does not stop the
// request.
TEST_F(RemarkTest, TheRemarkOfARequestObeysTheSameBound) {
    auto alice = signIn(QStringLiteral("alice"));
    EXPECT_EQ(requestFriend(*alice, QStringLiteral("bob"), {}, repeat(kCjk, 33)), SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(requestFriend(*alice, QStringLiteral("bob"), {}, repeat(kCjk, 32)), 0);
}

}  // namespace velora::test
