// Choosing a chat background: the copy of a custom image, the dark test, the
// store and the announcement to the main window, and the pane's cards.
#include "settings_fixture.h"

#include "features/settings/presentation/pages/chat_background_pane.h"
#include "shared/preferences/chat_background_provider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace velora::test {
namespace {

// These tests follow a background choice from the picked image to its copy in the support folder,
// the stored JSON and the message to the main window. Most of them call a notifier built directly
// on the fixture's private storage, so files and stored values can be compared after each call.
// The last one clicks the pane's cards with a replaced file picker and uses the notifier of the
// container, which the pane shares. Messages are read from the recording main window, whose log is
// cleared wherever earlier sends would blur a check.
class ChatBackgroundSettingTest : public SettingsWindowFixture {
protected:
    QString support() const { return dir.filePath(QStringLiteral("support")); }
    QString folder() const { return support() + QStringLiteral("/chat_background"); }
    QStringList folderFiles() const { return QDir(folder()).entryList(QDir::Files); }
    // With nothing stored, the empty text does not parse and the result is an empty object, so a
    // comparison fails instead of crashing.
    QJsonObject stored() const {
        return QJsonDocument::fromJson(storage.getChatBackground().value_or(QString()).toUtf8()).object();
    }
    // The image is written as PNG whatever the name says, so a source without an extension or with
    // .JPG is still a readable picture. The default of 300 by 150 differs from the size at which
    // darkness is sampled.
    QString picture(const QString& relative, const QColor& color, QSize size = QSize(300, 150)) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // The support folder is passed in, so the copies land in the fixture's temporary directory.
    // The container is also the parent and deletes the notifier.
    ChatBackgroundNotifier* notifierIn(ContainerRoot* r) {
        return new ChatBackgroundNotifier(storage, support(), r->container, r->container);
    }
    QStringList sentMethods() const { return mainLog_->methods(); }
};

TEST_F(ChatBackgroundSettingTest, CopiesTakeTheFileNamesLowerCasedExtensionAndLeaveOnlyThemselves) {
    ChatBackgroundNotifier* n = notifierIn(root);
    struct Case {
        QString picked;
        QString ending;
    };
    const Case cases[] = {
        {QStringLiteral("pick/photo.JPG"), QStringLiteral(".jpg")},
        {QStringLiteral("pick/plain"), QStringLiteral(".png")},
        {QStringLiteral("my.pics/photo"), QStringLiteral(".png")},  // a dot in a folder name plays no part
    };
    // One notifier serves all cases, so from the second on there is an earlier copy that has to be
    // removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        // (30, 30, 30) has a luma of about 0.12, far below the 0.65 limit.
        const QString source = picture(c.picked, QColor(30, 30, 30));
        run(n->setBackground(ChatBackgroundType::custom, source));
        const ChatBackgroundState s = n->state();
        EXPECT_EQ(s.type, ChatBackgroundType::custom);
        EXPECT_TRUE(s.path.startsWith(folder() + QStringLiteral("/custom_bg_")));
        EXPECT_TRUE(s.path.endsWith(c.ending));
        EXPECT_TRUE(QFileInfo::exists(s.path));
        EXPECT_TRUE(s.isDarkImage);
        // Exactly one file may be left: the new copy, without its predecessor.
        EXPECT_EQ(folderFiles(), QStringList{QFileInfo(s.path).fileName()});
        // The state holds the absolute path, while the stored value is relative to the support
        // folder.
        EXPECT_EQ(stored().value("path").toString(), QStringLiteral("chat_background/") + QFileInfo(s.path).fileName());
    }
}

