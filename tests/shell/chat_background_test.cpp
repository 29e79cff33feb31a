// The chat background holder (state and stored form) and the placeholder it colours.
#include "core/storage/preference_store.h"
#include "core/storage/user_storage.h"
#include "shared/preferences/chat_background_provider.h"
#include "platform/state/provider_container.h"
#include "app/shell/desktop_empty_placeholder.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

namespace velora {
namespace {

class ChatBackgroundTest : public ::testing::Test {
protected:
    // The order of these members matters: store and storage take their paths from dir, so dir has
    // to be built first and destroyed last.
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath(QStringLiteral("prefs.json"))};
    UserStorage storage{store, dir.path()};

    // Reads the stored text past the notifier, so a test can compare what was saved with what is
    // shown. Nothing stored, or text that is not a JSON object, comes out as an empty object.
    QJsonObject stored() const {
        return QJsonDocument::fromJson(storage.getChatBackground().value_or(QString()).toUtf8()).object();
    }
    // The file is named after its colour without the leading "#", so QColor(20, 20, 40) gives
    // "141428.png" and different opaque colours never overwrite each other.
    QString picture(const QColor& color) {
        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(color.name().mid(1) + QStringLiteral(".png"));
        image.save(path);
        return path;
    }
};

TEST_F(ChatBackgroundTest, StoredTextsDecodeLeniently) {
    struct Case {
        std::optional<QString> stored;
        ChatBackgroundType type;
        QString path;
        bool dark;
    };
    // Each member falls back on its own: a missing type becomes the default while the path and the
    // dark flag beside it are still taken over. Text that is no JSON object gives the default for
    // all three.
    const std::vector<Case> cases{
        {std::nullopt, ChatBackgroundType::defaults, {}, false},
        {QString(), ChatBackgroundType::defaults, {}, false},
        {QStringLiteral("not json"), ChatBackgroundType::defaults, {}, false},
        {QStringLiteral("[1]"), ChatBackgroundType::defaults, {}, false},
        {QStringLiteral(R"({"type":"chatBg3","path":"","isDarkImage":true})"), ChatBackgroundType::chatBg3, {}, true},
        {QStringLiteral(R"({"type":"sunset","path":"","isDarkImage":false})"), ChatBackgroundType::defaults, {}, false},
        {QStringLiteral(R"({"path":"/x.png","isDarkImage":true})"), ChatBackgroundType::defaults, "/x.png", true},
        {QStringLiteral(R"({"type":3})"), ChatBackgroundType::defaults, {}, false},  // wrong member type
        {QStringLiteral(R"({"type":"custom","path":"/a/b.png"})"), ChatBackgroundType::custom, "/a/b.png", false},
    };
    for (const Case& c : cases) {
        // Called without a notifier, so only the decoding counts here; the path comes back exactly
        // as written, with no folder put before it.
        const ChatBackgroundState s = ChatBackgroundNotifier::decode(c.stored);
        EXPECT_EQ(s.type, c.type) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.isDarkImage, c.dark);
    }
    // The dark flag means nothing for the plain background.
    EXPECT_FALSE((ChatBackgroundState{ChatBackgroundType::defaults, {}, true}).isDarkBackground());
    // The same flag does count for a built-in picture, so callers should ask isDarkBackground()
    // and not read isDarkImage directly.
    EXPECT_TRUE((ChatBackgroundState{ChatBackgroundType::chatBg4, {}, true}).isDarkBackground());
}

TEST_F(ChatBackgroundTest, ACrossWindowChoiceIsAppliedAndStoredWithTheTypeTextAsReceived) {
    ChatBackgroundNotifier notifier(storage, dir.path());
    test::run(notifier.updateFromCrossWindow(QStringLiteral("chatBg2"), QString(), true));
    EXPECT_EQ(notifier.state(), (ChatBackgroundState{ChatBackgroundType::chatBg2, {}, true}));
    EXPECT_EQ(stored(), (QJsonObject{{"type", "chatBg2"}, {"path", ""}, {"isDarkImage", true}}));

    // A custom image without a flag is measured; its storage path starts at
    // its "chat_background" folder.
    const QString dark = picture(QColor(20, 20, 40));
    // The state keeps this absolute path, while the stored text keeps only the part from
    // "chat_background" on. The two checks below differ for that reason.
    const QString inFolder = dir.filePath(QStringLiteral("chat_background/custom_bg_1.png"));
    QDir().mkpath(dir.filePath(QStringLiteral("chat_background")));
    QFile::copy(dark, inFolder);
    // With no flag given, the result must come from the pixels. The brightest channel of (20, 20,
    // 40) is 40 / 255 = 0.157, so the mean luma is far below the 0.65 limit.
    test::run(notifier.updateFromCrossWindow(QStringLiteral("custom"), inFolder, std::nullopt));
    EXPECT_EQ(notifier.state().type, ChatBackgroundType::custom);
    EXPECT_TRUE(notifier.state().isDarkImage);
    EXPECT_EQ(notifier.state().path, inFolder);
    EXPECT_EQ(stored().value(QStringLiteral("path")).toString(), QStringLiteral("chat_background/custom_bg_1.png"));

    // An unknown type text is shown as the default and stored unchanged.
    test::run(notifier.updateFromCrossWindow(QStringLiteral("aurora"), QString(), std::nullopt));
    // State and storage part here on purpose: comparing the stored type with the state's type
    // would fail for a text this program does not know.
    EXPECT_EQ(notifier.state().type, ChatBackgroundType::defaults);
    EXPECT_EQ(stored().value(QStringLiteral("type")).toString(), QStringLiteral("aurora"));
}

