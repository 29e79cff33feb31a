// Forwarding: copies of visible messages (an image without a new upload) and
// merged records whose snapshot can be read outside the original chat.
#include "devserver/core/friend_store.h"
#include "msg_fixture.h"
#include "test_util.h"

#include <QImage>
#include <QTemporaryDir>

namespace velora::test {

using ForwardTest = MsgFixture;

// Forwarding takes two steps: a create call builds the copy or the merged record, and sendMessage
// then delivers it like any other message. The tests here follow that path and compare what the
// receiver got with the source. A copy has its own id and sender, while its content, such as an
// image's address, stays that of the source. The right to see the source is checked when the copy
// is created, and the friendship with the receiver when it is sent.
TEST_F(ForwardTest, CopiesOfTextAndImageReachAnotherChat) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    const auto text = sendText(*bob, QStringLiteral("alice"), QStringLiteral("worth sharing"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    // The picture is uploaded for this send to bob, and the address in the result is what the
    // forwarded copy is compared with later.
    const auto img = run(alice->messages().sendMessage(created(run(alice->messages().createImageMessage(path))),
                                                       QStringLiteral("bob"), {}));
    ASSERT_EQ(img.code, 0);

    // The text goes first and the image second, which fixes their places in carol's received list
    // below.
    for (const QString& id : {text.data->msgID, img.data->msgID}) {
        const SdkMessage copy = created(run(alice->messages().createForwardMessage(id)));
        EXPECT_NE(copy.msgID, id);
        const auto sent = run(alice->messages().sendMessage(copy, QStringLiteral("carol"), {}));
        ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
        EXPECT_EQ(sent.data->msgID, copy.msgID);
        // The text was bob's, but its forwarded copy counts as alice's message.
        EXPECT_EQ(sent.data->sender, QStringLiteral("alice"));
    }
    ASSERT_TRUE(waitUntil([&] { return carol->rec->received.size() == 2; }));
    EXPECT_EQ(carol->rec->received[0].textElem->text, QStringLiteral("worth sharing"));
    EXPECT_EQ(carol->rec->received[0].sender, QStringLiteral("alice"));
    // This refers into carol's received list, so the list must not be cleared or changed while it
    // is in use.
    const SdkMessage& gotImage = carol->rec->received[1];
    ASSERT_EQ(gotImage.elemType, SDK_ELEM_TYPE_IMAGE);
    // The same address as in the source shows that the copy points to the picture already stored.
    // The width of 20 from the 20 by 10 image comes along with it.
    EXPECT_EQ(gotImage.imageElem->imageList.first().url, img.data->imageElem->imageList.first().url);
    EXPECT_EQ(gotImage.imageElem->imageList.first().width, 20);

    // Only what the user can see is forwarded.
    EXPECT_EQ(run(carol->messages().createForwardMessage(text.data->msgID)).code, SDK_ERR_MESSAGE_NOT_FOUND);
}

TEST_F(ForwardTest, AFailedForwardIsSentAgainWithItsContent) {
    auto alice = signIn(QStringLiteral("alice"));
    auto dave = signIn(QStringLiteral("dave"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(path));
    const auto img = run(alice->messages().sendMessage(created(run(alice->messages().createImageMessage(path))),
                                                       QStringLiteral("bob"), {}));
    ASSERT_EQ(img.code, 0);
    // The copy is made from the message to bob, which alice can see, so creating it succeeds
    // although dave is not yet her friend.
    const SdkMessage copy = created(run(alice->messages().createForwardMessage(img.data->msgID)));
    EXPECT_EQ(run(alice->messages().sendMessage(copy, QStringLiteral("dave"), {})).code, SDK_ERR_NOT_FRIENDS);

    ASSERT_TRUE(devserver::FriendStore(*core_).makeFriends(QStringLiteral("alice"), QStringLiteral("dave")));
    // The resend takes the id of the copy, not that of the source, and is given no content or
    // receiver again.
    const auto resent = run(alice->messages().reSendMessage(copy.msgID));
    ASSERT_EQ(resent.code, 0) << resent.desc.toStdString();
    EXPECT_EQ(resent.data->msgID, copy.msgID);
    ASSERT_TRUE(waitUntil([&] { return dave->rec->received.size() == 1; }));
    // A matching address proves that the failed copy kept its image element and did not arrive as
    // an empty message.
    EXPECT_EQ(dave->rec->received.first().imageElem->imageList.first().url,
              img.data->imageElem->imageList.first().url);
}

TEST_F(ForwardTest, MergedRecordsAreReadableOutsideTheOriginalChat) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto carol = signIn(QStringLiteral("carol"));
    QStringList ids;
    ids << sendText(*alice, QStringLiteral("bob"), QStringLiteral("one")).data->msgID;
    // Moving the clock on by a second gives the messages different times, in the same order as
    // their ids in the list.
    advanceSecs(1);
    ids << sendText(*bob, QStringLiteral("alice"), QStringLiteral("two")).data->msgID;
    advanceSecs(1);
    // A custom message among the texts checks that a record also keeps elements that are not plain
    // text.
    ids << sendCustom(*alice, QStringLiteral("bob"), {}, QStringLiteral(R"({"type":"richText","pieces":[{"type":"text","text":"three"}]})"))
               .data->msgID;

    // The title and the summary lines are the caller's own. Two lines are given for three
    // messages, so their counts need not match.
    const SdkMessage record = created(run(alice->messages().createMergerMessage(
        ids, QStringLiteral("Alice and Bob"), {QStringLiteral("Alice: one"), QStringLiteral("Bob: two")})));
    const auto sent = run(alice->messages().sendMessage(record, QStringLiteral("carol"), {}));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
    ASSERT_TRUE(waitUntil([&] { return carol->rec->received.size() == 1; }));
    const SdkMessage& got = carol->rec->received.first();
    ASSERT_EQ(got.elemType, SDK_ELEM_TYPE_MERGER);
    EXPECT_EQ(got.mergerElem->title, QStringLiteral("Alice and Bob"));
    EXPECT_EQ(got.mergerElem->abstractList, (QStringList{QStringLiteral("Alice: one"), QStringLiteral("Bob: two")}));

    const auto inside = run(carol->messages().downloadMergerMessage(got.msgID));
    ASSERT_TRUE(inside.hasData()) << inside.code;
    ASSERT_EQ(inside.data->size(), 3);
    EXPECT_EQ(inside.data->at(0).textElem->text, QStringLiteral("one"));
    EXPECT_EQ(inside.data->at(1).sender, QStringLiteral("bob"));
    // Carol is not in the chat between alice and bob, yet the record gives her the sender's
    // display name along with his id.
    EXPECT_EQ(inside.data->at(1).nickName, QStringLiteral("Bob"));
    // Whether a message counts as one's own depends on who reads the record: message one is
    // alice's, so it is false for carol here and true for alice below.
    EXPECT_FALSE(inside.data->at(0).isSelf);
    EXPECT_EQ(inside.data->at(2).elemType, SDK_ELEM_TYPE_CUSTOM);
    // The creator reads it as well, seeing her own messages as hers.
    const auto own = run(alice->messages().downloadMergerMessage(sent.data->msgID));
    ASSERT_TRUE(own.hasData());
    EXPECT_TRUE(own.data->at(0).isSelf);

    // Forwarded on into the group, the record still opens for its members.
    const SdkMessage onward = created(run(carol->messages().createForwardMessage(got.msgID)));
    const auto toGroup = run(carol->messages().sendMessage(onward, {}, kGroup));
    ASSERT_EQ(toGroup.code, 0) << toGroup.desc.toStdString();
    // Bob opens the record by the id of the group message, not by that of the one carol received,
    // and all three messages survive the second forward.
    EXPECT_EQ(run(bob->messages().downloadMergerMessage(toGroup.data->msgID)).data->size(), 3);
    // Not for someone who cannot see the record, and not from a plain message.
    auto dave = signIn(QStringLiteral("dave"));
    EXPECT_EQ(run(dave->messages().downloadMergerMessage(got.msgID)).code, SDK_ERR_MESSAGE_NOT_FOUND);
    // Alice can see this message, so the error is about its kind: a plain text holds no record to
    // open.
    EXPECT_EQ(run(alice->messages().downloadMergerMessage(ids.first())).code, SDK_ERR_INVALID_PARAMETERS);
    // Merging needs every message to be visible to the creator.
    EXPECT_EQ(run(dave->messages().createMergerMessage(ids, QStringLiteral("x"), {})).code, SDK_ERR_MESSAGE_NOT_FOUND);
}

}  // namespace velora::test