TEST_F(ChatBackgroundSettingTest, AFailedCopyKeepsStateStoredValueAndImage) {
    ChatBackgroundNotifier* n = notifierIn(root);
    // A successful choice comes first, so there is a state, a stored value and a file that the
    // failure could damage.
    run(n->setBackground(ChatBackgroundType::custom, picture(QStringLiteral("a.png"), Qt::white)));
    const ChatBackgroundState before = n->state();
    const QJsonObject storedBefore = stored();
    mainLog_->calls.clear();

    // The source does not exist, so the copy fails. The old image must outlast that, which rules
    // out deleting it before the new copy has succeeded.
    run(n->setBackground(ChatBackgroundType::custom, dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(n->state(), before);
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_EQ(folderFiles(), QStringList{QFileInfo(before.path).fileName()});
    settle();
    EXPECT_TRUE(sentMethods().isEmpty());
}

TEST_F(ChatBackgroundSettingTest, DarkTestSamplesEveryTenthPixelOf200By100AndAMeanOf065IsNotDark) {
    // Every tenth pixel black, the rest white: dark only when the samples are
    // exactly those pixels.
    QImage stripes(200, 100, QImage::Format_RGB32);
    stripes.fill(Qt::white);
    // For i = 210 this is the pixel (10, 1). As 200 is a multiple of 10, the black pixels form
    // columns 0, 10 and so on up to 190. The mean over all pixels would be 0.9 and not dark; over
    // the samples it is 0. The picture already measures 200 by 100, so scaling cannot mix the
    // columns.
    for (int i = 0; i < 200 * 100; i += 10) stripes.setPixel(i % 200, i / 200, qRgb(0, 0, 0));
    const QString stripesPath = dir.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(stripesPath));
    EXPECT_TRUE(ChatBackgroundNotifier::isDarkImage(stripesPath));

    // (5, 247, 169) has a luma of exactly 0.65 in double arithmetic.
    EXPECT_FALSE(ChatBackgroundNotifier::isDarkImage(
        picture(QStringLiteral("even.png"), QColor(5, 247, 169), QSize(200, 100))));
    // 165 / 255 is about 0.647, just under the limit. With a single colour the size of the picture
    // makes no difference.
    EXPECT_TRUE(ChatBackgroundNotifier::isDarkImage(picture(QStringLiteral("below.png"), QColor(165, 165, 165))));
}

TEST_F(ChatBackgroundSettingTest, TheSettingsWindowSendsTheChoiceAndTheMainWindowDoesNot) {
    ChatBackgroundNotifier* n = notifierIn(root);
    const QString source = picture(QStringLiteral("pick/dark.png"), QColor(10, 10, 10));
    run(n->setBackground(ChatBackgroundType::custom, source));
    ASSERT_TRUE(waitUntil([&] { return !sentMethods().isEmpty(); }));
    EXPECT_EQ(sentMethods(), QStringList{QStringLiteral("setChatBackground")});
    // The message carries the absolute path, unlike the stored value.
    EXPECT_EQ(mainLog_->calls.first().arguments.toObject(),
              (QJsonObject{{"type", "custom"}, {"path", n->state().path}, {"isDarkImage", true}}));

    mainLog_->calls.clear();
    // This notifier belongs to a root inside the main window but writes to the same storage, so
    // the store still changes while no message goes out.
    ChatBackgroundNotifier* inMain = notifierIn(mainRoot());
    run(inMain->setBackground(ChatBackgroundType::defaults));
    settle();
    EXPECT_TRUE(sentMethods().isEmpty());
    EXPECT_EQ(inMain->state(), ChatBackgroundState{});
    EXPECT_EQ(stored(), (QJsonObject{{"type", "default"}, {"path", ""}, {"isDarkImage", false}}));
}

// The pane: the current kind's caption is bold and blue; "自定义" asks for a
// file on every tap and a cancelled pick changes nothing.
QStringList picks;
// Notes each request for a file, cancelled ones included, so the tests can count how often the
// pane asked. The path is taken by value because a coroutine must not depend on a caller's string.
QCoro::Task<QString> answerPick(QString path) {
    picks.append(path);
    co_return path;
}

TEST_F(ChatBackgroundSettingTest, PaneMarksTheCurrentCardAndAsksForAFileOnEveryTap) {
    // The list is shared by the whole file and would keep entries from an earlier run of this
    // test.
    picks.clear();
    // The pane works with the container's notifier. One from notifierIn would be a separate object
    // whose state the pane does not show.
    ChatBackgroundNotifier* n = root->container->read(chatBackgroundProvider);
    auto* pane = new ChatBackgroundPane(root->container);
    root->place(pane);
    settle();
    EXPECT_TRUE(pane->caption(ChatBackgroundType::defaults)->font().bold());
    EXPECT_FALSE(pane->caption(ChatBackgroundType::chatBg2)->font().bold());

    QTest::mouseClick(pane->card(ChatBackgroundType::chatBg2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return n->state().type == ChatBackgroundType::chatBg2; }));
    EXPECT_TRUE(pane->caption(ChatBackgroundType::chatBg2)->font().bold());
    EXPECT_TRUE(pane->caption(ChatBackgroundType::chatBg2)->styleSheet().contains(QStringLiteral("#3d8fed")));
    EXPECT_FALSE(pane->caption(ChatBackgroundType::defaults)->font().bold());

    QString answer;  // cancelled
    // The answer is captured by reference, so assigning to it later changes what the next tap
    // returns.
    pane->setFilePicker([&answer](QWidget*) { return answerPick(answer); });
    QTest::mouseClick(pane->card(ChatBackgroundType::custom), Qt::LeftButton);
    settle();
    EXPECT_EQ(n->state().type, ChatBackgroundType::chatBg2);
    answer = picture(QStringLiteral("pick/mine.png"), QColor(200, 220, 240));
    for (int tap = 0; tap < 2; ++tap) {
        QTest::mouseClick(pane->card(ChatBackgroundType::custom), Qt::LeftButton);
        // The cancelled pick is already in the list, so the first tap brings it to 2 and the
        // second to 3.
        ASSERT_TRUE(waitUntil([&] { return picks.size() == tap + 2; }));
        settle();
    }
    ASSERT_TRUE(waitUntil([&] { return n->state().type == ChatBackgroundType::custom; }));
    EXPECT_TRUE(pane->caption(ChatBackgroundType::custom)->font().bold());
    // One send for chatBg2 and one for each of the two custom picks make 3. The cancelled pick
    // sent nothing, and picking the same file again still sends.
    ASSERT_TRUE(waitUntil([&] { return sentMethods().count(QStringLiteral("setChatBackground")) == 3; })) << sentMethods().join(",").toStdString();
}

}  // namespace
}  // namespace velora::test