TEST_F(ChatBackgroundTest, AStoredRelativePathIsShownFirstAsStoredThenMadeAbsolute) {
    storage.setChatBackground(QStringLiteral("custom"), QStringLiteral("chat_background/custom_bg_9.jpg"), false);
    ChatBackgroundNotifier notifier(storage, QStringLiteral("/support"));
    // Read before the event loop runs, so this is the state the constructor left. The absolute
    // path arrives later, and code that opens the picture has to cope with the relative one until
    // then.
    EXPECT_EQ(notifier.state().path, QStringLiteral("chat_background/custom_bg_9.jpg"));
    // The wait runs the event loop, which the change to the absolute path needs. The test puts no
    // picture under "/support", so the path is joined without one being there.
    ASSERT_TRUE(test::waitUntil(
        [&] { return notifier.state().path == QStringLiteral("/support/chat_background/custom_bg_9.jpg"); }));
}

TEST_F(ChatBackgroundTest, TheDarkTestComparesTheMeanLumaWithSixtyFivePercent) {
    // Greys make the sums simple: with equal channels the luma is channel / 255, here 30 / 255 =
    // 0.118, and 240 / 255 = 0.941 in the next check.
    EXPECT_TRUE(ChatBackgroundNotifier::isDarkImage(picture(QColor(30, 30, 30))));
    EXPECT_FALSE(ChatBackgroundNotifier::isDarkImage(picture(QColor(240, 240, 240))));
    // Luma of (166,166,166) is 0.651: not dark; (165,165,165) is 0.647: dark.
    EXPECT_FALSE(ChatBackgroundNotifier::isDarkImage(picture(QColor(166, 166, 166))));
    EXPECT_TRUE(ChatBackgroundNotifier::isDarkImage(picture(QColor(165, 165, 165))));
    // A file that cannot be read counts as not dark.
    EXPECT_FALSE(ChatBackgroundNotifier::isDarkImage(dir.filePath(QStringLiteral("nothing.png"))));
}

TEST_F(ChatBackgroundTest, ThePlaceholderFollowsTheBackgroundAndTheTab) {
    ProviderContainer container;
    // Both placeholders share one container, so a single setState on the holder has to reach each
    // of them. The checks follow without a wait, so the update must be synchronous.
    DesktopEmptyPlaceholder conversation(DesktopTabType::conversation, &container);
    DesktopEmptyPlaceholder contacts(DesktopTabType::contacts, &container);
    EXPECT_EQ(conversation.label()->text(), QStringLiteral("选择一个会话进行聊天"));
    EXPECT_EQ(contacts.label()->text(), QStringLiteral("选择一个联系人查看"));

    ChatBackgroundNotifier* holder = container.read(chatBackgroundProvider);
    holder->setState(ChatBackgroundState{ChatBackgroundType::chatBg1, {}, false});
    EXPECT_EQ(conversation.background().type, ChatBackgroundType::chatBg1);
    EXPECT_TRUE(conversation.hasPicture());
    // The last number is the alpha: 0x66 is 102 of 255, or 40 %, over a built-in picture. A custom
    // background gets black at 0x33, which is 20 %.
    EXPECT_EQ(conversation.labelBackground(), QColor(0x57, 0x57, 0x57, 0x66));

    holder->setState(ChatBackgroundState{ChatBackgroundType::custom, {}, false});  // no path: white
    EXPECT_FALSE(conversation.hasPicture());
    // The label colour is the same here as with a custom picture loaded below, so it does not hang
    // on hasPicture().
    EXPECT_EQ(conversation.labelBackground(), QColor(0, 0, 0, 0x33));

    holder->setState(ChatBackgroundState{ChatBackgroundType::custom, picture(Qt::darkGreen), false});
    EXPECT_TRUE(contacts.hasPicture());
    EXPECT_EQ(contacts.labelBackground(), QColor(0, 0, 0, 0x33));
}

}  // namespace
}  // namespace velora
