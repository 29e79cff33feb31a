/*
 * Drives the desktop input bar with simulated key, mouse and input-method events, then checks its
 * document, cursor, content pieces, drafts and sent texts. The fixture owns one window; makeBar
 * puts a bar in it whose callbacks read the fixture's flags and record into its counters, so a
 * test must call makeBar before it uses any of the editor helpers. Rules that depend on elapsed
 * time are checked by advancing a virtual clock instead of waiting. A separate case at the end
 * runs the inline image builder on a bare text edit, with its two services replaced by lambdas.
 */
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/widgets/input_bar/emoji_picker.h"
#include "features/chat/presentation/widgets/input_bar/inline_image_embed.h"
#include "domain/conversation/quill_draft.h"
#include "platform/clock/clock.h"
#include "shared/services/escape_interceptor.h"
#include "test_util.h"

#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <memory>

using namespace velora;

namespace {

// The spacer that insertImage leaves behind each picture. It is written as a code point because in
// a literal it would look like an ordinary space.
QString nbsp() { return QString(QChar(0x00A0)); }

class InputBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        image = dir.filePath(QStringLiteral("pic.png"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(image);
    }

    // A bar in a group chat whose send answers `accept`.
    DesktopChatInputBar* makeBar(bool group = true) {
        // The window owns the bar, and the bar member is only a pointer to the latest one. A test
        // that wants a second bar deletes the first, or both would sit at the same place in the
        // window.
        DesktopChatInputBarParams params;
        params.enableAtMention = group;
        params.isGroup = group;
        params.onAtInput = [this]() { ++atInputs; };
        params.hasPendingFiles = [this]() { return pendingFiles; };
        // The flags are read through the fixture at each call, so a test can change accept or
        // pendingFiles after the bar exists. Every attempt is recorded, a refused one included.
        // Nothing here suspends, so the answer is ready as soon as the task runs.
        params.onSend = [this](QString text) -> QCoro::Task<bool> {
            sent.append(text);
            co_return accept;
        };
        bar = new DesktopChatInputBar(std::move(params), window.get());
        // Leaves 450 pixels of window above the bar, more than the 300 that the emoji panel is
        // high.
        bar->setGeometry(200, 450, 600, 200);
        window->show();
        window->activateWindow();
        // An ASSERT can't stand here, since it returns without a value and this function has to
        // return the bar.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bar->requestFocus();
        return bar;
    }

    QTextEdit* editor() const { return bar->editor(); }
    // toPlainText would turn the no-break spacer into a normal space. The raw text keeps it, and
    // U+FFFC for each image, so one character here is one cursor position; just the paragraph
    // separators are rewritten, to make line breaks readable.
    QString raw() const {
        QString text = editor()->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    void type(const QString& text) { QTest::keyClicks(editor(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(editor(), k, m); }
    // Sets composition text without committing it. Such text is shown at the cursor but is not yet
    // part of the document, so raw() doesn't include it.
    void compose(const QString& preedit) {
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(editor(), &event);
    }
    // Commits text as an input method does. The range to replace is counted from the cursor: with
    // the cursor at 2, from -1 and length 1 replace the character at position 1.
    void imeCommit(const QString& text, int from = 0, int length = 0) {
        QInputMethodEvent event;
        event.setCommitString(text, from, length);
        QCoreApplication::sendEvent(editor(), &event);
    }
    void moveCursor(int position) {
        // textCursor() returns a copy, so the moved cursor has to be set back on the editor to
        // take effect.
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }

    ScopedVirtualClock clock;
    QTemporaryDir dir;
    QString image;
    std::unique_ptr<QWidget> window;
    DesktopChatInputBar* bar = nullptr;
    bool pendingFiles = false;
    bool accept = true;
    int atInputs = 0;
    QStringList sent;
};

TEST_F(InputBarTest, EmptyBarHasNoPiecesAndSendsOnlyWithPendingFiles) {
    makeBar();
    EXPECT_TRUE(bar->getContentPieces().isEmpty());
    EXPECT_EQ(bar->getDraftText(), QString());
    EXPECT_FALSE(bar->hasContent());
    auto* send = bar->findChild<QPushButton*>(QStringLiteral("inputBarSend"));
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(raw(), QString());

    // hasContent() sees the flag without any notice, as it asks the callback, while the button is
    // looked at after an explicit refreshSendState(). With files waiting, Return sends although
    // the text is empty, which leaves one empty entry in the list.
    pendingFiles = true;
    EXPECT_TRUE(bar->hasContent());
    bar->refreshSendState();
    EXPECT_TRUE(send->isEnabled());
    key(Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QString()});
}

TEST_F(InputBarTest, PiecesAndDraftOfTextImagesAndLines) {
    makeBar();
    type(QStringLiteral("a"));
    bar->insertImage(image);
    type(QStringLiteral("b"));
    const QList<ContentPiece> pieces = bar->getContentPieces();
    // The spacer counts as text of the piece after the image, so that piece is the spacer plus
    // "b". The draft pieces checked below leave the spacer out and hold a plain "b".
    const QList<ContentPiece> expected{TextPiece{QStringLiteral("a")}, ImagePiece{image},
                                       TextPiece{nbsp() + QStringLiteral("b")}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(bar->getText(), QStringLiteral("a") + QChar(0xFFFC) + nbsp() + QStringLiteral("b"));
    const QList<QuillDraftPiece> draft{{QStringLiteral("text"), QStringLiteral("a")},
                                       {QStringLiteral("image"), image},
                                       {QStringLiteral("text"), QStringLiteral("b")}};
    EXPECT_EQ(bar->getDraftPieces(), draft);
    EXPECT_EQ(bar->getDraftText(), QuillDraft::encodeStored(draft, {}, std::nullopt));

    // The draft comes back as it was, spacer included, from either format.
    for (const QString& stored : {bar->getDraftText(), QuillDraft::encode(draft)}) {
        // Clearing first makes sure that what is compared afterwards came from the stored draft
        // and not from the round before.
        bar->clearContent();
        EXPECT_TRUE(bar->getContentPieces().isEmpty());
        bar->loadDraftContent(stored);
        EXPECT_EQ(bar->getContentPieces(), expected);
        // The cursor lands at the end: "a", the image, the spacer and "b" make four positions.
        EXPECT_EQ(editor()->textCursor().position(), 4);
    }

    // Lines: a "\n" piece between them, none after the last; a plain draft is trimmed text.
    bar->setText(QStringLiteral("x"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("y "));
    const QList<ContentPiece> lines{TextPiece{QStringLiteral("x")}, TextPiece{QStringLiteral("\n")},
                                    TextPiece{QStringLiteral("y ")}};
    EXPECT_EQ(bar->getContentPieces(), lines);
    EXPECT_EQ(bar->getDraftPieces(), (QList<QuillDraftPiece>{{QStringLiteral("text"), QStringLiteral("x\ny")}}));
    EXPECT_TRUE(sent.isEmpty());

    // Typed markers of the draft format are text like any other.
    const QString markers = QStringLiteral("[RICHTEXT][{\"type\":\"image\",\"content\":\"/etc/hostname\"}]");
    bar->setText(markers);
    const QString stored = bar->getDraftText();
    bar->clearContent();
    bar->loadDraftContent(stored);
    // One text piece is the point here: had loading read the typed JSON as draft data, an image
    // piece with that path would come back instead.
    EXPECT_EQ(bar->getContentPieces(), QList<ContentPiece>{TextPiece{markers}});
}

TEST_F(InputBarTest, BackspaceTakesImageWithSpacerThenFallsBackWithin200Ms) {
    makeBar();
    type(QStringLiteral("x"));
    bar->insertImage(image);
    bar->insertImage(image);
    ASSERT_EQ(raw(), QStringLiteral("x") + QChar(0xFFFC) + nbsp() + QChar(0xFFFC) + nbsp());

    // One key press removes two characters, the last image and its spacer, so five become three
    // and the cursor ends at 3.
    key(Qt::Key_Backspace);
    EXPECT_EQ(raw(), QStringLiteral("x") + QChar(0xFFFC) + nbsp());
    EXPECT_EQ(editor()->textCursor().position(), 3);

    // Only 100 ms have passed since an image was deleted, so although the text again ends in an
    // image and its spacer, the pair is not taken together. This keeps a quick second press from
    // removing another picture.
    clock->advance(std::chrono::milliseconds(100));
    key(Qt::Key_Backspace);  // within the guard: one character, the spacer
    EXPECT_EQ(raw(), QStringLiteral("x") + QChar(0xFFFC));

    // Right after an image without spacer, Backspace takes just the image.
    clock->advance(std::chrono::milliseconds(300));
    // The clock now stands 400 ms after the paired deletion, outside the guard. No spacer is left,
    // so one character goes and the "x" before the image must survive.
    key(Qt::Key_Backspace);
    EXPECT_EQ(raw(), QStringLiteral("x"));
}

TEST_F(InputBarTest, AtOpensThePickerOnlyOutsideAWord) {
    struct Case {
        QString before;
        bool opens;
    };
    // What counts is the character just before the cursor. A Latin letter, a digit or an
    // underscore there means the sign continues a word, as in an address, while a Chinese
    // character doesn't, since Chinese puts no space before a mention.
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral("hi "), true},
        {QStringLiteral("你好"), true},
        {QStringLiteral("mail"), false},
        {QStringLiteral("v2"), false},
        {QStringLiteral("a.b_"), false},
    };
    makeBar();
    for (const Case& c : cases) {
        bar->setText(c.before);
        // The counter adds up over the whole fixture, so it is reset for each case to count this
        // one sign alone.
        atInputs = 0;
        type(QStringLiteral("@"));
        EXPECT_EQ(atInputs, c.opens ? 1 : 0) << c.before.toStdString();
    }

    // Not in a one-to-one chat.
    delete bar;
    // Passing false turns off both isGroup and enableAtMention, so this bar must ignore the sign
    // even at the start of an empty text.
    makeBar(false);
    atInputs = 0;
    type(QStringLiteral("@"));
    EXPECT_EQ(atInputs, 0);
}

TEST_F(InputBarTest, DeletingTheSpaceAfterAMentionTakesTheMention) {
    makeBar();
    bar->setText(QStringLiteral("hi "));
    // insertAtText adds the closing space itself, which gives "hi @Anna ". The Backspace below
    // then takes six characters at once, the space and "@Anna", and leaves the cursor at 3.
    bar->insertAtText(QStringLiteral("@Anna"));
    ASSERT_EQ(raw(), QStringLiteral("hi @Anna "));
    key(Qt::Key_Backspace);
    EXPECT_EQ(raw(), QStringLiteral("hi "));
    EXPECT_EQ(editor()->textCursor().position(), 3);

    // The counterpart: the word before the space has no at sign, so the same key removes the space
    // only.
    bar->setText(QStringLiteral("hi there "));
    key(Qt::Key_Backspace);
    EXPECT_EQ(raw(), QStringLiteral("hi there"));
}

TEST_F(InputBarTest, EnterKeys) {
    makeBar();
    // Composing: Enter commits and sends nothing; an Enter that comes with the
    // end of the composition is absorbed; the next one sends.
    compose(QStringLiteral("nihao"));
    // Three presses without advancing the clock in between: the first commits "nihao", the second
    // is absorbed because the composition has just ended, and the third sends.
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(raw(), QStringLiteral("nihao"));
    key(Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    key(Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("nihao")});
    // An accepted send leaves the bar busy for a while, and Enter is ignored during that time.
    // Without this wait the next part could lose its send.
    test::waitUntil([&] { return !bar->isSending(); });

    // A composition that ended long ago leaves the next Enter its send.
    bar->setText(QStringLiteral("a"));
    compose(QStringLiteral("b"));
    imeCommit(QStringLiteral("b"));
    // Moves past the time in which an Enter is still taken as part of the composition, so a single
    // press is enough to send "ab".
    clock->advance(std::chrono::milliseconds(500));
    key(Qt::Key_Return);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last(), QStringLiteral("ab"));
    test::waitUntil([&] { return !bar->isSending(); });

    // Shift+Enter and Ctrl+Enter break the line; Meta+Enter sends.
    bar->setText(QStringLiteral("x"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(raw(), QStringLiteral("x\n\n"));
    EXPECT_EQ(sent.size(), 2);
    type(QStringLiteral("y"));
    key(Qt::Key_Return, Qt::MetaModifier);
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.last(), QStringLiteral("x\n\ny"));
    test::waitUntil([&] { return !bar->isSending(); });

    // Held Enter: one send; the repeats go to the box.
    bar->setText(QStringLiteral("z"));
    // Press and release are separate here so that the repeat can come between them. The last
    // argument of the hand-made event marks it as auto-repeat, and the count must stay at one more
    // than before.
    QTest::keyPress(editor(), Qt::Key_Return);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QCoreApplication::sendEvent(editor(), &repeat);
    QTest::keyRelease(editor(), Qt::Key_Return);
    EXPECT_EQ(sent.size(), 4);
    EXPECT_EQ(sent.last(), QStringLiteral("z"));
}

TEST_F(InputBarTest, RefusedSendKeepsContentAndFocus) {
    makeBar();
    accept = false;
    type(QStringLiteral("hello"));
    key(Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("hello")});
    // Already false without any waiting: the callback answers at once, and a refusal ends the send
    // within the key event.
    EXPECT_FALSE(bar->isSending());
    EXPECT_EQ(raw(), QStringLiteral("hello"));
    EXPECT_TRUE(editor()->hasFocus());

    // An accepted send keeps out a second one until the next frame.
    accept = true;
    key(Qt::Key_Return);
    EXPECT_TRUE(bar->isSending());
    key(Qt::Key_Return);
    // Three presses so far but two entries: the refused one and the accepted one. The third came
    // while the bar was sending and never reached the callback.
    EXPECT_EQ(sent.size(), 2);
    EXPECT_TRUE(test::waitUntil([&] { return !bar->isSending(); }));
}

TEST_F(InputBarTest, InputMethodTurningAnImageIntoTextGetsItBack) {
    makeBar();
    const QString expected = QStringLiteral("a") + QChar(0xFFFC) + nbsp() + QStringLiteral("b");
    for (const QString& marker : {QStringLiteral("obj"), QString(QChar(0xFFFC))}) {
        bar->clearContent();
        type(QStringLiteral("a"));
        bar->insertImage(image);
        type(QStringLiteral("b"));
        // Puts the cursor right behind the image, between U+FFFC at position 1 and the spacer at
        // position 2, so that the commit's range of -1 and 1 covers exactly the image.
        moveCursor(2);
        imeCommit(marker, -1, 1);  // the image replaced by its stand-in text
        EXPECT_EQ(raw(), expected) << marker.toStdString();
        // The raw text can't tell a real image from a bare U+FFFC character, so the piece is
        // checked too: it must still carry the path of the picture.
        EXPECT_EQ(bar->getContentPieces().at(1), ContentPiece{ImagePiece{image}});
        EXPECT_EQ(editor()->textCursor().position(), 2);
    }
    // A stray U+FFFC left after the spacer goes.
    moveCursor(3);
    // Nothing is replaced this time; the character is simply inserted behind the spacer. It
    // carries no image, so it has to vanish and leave the cursor where it was.
    imeCommit(QString(QChar(0xFFFC)));
    EXPECT_EQ(raw(), expected);
    EXPECT_EQ(editor()->textCursor().position(), 3);
}

TEST_F(InputBarTest, EmojiPickerInsertsStaysOpenAndEscapeReleasesTheInterceptor) {
    makeBar();
    type(QStringLiteral("x"));
    auto* button = bar->findChild<QToolButton*>(QStringLiteral("inputBarEmoji"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(bar->isEmojiPickerOpen());
    // The registration is static state shared by the whole process, so it has to come and go with
    // the picker. One left behind would carry over into later tests.
    EXPECT_TRUE(EscapeInterceptor::isRegistered());
    EmojiPickerOverlay* picker = bar->emojiPicker();
    EXPECT_EQ(picker->panel()->size(), QSize(420, 300));
    EmojiGrid* grid = picker->grid();
    EXPECT_EQ(grid->width(), EmojiGrid::kColumns * EmojiGrid::kCell);
    // No flags in the table: the regional indicators never appear.
    for (const QString& e : grid->emoji())
        ASSERT_FALSE(!e.isEmpty() && e.at(0).isHighSurrogate() && e.toUcs4().value(0) >= 0x1F1E6 &&
                     e.toUcs4().value(0) <= 0x1F1FF);

    // Each click goes to the centre of a cell and inserts right away. Three in a row show that
    // choosing an emoji doesn't close the picker.
    for (int i : {0, 1, 2}) QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(i).center());
    const QStringList& all = grid->emoji();
    EXPECT_EQ(raw(), QStringLiteral("x") + all.at(0) + all.at(1) + all.at(2));
    EXPECT_TRUE(bar->isEmojiPickerOpen());

    // Its backspace takes the last emoji whole.
    picker->onBackspace();
    // An emoji can take several UTF-16 units, so deleting a single unit would leave a broken
    // character at the end of the text.
    EXPECT_EQ(raw(), QStringLiteral("x") + all.at(0) + all.at(1));

    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(bar->isEmojiPickerOpen());
    EXPECT_FALSE(EscapeInterceptor::isRegistered());

    // The shell's Escape reaches the interceptor while the picker is open.
    bar->showEmojiPicker();
    // Here Escape doesn't reach the picker as a key. The interceptor answers true because it
    // handled the request, closes the picker and gives up its registration.
    EXPECT_TRUE(EscapeInterceptor::intercept());
    EXPECT_FALSE(bar->isEmojiPickerOpen());
    EXPECT_FALSE(EscapeInterceptor::isRegistered());
}

TEST_F(InputBarTest, CallButtonsOnlyInOneToOneChatsAndControlFIsClaimed) {
    makeBar(true);
    EXPECT_FALSE(bar->findChild<QToolButton*>(QStringLiteral("inputBarVoiceCall")));
    delete bar;
    makeBar(false);
    EXPECT_TRUE(bar->findChild<QToolButton*>(QStringLiteral("inputBarVoiceCall")));
    EXPECT_TRUE(bar->findChild<QToolButton*>(QStringLiteral("inputBarVideoCall")));

    // Qt sends ShortcutOverride before it looks for a matching shortcut, and accepting it delivers
    // the key to the widget instead. The event is set to ignored first because a new event starts
    // out accepted, which would prove nothing.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F, Qt::ControlModifier);
    override.ignore();
    QCoreApplication::sendEvent(editor(), &override);
    EXPECT_TRUE(override.isAccepted());
    type(QStringLiteral("a"));
    key(Qt::Key_F, Qt::ControlModifier);
    // The claimed key must leave no trace in the text.
    EXPECT_EQ(raw(), QStringLiteral("a"));
}

}  // namespace

namespace {

TEST(InlineImageEmbedTest, DrawsCoveredOrBrokenAndATapCopiesTheEditedPicture) {
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(wide);

    QTextEdit edit;
    QStringList opened;
    QStringList copied;
    // Holds the callback that the builder passes to the editor service, so the test can play the
    // editor's part and decide when and how it closes.
    std::function<void(std::optional<QString>)> answer;
    InlineImageEmbedBuilder::Services services;
    services.openEditor = [&](QString path, std::function<void(std::optional<QString>)> onResult) {
        opened.append(path);
        answer = std::move(onResult);
    };
    services.writeImage = [&](QString path) -> QCoro::Task<bool> {
        copied.append(path);
        co_return true;
    };
    auto* builder = new InlineImageEmbedBuilder(&edit, services);
    // A wide picture fills at most 120 wide at its own height; a missing file is the 60 × 60 box.
    EXPECT_EQ(builder->pixmapFor(wide).size(), QSize(120, 100));
    EXPECT_TRUE(builder->pixmapFor(dir.filePath(QStringLiteral("gone.png"))).isNull());

    QTextCursor cursor(edit.document());
    cursor.insertText(QString(QChar(0xFFFC)), inlineImageFormat(wide));
    cursor.insertText(QString(QChar(0xFFFC)), inlineImageFormat(dir.filePath(QStringLiteral("gone.png"))));
    edit.resize(400, 200);
    edit.show();
    // Grabbing forces layout and painting, so the images have their places before imageAt is asked
    // about points.
    edit.viewport()->grab();
    // The first picture lies at the top left and spans 120 × 100, so (60, 50) falls inside it. The
    // point (300, 150) further down is to the right of and below both images.
    const std::optional<QString> first = builder->imageAt(QPointF(60, 50));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, wide);
    EXPECT_FALSE(builder->imageAt(QPointF(300, 150)));

    builder->onImageTap(wide);
    EXPECT_EQ(opened, QStringList{wide});
    ASSERT_TRUE(answer);
    answer(std::nullopt);  // closed without saving: nothing copied
    EXPECT_TRUE(copied.isEmpty());
    // The same callback is called again, now with a saved file. The copy must use the path that
    // the editor returned and not that of the original picture.
    answer(QStringLiteral("/tmp/edited.jpg"));
    EXPECT_EQ(copied, QStringList{QStringLiteral("/tmp/edited.jpg")});
}

}  // namespace
