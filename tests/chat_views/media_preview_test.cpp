/*
 * Checks which pictures and videos the media preview is given and which one it opens on. Small
 * factories build chat messages, which reach the helper either as the loaded state of a chat in
 * the provider container or as an explicit list. The helper answers with JSON arguments, and two
 * readers take the message ids and the current index back out of them. The last fixture goes a
 * step further: it runs the opener against a main window and captures the arguments with which the
 * new window's engine was started.
 */
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace velora {
namespace {

// make() stamps this id on the messages and load() keeps the chat under it, which is how a tapped
// message finds its chat when no list is passed.
const QString kConversation = QStringLiteral("c2c_bob");

// The tests fill this with positional braces in the order id, type, timestamp, status,
// fromThisDevice, isSelf, url, so reordering fields or adding one in the middle shifts the values
// of existing cases.
struct Media {
    QString id;
    int type = MessageType::image;
    qint64 timestamp = 0;
    int status = MessageStatus::sent;
    bool fromThisDevice = false;
    bool isSelf = false;
    QString url = {};  // image or video location; a web address by default
};

ChatMessage make(const Media& m) {
    ChatMessageFields f;
    f.msgId = m.id;
    f.conversationID = kConversation;
    f.type = m.type;
    f.timestamp = m.timestamp;
    f.status = m.status;
    // fromThisDevice alone sets both flags, since a message sent here is also one's own. isSelf
    // alone stands for one's own message sent from another device.
    f.isSelf = m.isSelf || m.fromThisDevice;
    f.isFromThisDevice = m.fromThisDevice;
    // The default location ends in the id, so messages with different ids also differ in location
    // unless a test sets url itself.
    const QString url = m.url.isEmpty() ? QStringLiteral("https://cdn.example/") + m.id : m.url;
    if (m.type == MessageType::video) {
        f.videoUrl = url;
        // The cover is derived from the video's location, so a video with a local path gets a
        // local cover as well.
        f.videoCoverUrl = url + QStringLiteral(".jpg");
    } else if (m.type == MessageType::image) {
        f.imageUrl = url;
    }
    return ChatMessage(std::move(f));
}

// Keeps the order of mediaList, so comparing the result checks order as well as content. An entry
// without an id gives an empty string instead of being skipped.
QStringList ids(const QJsonObject& args) {
    QStringList out;
    for (const QJsonValue& item : args.value(QStringLiteral("mediaList")).toArray())
        out.append(item.toObject().value(QStringLiteral("msgId")).toString());
    return out;
}

// The fallback of -1 keeps a missing index from passing for the first entry.
int index(const QJsonObject& args) { return args.value(QStringLiteral("currentIndex")).toInt(-1); }

class MediaPreviewTest : public ::testing::Test {
protected:
    // The loaded chat of kConversation.
    void load(const QList<ChatMessage>& messages) {
        // Reading the provider creates the chat's state, so a test that needs a chat that was
        // never loaded must not call load().
        ChatNotifier* chat = container.read(chatProvider, kConversation);
        chat->setState(chat->state().copyWith({.messages = messages}));
    }

    ProviderContainer container;
};

TEST_F(MediaPreviewTest, RestrictedTapInTheLoadedChatShowsItsImagesAtTheTappedOne) {
    QList<ChatMessage> messages;
    QStringList imageIds;
    for (int i = 0; i < 13; ++i) {
        // True for i = 1, 5 and 9; the next would be 13, where the loop has ended.
        const bool video = i % 4 == 1;  // three videos among ten images
        const QString id = QStringLiteral("m%1").arg(i);
        messages.append(make({id, video ? MessageType::video : MessageType::image, 100 + i}));
        if (!video) imageIds.append(id);
    }
    // Lands between m2 and m3 with m2's timestamp, so the list stays in time order while holding
    // an entry that is not media.
    messages.insert(3, ChatMessage::text({.conversationID = kConversation, .msgId = "t", .text = "hi", .timestamp = 102}));
    ASSERT_EQ(imageIds.size(), 10);
    load(messages);

    const ChatMessage tapped = make({QStringLiteral("m6"), MessageType::image, 106});
    // The list argument is empty, so the ten images can only come from the chat loaded in the
    // container.
    const QJsonObject args = MediaPreviewHelper::previewArguments(true, tapped, {}, &container, true);
    EXPECT_EQ(ids(args), imageIds);
    // m0, m2, m3 and m4 are the images before m6, so the expected index is 4, its place among the
    // images and not in the chat.
    EXPECT_EQ(index(args), imageIds.indexOf(QStringLiteral("m6")));
    EXPECT_EQ(args.value(QStringLiteral("conversationID")).toString(), kConversation);
    EXPECT_TRUE(args.value(QStringLiteral("restrictToSameMediaType")).toBool());

    // Unrestricted: images and videos, the text left out.
    const QJsonObject all = MediaPreviewHelper::previewArguments(true, tapped, {}, &container, false);
    EXPECT_EQ(ids(all).size(), 13);
    // With the videos m1 and m5 counted in, the same message moves from index 4 to 6, so the index
    // has to belong to the list it is sent with.
    EXPECT_EQ(ids(all).at(index(all)), QStringLiteral("m6"));
}

// Building the arguments must not create the chat's state as a side effect, which a plain read of
// the provider would do. The preview then falls back to the tapped message alone.
TEST_F(MediaPreviewTest, AChatThatWasNeverLoadedIsNotCreated) {
    const ChatMessage tapped = make({QStringLiteral("a"), MessageType::image, 5});
    const QJsonObject args = MediaPreviewHelper::previewArguments(true, tapped, {}, &container, true);
    EXPECT_EQ(ids(args), QStringList{"a"});
    EXPECT_EQ(index(args), 0);
    EXPECT_FALSE(container.exists(chatProvider, kConversation));
}

TEST_F(MediaPreviewTest, WithoutContextOrListOnlyTheTappedMessageAndNoConversation) {
    // Another image is loaded so that a result holding just "a" shows that the chat's messages
    // were not used.
    load({make({QStringLiteral("other"), MessageType::image, 1})});
    const ChatMessage tapped = make({QStringLiteral("a"), MessageType::image, 5});
    const QJsonObject args = MediaPreviewHelper::previewArguments(false, tapped, {}, &container, false);
    EXPECT_EQ(ids(args), QStringList{"a"});
    EXPECT_EQ(index(args), 0);
    // QJsonValue::isNull() is false for a missing key, which is undefined, so the key has to be
    // present with an explicit null.
    EXPECT_TRUE(args.value(QStringLiteral("conversationID")).isNull());
}

// A rich text's pictures all carry the message's own id, so the id cannot tell them apart; the
// place of the piece inside the message does.
TEST_F(MediaPreviewTest, ARichTextImageIsFoundByItsPlaceWhateverIdsOthersChose) {
    ChatMessageFields rich;
    rich.msgId = QStringLiteral("r");
    rich.conversationID = kConversation;
    rich.type = MessageType::custom;
    rich.timestamp = 50;
    rich.richTextPieces = QList<RichTextPiece>{RichTextPiece::textPiece(QStringLiteral("look")),
                                               RichTextPiece::imagePiece(QStringLiteral("https://cdn/r1")),
                                               RichTextPiece::imagePiece(QStringLiteral("https://cdn/r2"))};
    const ChatMessage richMessage(rich);
    // A peer's image under an id that names the rich text's second picture.
    const QList<ChatMessage> list{make({QStringLiteral("a"), MessageType::image, 40}),
                                  make({QStringLiteral("r_img_2"), MessageType::image, 45}), richMessage,
                                  make({QStringLiteral("b"), MessageType::image, 60})};
    // The expansion holds pictures only, so at(1) is the second picture, while its piece number is
    // 2 because the text is piece 0.
    const ChatMessage tapped = richMessage.expandRichTextMedia().at(1);
    ASSERT_EQ(tapped.msgId(), QStringLiteral("r"));
    ASSERT_EQ(tapped.richTextPiece(), 2);

    const QJsonObject args = MediaPreviewHelper::previewArguments(true, tapped, list, &container, true);
    EXPECT_EQ(ids(args), (QStringList{"a", "r_img_2", "r", "r", "b"}));
    // a and r_img_2 take indexes 0 and 1, and the pictures of r take 2 and 3. A match by id alone
    // would stop at 2, the wrong picture.
    ASSERT_EQ(index(args), 3);
    const QJsonObject shown = args.value(QStringLiteral("mediaList")).toArray().at(3).toObject();
    EXPECT_EQ(shown.value(QStringLiteral("richTextPiece")).toInt(), 2);
    EXPECT_EQ(shown.value(QStringLiteral("imageUrl")).toString(), QStringLiteral("https://cdn/r2"));
}

TEST_F(MediaPreviewTest, SelectionByIdBySameEntryOrByTime) {
    const QList<ChatMessage> list{make({QStringLiteral("a"), MessageType::image, 10}),
                                  make({QStringLiteral("b"), MessageType::image, 20}),
                                  make({QStringLiteral("c"), MessageType::image, 30})};
    struct Case {
        const char* name;
        ChatMessage tapped;
        int index;
        QStringList ids;
    };
    // x at 25 goes before c at 30, so its index is 2. x at 99 is newer than the whole list and
    // lands at 3. x at 20 goes behind b, whose time equals its own, and before c.
    const std::vector<Case> cases{
        {"missing: before the first newer", make({QStringLiteral("x"), MessageType::image, 25}), 2, {"a", "b", "x", "c"}},
        {"missing and newest: at the end", make({QStringLiteral("x"), MessageType::image, 99}), 3, {"a", "b", "c", "x"}},
        {"same time is not newer", make({QStringLiteral("x"), MessageType::image, 20, MessageStatus::sent, false, false,
                                         QStringLiteral("https://other")}),
         2, {"a", "b", "x", "c"}},
        // Another copy of the same picture at the same time (its id differs,
        // its address only by surrounding spaces) is the same entry.
        {"same entry", make({QStringLiteral("b-copy"), MessageType::image, 20, MessageStatus::sent, false, false,
                             QStringLiteral(" https://cdn.example/b ")}),
         1, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // The returned list is the given one plus the tapped message if no entry matched. For the
        // same entry the list's own "b" stays and "b-copy" is not added.
        const auto [at, media] = MediaPreviewHelper::resolvePreviewSelection(c.tapped, list);
        EXPECT_EQ(at, c.index) << c.name;
        QStringList got;
        for (const ChatMessage& m : media) got.append(m.msgId());
        EXPECT_EQ(got, c.ids) << c.name;
    }
}

TEST_F(MediaPreviewTest, RevokedMediaIsNeverListed) {
    // The revoked image and the revoked video have different revoked statuses, so a filter that
    // knows just one status would let the other through.
    load({make({QStringLiteral("a"), MessageType::image, 10}),
          make({QStringLiteral("gone"), MessageType::image, 20, MessageStatus::revokedByApp}),
          make({QStringLiteral("gone2"), MessageType::video, 25, MessageStatus::revokedBySdk}),
          make({QStringLiteral("b"), MessageType::image, 30})});
    const ChatMessage tapped = make({QStringLiteral("b"), MessageType::image, 30});
    // Unrestricted, so that the revoked video cannot be missing merely because of its type.
    const QJsonObject args = MediaPreviewHelper::previewArguments(true, tapped, {}, &container, false);
    EXPECT_EQ(ids(args), (QStringList{"a", "b"}));
    // Counted after the revoked entries are dropped: b is fourth in the chat but second here.
    EXPECT_EQ(index(args), 1);
}

TEST_F(MediaPreviewTest, OnlyOwnMessagesOfThisDeviceSendLocalPaths) {
    const QString path = QStringLiteral("/home/me/Pictures/p.png");
    struct Case {
        const char* name;
        Media media;
        bool keepsLocation;
    };
    // A location is kept if it is a web address, whatever the case of its scheme, or if the
    // message was sent from this device. Being one's own message is not enough, as the third case
    // shows. The timestamps rise in table order, so the list is already sorted.
    const std::vector<Case> cases{
        {"peer's local path", {"peer", MessageType::image, 1, MessageStatus::sent, false, false, path}, false},
        {"peer's file address", {"peerFile", MessageType::image, 2, MessageStatus::sent, false, false, "file://" + path}, false},
        {"own from another device", {"ownElsewhere", MessageType::image, 3, MessageStatus::sent, false, true, path}, false},
        {"own from this device", {"ownHere", MessageType::image, 4, MessageStatus::sent, true, true, path}, true},
        {"peer's web address", {"peerWeb", MessageType::image, 5, MessageStatus::sent, false, false, "HTTP://cdn/p.png"}, true},
        {"peer's local video", {"peerVideo", MessageType::video, 6, MessageStatus::sent, false, false, path}, false},
    };
    QList<ChatMessage> list;
    for (const Case& c : cases) list.append(make(c.media));
    const QJsonObject args = MediaPreviewHelper::previewArguments(true, list.first(), list, &container, false);
    const QJsonArray items = args.value(QStringLiteral("mediaList")).toArray();
    // Withholding a location does not remove the entry. The loop below needs equal sizes because
    // it pairs items and cases by position.
    ASSERT_EQ(items.size(), qsizetype(cases.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case& c = cases.at(i);
        const QJsonObject item = items.at(i).toObject();
        const bool video = c.media.type == MessageType::video;
        const QJsonValue location = item.value(video ? QStringLiteral("videoUrl") : QStringLiteral("imageUrl"));
        // Both cases that keep their location are images, so imageUrl() gives the expected value
        // for each of them.
        if (c.keepsLocation)
            EXPECT_EQ(location.toString(), make(c.media).imageUrl().value_or(QString())) << c.name;
        else
            EXPECT_TRUE(location.isNull()) << c.name;
        if (video) {
            // The cover's location was built from the same local path, so it has to be withheld
            // too.
            EXPECT_TRUE(item.value(QStringLiteral("videoCoverUrl")).isNull()) << c.name;
        }
    }
}

// The whole opener: the media-preview window is created with those arguments.
class OpenPreviewTest : public MediaPreviewTest {
protected:
    void SetUp() override {
        main_ = MultiWindow::instance().createMainWindow();
        ASSERT_TRUE(main_);
        DesktopWindowManager::instance().setMainWindowId(main_->id());
        // Takes the place of the preview page: it records the engine's start arguments and reports
        // success without building any widgets.
        DesktopWindowManager::registerWindowKind(WindowType::mediaPreview, [this](Engine* engine) -> QCoro::Task<bool> {
            created.append(QJsonDocument::fromJson(engine->arguments().toUtf8()).object());
            co_return true;
        });
    }
    // Both are process-wide instances, so windows left in them would still be there for the next
    // test.
    void TearDown() override {
        DesktopWindowManager::instance().resetForTest();
        MultiWindow::instance().resetForTest();
    }

    Engine* main_ = nullptr;
    QList<QJsonObject> created;
};

TEST_F(OpenPreviewTest, OpensTheWindowUnlessTheTappedViewIsGone) {
    const ChatMessage tapped = make({QStringLiteral("a"), MessageType::image, 5});
    // A null view stands for one that was destroyed before the opener got to run.
    test::run(MediaPreviewHelper::openPreview(nullptr, true, tapped, {}, &container, false));
    EXPECT_TRUE(created.isEmpty());

    QWidget view;
    test::run(MediaPreviewHelper::openPreview(&view, false, tapped, {}, &container, true));
    // Waits for the handler instead of assuming that it has run by the time the opener's task
    // ends.
    ASSERT_TRUE(test::waitUntil([&] { return !created.isEmpty(); }));
    const QJsonObject args = created.first();
    EXPECT_EQ(args.value(QStringLiteral("type")).toString(), QStringLiteral("mediaPreview"));
    EXPECT_EQ(ids(args), QStringList{"a"});
    EXPECT_EQ(index(args), 0);
    EXPECT_TRUE(args.value(QStringLiteral("conversationID")).isNull());
    EXPECT_TRUE(args.value(QStringLiteral("restrictToSameMediaType")).toBool());
}

}  // namespace
}  // namespace velora
