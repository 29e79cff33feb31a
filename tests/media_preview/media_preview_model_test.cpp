// The list rules of the media-preview page: clamping, stepping, the one
// outstanding request for older items, and how an answer is merged.
#include "features/chat/presentation/pages/media_preview/media_preview_model.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

namespace velora::test {
namespace {

const QString kConv = QStringLiteral("c2c_bob");

// The absent URLs are present as null values, not left out, so the readers must treat a null like
// a missing key.
QVariantMap image(const QString& id, qint64 ts = 100, const QString& conversation = kConv) {
    return {{"msgId", id}, {"conversationID", conversation}, {"type", 3}, {"timestamp", ts},
            {"imageUrl", QStringLiteral("https://files.test/%1.jpg").arg(id)}, {"videoUrl", QVariant()},
            {"videoCoverUrl", QVariant()}};
}

QVariantMap video(const QString& id, qint64 ts = 100) {
    return {{"msgId", id}, {"conversationID", kConv}, {"type", 5}, {"timestamp", ts},
            {"imageUrl", QVariant()}, {"videoUrl", QStringLiteral("https://files.test/%1.mp4").arg(id)}};
}

// Timestamps rise by one per item, oldest first: images("m", 3, 500) gives 500, 501 and 502. The
// first item therefore carries the time that a request for older items must use.
QVariantList images(const QString& prefix, int count, qint64 firstTs = 100) {
    QVariantList list;
    for (int i = 0; i < count; ++i) list.append(image(prefix + QString::number(i), firstTs + i));
    return list;
}

QStringList ids(const MediaPreviewModel& model) {
    QStringList out;
    for (const QVariant& item : model.items()) out.append(item.toMap().value("msgId").toString());
    return out;
}

// Passing std::nullopt as the conversation describes a preview that belongs to no conversation,
// which is different from relying on the default.
MediaPreviewArgs args(QVariantList list, int index, std::optional<QString> conversation = kConv,
                      bool restrict = false) {
    return MediaPreviewArgs{std::move(list), index, std::move(conversation), restrict};
}

TEST(MediaPreviewModelTest, StartIndexIsClampedIntoTheList) {
    struct Case {
        int count;
        int index;
        int expected;
    };
    // With 3 items, index 7 becomes 2 and -4 becomes 0. An empty list also reports index 0, so the
    // index alone does not prove that there is an item; currentMessage() does.
    for (const Case& c : {Case{3, 7, 2}, Case{3, -4, 0}, Case{0, 5, 0}, Case{3, 1, 1}}) {
        const MediaPreviewModel model(args(images("m", c.count), c.index));
        EXPECT_EQ(model.currentIndex(), c.expected) << c.count << " items, index " << c.index;
        EXPECT_EQ(model.currentMessage().has_value(), c.count > 0);
    }
}

TEST(MediaPreviewModelTest, KindFollowsTypeThenUrls) {
    EXPECT_EQ(previewMediaKind(image("a")), PreviewMediaKind::image);
    EXPECT_EQ(previewMediaKind(video("a")), PreviewMediaKind::video);
    // Type 2 is neither the image type 3 nor the video type 5, so the URLs decide. Blanks around a
    // URL are tolerated, but a URL of blanks only counts as none.
    EXPECT_EQ(previewMediaKind({{"type", 2}, {"videoUrl", " https://x/v.mp4 "}}), PreviewMediaKind::video);
    EXPECT_EQ(previewMediaKind({{"type", 2}, {"imageUrl", "https://x/i.jpg"}}), PreviewMediaKind::image);
    EXPECT_EQ(previewMediaKind({{"type", 2}, {"imageUrl", "  "}}), PreviewMediaKind::none);
}

TEST(MediaPreviewModelTest, SteppingStopsAtTheEndsAndAsksForOlderAtTheFirst) {
    MediaPreviewModel model(args(images("m", 3), 1));
    EXPECT_EQ(model.next(), MediaPreviewModel::Step::moved);
    // At the end the step is only reported; the index stays at 2.
    EXPECT_EQ(model.next(), MediaPreviewModel::Step::atLastItem);
    EXPECT_EQ(model.currentIndex(), 2);
    EXPECT_EQ(model.previous(), MediaPreviewModel::Step::moved);
    EXPECT_EQ(model.previous(), MediaPreviewModel::Step::moved);
    EXPECT_EQ(model.previous(), MediaPreviewModel::Step::askForOlder);
    EXPECT_EQ(model.currentIndex(), 0);
    // With 3 items the highest index is 2, so 3 is refused and leaves the position alone instead
    // of being clamped as in the constructor.
    EXPECT_FALSE(model.goTo(3));
    EXPECT_EQ(model.currentIndex(), 0);
}

TEST(MediaPreviewModelTest, OneRequestAtATimeWithTheFirstItemsTime) {
    MediaPreviewModel model(args(images("m", 3, 500), 0));
    // The argument is the current time in milliseconds, handed in by the caller, so the tests need
    // no clock.
    const std::optional<QJsonObject> request = model.beginLoadMore(1'000);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value("conversationID").toString(), kConv);
    EXPECT_EQ(request->value("beforeTimestamp").toInteger(), 500);
    EXPECT_FALSE(model.beginLoadMore(1'001));
    // A failed send frees the slot at once.
    model.loadMoreFailed();
    EXPECT_TRUE(model.beginLoadMore(1'002));

    // An empty list has no first item to take a time from. The request is still allowed, with an
    // explicit null as its time.
    MediaPreviewModel empty(args({}, 0));
    const std::optional<QJsonObject> emptyRequest = empty.beginLoadMore(0);
    ASSERT_TRUE(emptyRequest);
    EXPECT_TRUE(emptyRequest->value("beforeTimestamp").isNull());
}

TEST(MediaPreviewModelTest, WithoutAConversationNothingIsRequested) {
    MediaPreviewModel model(args(images("m", 2), 0, std::nullopt));
    // previous() does not look at the conversation: it asks for older items all the same, and it
    // is beginLoadMore() that refuses. A caller must therefore check the request and not rely on
    // the step alone.
    EXPECT_EQ(model.previous(), MediaPreviewModel::Step::askForOlder);
    EXPECT_FALSE(model.beginLoadMore(0));
    EXPECT_FALSE(model.isLoadingMore(0));
}

TEST(MediaPreviewModelTest, AnUnansweredRequestExpiresAfterTenSeconds) {
    MediaPreviewModel model(args(images("m", 2), 0));
    ASSERT_TRUE(model.beginLoadMore(0));
    // The request begun at 0 holds the slot through the last millisecond before expiry and loses
    // it exactly at expiry. The refused call in between must not restart the period, or the next
    // line would fail.
    EXPECT_FALSE(model.beginLoadMore(MediaPreviewModel::kLoadMoreExpiryMs - 1));
    EXPECT_TRUE(model.beginLoadMore(MediaPreviewModel::kLoadMoreExpiryMs));
}

TEST(MediaPreviewModelTest, UpdateReplacesEverythingAndForgetsAWaitingRequest) {
    MediaPreviewModel model(args(images("m", 2), 0));
    ASSERT_TRUE(model.beginLoadMore(0));
    // Index 9 is clamped against the new list of 4, giving 3. The old request was made at 0 and
    // has not expired at 1, so the free slot below comes from update() itself.
    model.update(args(images("n", 4), 9, QStringLiteral("group_g"), true));
    EXPECT_EQ(ids(model), (QStringList{"n0", "n1", "n2", "n3"}));
    EXPECT_EQ(model.currentIndex(), 3);
    EXPECT_EQ(model.conversationID(), QStringLiteral("group_g"));
    EXPECT_TRUE(model.restrictToSameKind());
    EXPECT_FALSE(model.isLoadingMore(1));
    EXPECT_TRUE(model.beginLoadMore(1));
}

TEST(MediaPreviewModelTest, NewItemsGoInFrontAndTheShownItemStays) {
    MediaPreviewModel model(args(images("m", 10, 100), 1));
    ASSERT_TRUE(model.beginLoadMore(0));
    EXPECT_EQ(model.prepend(images("old", 5, 10)), MediaPreviewModel::Prepended::added);
    EXPECT_EQ(model.items().size(), 15);
    // The index moves by the number of items put in front: 1 + 5 = 6, which is still m1.
    EXPECT_EQ(model.currentIndex(), 6);
    EXPECT_EQ(model.currentItem()->value("msgId").toString(), QStringLiteral("m1"));
    EXPECT_EQ(ids(model).first(), QStringLiteral("old0"));
    EXPECT_FALSE(model.isLoadingMore(1));
}

TEST(MediaPreviewModelTest, AnswersWithNothingNewChangeNothing) {
    const QVariantList start = images("m", 3);
    struct Case {
        const char* name;
        QVariantList answer;
        bool restrict;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"duplicates only", {start.at(0), start.at(2)}, false},
        // The kind filter comes before the duplicate test: the video is new but dropped.
        {"videos while an image is shown", {video("v1"), start.at(1)}, true},
        // A late answer of another conversation never mixes in.
        {"another conversation", {image("x", 5, QStringLiteral("c2c_carol"))}, false},
    };
    for (const Case& c : cases) {
        MediaPreviewModel model(args(start, 1, kConv, c.restrict));
        // A request is opened first so that the check at the end means something: even an answer
        // that adds nothing must free the slot.
        ASSERT_TRUE(model.beginLoadMore(0));
        EXPECT_EQ(model.prepend(c.answer), MediaPreviewModel::Prepended::nothingNew) << c.name;
        EXPECT_EQ(ids(model), (QStringList{"m0", "m1", "m2"})) << c.name;
        EXPECT_EQ(model.currentIndex(), 1) << c.name;
        EXPECT_FALSE(model.isLoadingMore(1)) << c.name;
    }
}

TEST(MediaPreviewModelTest, RestrictionKeepsTheShownKindAndOtherwiseAllKindsPass) {
    MediaPreviewModel restricted(args(images("m", 2), 0, kConv, true));
    // The shown item is an image, so the video is dropped and only "i" is put in front.
    EXPECT_EQ(restricted.prepend({video("v"), image("i")}), MediaPreviewModel::Prepended::added);
    EXPECT_EQ(ids(restricted), (QStringList{"i", "m0", "m1"}));

    MediaPreviewModel open(args(images("m", 2), 0, kConv, false));
    EXPECT_EQ(open.prepend({video("v"), image("i")}), MediaPreviewModel::Prepended::added);
    EXPECT_EQ(ids(open), (QStringList{"v", "i", "m0", "m1"}));
    // Both items were added in the order of the answer, so the shown m0 moved from 0 to 2.
    EXPECT_EQ(open.currentIndex(), 2);
}

TEST(MediaPreviewModelTest, CurrentMessageReadsTheItem) {
    QVariantMap item = video("v", 1234);
    // The video() helper sets no cover, so the key is added here; its null imageUrl must come out
    // as no value rather than as an empty string.
    item.insert("videoCoverUrl", "https://files.test/c.jpg");
    const MediaPreviewModel model(args({item}, 0));
    const std::optional<ChatMessage> message = model.currentMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->msgId(), QStringLiteral("v"));
    EXPECT_EQ(message->type(), 5);
    EXPECT_EQ(message->timestamp(), 1234);
    EXPECT_FALSE(message->imageUrl().has_value());
    EXPECT_EQ(message->videoCoverUrl(), QStringLiteral("https://files.test/c.jpg"));
    EXPECT_FALSE(message->isSelf());
    EXPECT_TRUE(model.currentIsVideo());
}

TEST(MediaPreviewModelTest, OneSaveAtATime) {
    MediaPreviewModel model(args(images("m", 1), 0));
    EXPECT_TRUE(model.beginSave());
    EXPECT_FALSE(model.beginSave());
    // The slot has no expiry in this test: it is given back by endSave(), so a caller has to reach
    // that call on failure too.
    model.endSave();
    EXPECT_TRUE(model.beginSave());
}

}  // namespace
}  // namespace velora::test
