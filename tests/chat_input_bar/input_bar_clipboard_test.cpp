// The input bar's copy, cut, paste and right-click menu, with the host's
// clipboard channel on the main window over the (offscreen) system clipboard.
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/widgets/input_bar/input_bar_clipboard.h"
#include "host/clipboard_channel.h"
#include "platform/clock/clock.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "test_util.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velora;

namespace {

// No-break space, which the input bar puts after an inserted image.
QString nbsp() { return QString(QChar(0x00A0)); }
// U+FFFC, the object replacement character: an inline image takes up this one character in a
// QTextDocument.
QString obj() { return QString(QChar(0xFFFC)); }

// One call of onPasteFile. The defaulted comparison lets tests check whole lists at once, with
// order and thumbnail included.
struct PastedFile {
    QString path;
    QString name;
    qint64 size = 0;
    QString type;
    std::optional<QString> thumbnail;
    bool operator==(const PastedFile&) const = default;
};

// Each test gets a fresh main window engine, an empty clipboard and a focused input bar in an
// active window. Pasting goes through clip; its results are read from the editor for text and
// images, and from pasted for files that wait to be sent.
class InputBarClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // MultiWindow is a singleton, so engines left by an earlier test have to go before a new
        // main window is created.
        MultiWindow::instance().resetForTest();
        Engine* main = MultiWindow::instance().createMainWindow();
        ASSERT_TRUE(main);
        // The channel has to be in place before the first paste, because that is where the bar
        // gets the host's answers about the clipboard.
        ClipboardChannel::registerOn(*main);
        QGuiApplication::clipboard()->clear();

        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        DesktopChatInputBarParams params;
        params.onPasteFile = [this](QString path, QString name, qint64 size, QString type,
                                    std::optional<QString> thumbnail) {
            pasted.append({path, name, size, type, thumbnail});
        };
        // The window owns the bar as its parent, so bar and the clip taken from it are plain
        // pointers that hold until TearDown.
        bar = new DesktopChatInputBar(std::move(params), window.get());
        bar->setGeometry(200, 450, 600, 200);
        window->show();
        window->activateWindow();
        // Key events and focus need an active window, so focus is requested after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bar->requestFocus();
        clip = bar->clipboardActions();
        ASSERT_TRUE(clip);
    }

    void TearDown() override {
        // Deletes the bar with its window while the engine it talks to still exists, and before
        // the members its callback writes to are gone.
        window.reset();
        QGuiApplication::clipboard()->clear();
        MultiWindow::instance().resetForTest();
    }

    // The default content is 5 bytes long, the size that the file markers and the expected
    // PastedFile entries in the tests use. QFile closes on return, so the size on disk is final
    // when the caller gets the path.
    QString file(const QString& name, const QByteArray& bytes = QByteArray("12345")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Writes a real image in the format given by the suffix, so that it can be decoded when it is
    // pasted.
    QString picture(const QString& name) {
        const QString path = dir.filePath(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTextEdit* editor() const { return bar->editor(); }
    // toRawText keeps the no-break spaces, which toPlainText would turn into ordinary ones. It
    // also leaves paragraph ends as U+2029, so these are mapped to line feeds for comparing.
    QString raw() const {
        QString text = editor()->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    int cursor() const { return editor()->textCursor().position(); }
    // The end is exclusive, positions are UTF-16 units and an image counts as one. The cursor is
    // left at end.
    void select(int start, int end) {
        QTextCursor c = editor()->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
    }
    void type(const QString& text) { QTest::keyClicks(editor(), text); }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static void putText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
    // Puts the files on the clipboard as a list of URLs; the clipboard takes over the QMimeData.
    static void putFiles(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // Returns when the paste is finished. Ctrl+V only starts one, so tests that use the key for an
    // answer from the host wait for the result.
    void paste() { test::run(clip->handlePaste()); }
    // Lets a paste started by the keys run through the host's answers.
    static void settle() { test::waitUntil([] { return false; }, 100); }

    // The minimum gaps between pastes are measured on this clock, which moves when a test advances
    // it. The 299 and 300 ms steps are therefore exact, however slow the machine is.
    ScopedVirtualClock clock;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    DesktopChatInputBar* bar = nullptr;
    InputBarClipboard* clip = nullptr;
    QList<PastedFile> pasted;
};

// Positions run across all pieces, with an image and a line break taking one each: a 0, b 1, image
// 2, space 3, c 4, break 5, d 6, e 7. Ranges are half open, so 1 to 4 gives b, the image and the
// space.
TEST(InputBarSelection, PiecesInRangeCutTextAndKeepImagesAndLineBreaksInside) {
    const QList<ContentPiece> doc{TextPiece{"ab"}, ImagePiece{"/p.png"}, TextPiece{nbsp() + "c"}, TextPiece{"\n"},
                                  TextPiece{"de"}};
    EXPECT_EQ(piecesInRange(doc, 1, 4), (QList<ContentPiece>{TextPiece{"b"}, ImagePiece{"/p.png"}, TextPiece{nbsp()}}));
    EXPECT_EQ(piecesInRange(doc, 3, 7), (QList<ContentPiece>{TextPiece{nbsp() + "c"}, TextPiece{"\n"}, TextPiece{"d"}}));
    // An empty range gives no pieces, even right before the image at position 2.
    EXPECT_EQ(piecesInRange(doc, 2, 2), QList<ContentPiece>{});
    EXPECT_EQ(piecesInRange(doc, 0, 2), QList<ContentPiece>{TextPiece{"ab"}});
}

// Case is ignored and the last extension decides: a.mov.txt is a file. A bare "mov" has no
// extension, so it is a file too.
TEST(InputBarSelection, PastedFileTypeFollowsTheVideoExtensions) {
    for (const char* name : {"clip.MOV", "a.mp4", "b.webm", "c.Mkv"})
        EXPECT_EQ(InputBarClipboard::pastedFileType(QString::fromUtf8(name)), QStringLiteral("video")) << name;
    for (const char* name : {"Report.PDF", "noext", "mov", "a.mov.txt"})
        EXPECT_EQ(InputBarClipboard::pastedFileType(QString::fromUtf8(name)), QStringLiteral("file")) << name;
}

TEST_F(InputBarClipboardTest, CopyWithAnImageWritesTheContentMarkerAndPastingRestoresIt) {
    const QString image = picture(QStringLiteral("pic.png"));
    type(QStringLiteral("ab"));
    bar->insertImage(image);
    type(QStringLiteral("c"));
    // insertImage added the no-break space itself; it was not typed.
    ASSERT_EQ(raw(), "ab" + obj() + nbsp() + "c");
    editor()->selectAll();
    EXPECT_TRUE(clip->selectionContainsImage());
    QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);

    const QString marker = clipboardText();
    // The marker carries that space as part of the text after the image.
    EXPECT_EQ(marker, ClipboardMarkers::encodeContent({ClipboardPiece::text("ab"), ClipboardPiece::image(image),
                                                       ClipboardPiece::text(nbsp() + "c")}));
    EXPECT_TRUE(ClipboardMarkers::wasWrittenHere(marker));

    bar->clearContent();
    paste();
    // Two spaces now: inserting the image adds one and the copied text brings its own. The cursor
    // ends after a, b, image, space, space and c, at 6.
    EXPECT_EQ(raw(), "ab" + obj() + nbsp() + nbsp() + "c");
    EXPECT_EQ(bar->getContentPieces(),
              (QList<ContentPiece>{TextPiece{"ab"}, ImagePiece{image}, TextPiece{nbsp() + nbsp() + "c"}}));
    EXPECT_EQ(cursor(), 6);
    EXPECT_TRUE(bar->hasContent());

    // A second paste within 300 ms of the marker's does nothing, also by Ctrl+V.
    clock->advance(std::chrono::milliseconds(299));
    // Pastes that are refused do not restart the 300 ms. Both attempts at 299 ms fail, yet the one
    // a millisecond later goes through and adds the content again at the cursor.
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    paste();
    EXPECT_EQ(raw(), "ab" + obj() + nbsp() + nbsp() + "c");
    clock->advance(std::chrono::milliseconds(1));
    paste();
    EXPECT_EQ(raw(), "ab" + obj() + nbsp() + nbsp() + "c" + "ab" + obj() + nbsp() + nbsp() + "c");
}

TEST_F(InputBarClipboardTest, CopyAndCutOfTextWritePlainText) {
    bar->setText(QStringLiteral("@Anna 明天见"));
    putText(QStringLiteral("before"));

    // Nothing to copy or cut without a selection.
    clip->handleCopy();
    // With nothing selected the clipboard must keep its old content, not be replaced by an empty
    // string.
    QTest::keyClick(editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(raw(), QStringLiteral("@Anna 明天见"));

    // The menu's "复制" on text only.
    select(0, 5);
    EXPECT_FALSE(clip->selectionContainsImage());
    // The task ends while the menu is still open, so its actions can be checked and triggered.
    // There are two: copy, because of the selection, and paste, because "before" is on the
    // clipboard.
    test::run(clip->showContextMenu(QPoint(300, 500)));
    ASSERT_TRUE(clip->contextMenu());
    QList<QAction*> actions = clip->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("复制"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("粘贴"));
    actions.at(0)->trigger();
    EXPECT_EQ(clipboardText(), QStringLiteral("@Anna"));
    clip->contextMenu()->close();

    // Cutting the text after a mention leaves the mention whole.
    select(5, 9);
    QTest::keyClick(editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral(" 明天见"));
    EXPECT_EQ(raw(), QStringLiteral("@Anna"));
    EXPECT_EQ(cursor(), 5);
}

TEST_F(InputBarClipboardTest, OwnFileMarkerOfAnExistingFileBecomesAWaitingFile) {
    type(QStringLiteral("hi"));
    const QString video = file(QStringLiteral("clip.mp4"), QByteArray(1234, 'v'));
    const QString thumb = picture(QStringLiteral("thumb.png"));
    // The size is read from the file, not taken from the marker.
    ClipboardMarkers::writeMarker(ClipboardMarkers::encodeFile(
        {video, QStringLiteral("假日.mp4"), 99, QStringLiteral("video"), thumb}));
    // The name in the result comes from the marker, not from clip.mp4 on disk, and the thumbnail
    // is passed on. The file goes to the callback, so the text "hi" stays as it was.
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([this] { return !pasted.isEmpty(); }));
    EXPECT_EQ(pasted, (QList<PastedFile>{{video, QStringLiteral("假日.mp4"), 1234, QStringLiteral("video"), thumb}}));
    EXPECT_EQ(raw(), QStringLiteral("hi"));
}

TEST_F(InputBarClipboardTest, MarkerOfAGoneFileOrFromElsewhereIsPastedAsText) {
    const QString report = file(QStringLiteral("report.pdf"));
    const QString gone = file(QStringLiteral("gone.pdf"));
    const QString goneMarker =
        ClipboardMarkers::encodeFile({gone, QStringLiteral("gone.pdf"), 5, QStringLiteral("file"), std::nullopt});
    ClipboardMarkers::writeMarker(goneMarker);
    // The marker was written by this process, but the file is removed before the paste. Existence
    // is therefore checked when pasting, and the marker falls back to plain text.
    QFile::remove(gone);
    paste();
    EXPECT_EQ(raw(), goneMarker);

    // Markers this process did not write: a file marker naming a real file,
    // and a content marker naming an image.
    const QString foreignFile =
        ClipboardMarkers::encodeFile({report, QStringLiteral("r.pdf"), 5, QStringLiteral("file"), std::nullopt});
    const QString foreignContent = ClipboardMarkers::encodeContent({ClipboardPiece::image(report)});
    for (const QString& foreign : {foreignFile, foreignContent}) {
        bar->clearContent();
        // Moves past the gap after the previous paste, which would otherwise swallow this one and
        // leave the editor empty.
        clock->advance(std::chrono::milliseconds(500));
        // Puts the text on the clipboard without ClipboardMarkers, so it has the right form but is
        // not known as written here.
        putText(foreign);
        paste();
        EXPECT_EQ(raw(), foreign);
    }
    EXPECT_TRUE(pasted.isEmpty());
}

// Ctrl+V over clipboard shapes that name files of this disk: only a marker
// this client built and a file list copied in a file manager bring files or
// pictures; a path named inside text, HTML or a marker from elsewhere (a
// peer's message copied as text included) is pasted as that text.
TEST_F(InputBarClipboardTest, APathNamedInPastedTextOrHtmlIsText) {
    const QString secret = picture(QStringLiteral("secret.png"));
    const QString notes = file(QStringLiteral("notes.txt"));
    const QString contentMarker = ClipboardMarkers::encodeContent({ClipboardPiece::image(secret)});
    const QString fileMarker =
        ClipboardMarkers::encodeFile({notes, QStringLiteral("notes.txt"), 5, QStringLiteral("file"), std::nullopt});
    // With an empty text the clipboard holds HTML alone, so there is no plain text to fall back
    // on.
    const auto html = [](const QString& img, const QString& text) {
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<p>look <img src=\"%1\"></p>").arg(img));
        if (!text.isEmpty()) data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    // An empty pastedText means that the editor must stay empty.
    struct Shape {
        const char* what;
        std::function<void()> put;
        QString pastedText;
    };
    const Shape shapes[] = {
        {"a path as text", [&] { putText(secret); }, secret},
        {"a file URL as text", [&] { putText(QUrl::fromLocalFile(secret).toString()); }, QUrl::fromLocalFile(secret).toString()},
        {"HTML naming a local image, with text", [&] { html(QUrl::fromLocalFile(secret).toString(), QStringLiteral("look")); },
         QStringLiteral("look")},
        {"HTML naming a local image, alone", [&] { html(secret, {}); }, QString()},
        {"a content marker from another program", [&] { putText(contentMarker); }, contentMarker},
        {"a file marker from another program", [&] { putText(fileMarker); }, fileMarker},
        {"a peer's text copied here as text", [&] { ClipboardMarkers::writePlainText(contentMarker); }, contentMarker},
        {"a file marker's text copied here as text", [&] { ClipboardMarkers::writePlainText(fileMarker); }, fileMarker},
        {"this client's marker copied again as text",
         [&] {
             // The same string goes out twice, first as a marker and then as plain text. The later
             // write must count, so matching the string against the last marker is not enough.
             ClipboardMarkers::writeMarker(contentMarker);
             ClipboardMarkers::writePlainText(contentMarker);
         },
         contentMarker},
    };
    for (const Shape& shape : shapes) {
        bar->clearContent();
        clock->advance(std::chrono::milliseconds(500));
        shape.put();
        QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        // An empty result gives nothing to wait for, so that case rests on settle alone. For the
        // others settle gives a late second insertion or file time to appear before the final
        // checks.
        if (!shape.pastedText.isEmpty()) {
            EXPECT_TRUE(test::waitUntil([&] { return raw() == shape.pastedText; })) << shape.what << ": " << raw().toStdString();
        }
        settle();
        EXPECT_EQ(raw(), shape.pastedText) << shape.what;
        for (const ContentPiece& piece : bar->getContentPieces()) EXPECT_FALSE(isImagePiece(piece)) << shape.what;
        EXPECT_TRUE(pasted.isEmpty()) << shape.what;
    }

    // A file list copied in a file manager is still taken: the picture inline,
    // the other file waiting.
    const auto copiedInAFileManager = [](const QString& path) {
        auto* data = new QMimeData;
        // The form in which GNOME file managers copy files: the action on the first line, then the
        // URLs, percent-encoded.
        data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(path).toEncoded());
        QGuiApplication::clipboard()->setMimeData(data);
    };
    bar->clearContent();
    clock->advance(std::chrono::milliseconds(500));
    copiedInAFileManager(secret);
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return bar->getContentPieces() == QList<ContentPiece>{ImagePiece{secret}, TextPiece{nbsp()}}; }));
    clock->advance(std::chrono::milliseconds(500));
    copiedInAFileManager(notes);
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([this] { return !pasted.isEmpty(); }));
    EXPECT_EQ(pasted, (QList<PastedFile>{{notes, QStringLiteral("notes.txt"), 5, QStringLiteral("file"), {}}}));
    bar->clearContent();
    clock->advance(std::chrono::milliseconds(500));
    // The loop last put this string on the clipboard as plain text and it stayed text. Written as
    // a marker again, it brings back the picture.
    ClipboardMarkers::writeMarker(contentMarker);
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    // Checked without waiting, so the content of the marker has to be in the editor by the time
    // the key event returns.
    EXPECT_EQ(bar->getContentPieces(), (QList<ContentPiece>{ImagePiece{secret}, TextPiece{nbsp()}}));
}

TEST_F(InputBarClipboardTest, PlainTextIsPastedOnlyOnceWithin150Ms) {
    type(QStringLiteral("xy"));
    // The paste replaces the selected x, which gives "aby" with the cursor after the b.
    select(0, 1);
    putText(QStringLiteral("ab"));
    paste();
    EXPECT_EQ(raw(), QStringLiteral("aby"));
    EXPECT_EQ(cursor(), 2);
    clock->advance(std::chrono::milliseconds(100));
    paste();
    EXPECT_EQ(raw(), QStringLiteral("aby"));
    // Now 200 ms after the first paste but just 100 ms after the refused one. That this paste
    // works shows that the gap is counted from the last accepted paste.
    clock->advance(std::chrono::milliseconds(100));
    paste();
    EXPECT_EQ(raw(), QStringLiteral("ababy"));
    EXPECT_EQ(cursor(), 4);
}

TEST_F(InputBarClipboardTest, HostImagesAreInsertedAndHostFilesWaitWithTheirType) {
    const QString one = picture(QStringLiteral("one.png"));
    const QString two = picture(QStringLiteral("two.png"));
    type(QStringLiteral("x"));
    putFiles({one, two, file(QStringLiteral("notes.txt"))});
    paste();
    EXPECT_EQ(bar->getContentPieces(), (QList<ContentPiece>{TextPiece{"x"}, ImagePiece{one},
                                                            TextPiece{nbsp()}, ImagePiece{two}, TextPiece{nbsp()}}));
    // x, image, space, image, space: each picture gets its own no-break space, which puts the
    // cursor at 5.
    EXPECT_EQ(cursor(), 5);
    EXPECT_TRUE(pasted.isEmpty());  // images win over other files

    // Files are looked for only 300 ms after the last paste.
    const QString report = file(QStringLiteral("Report.PDF"), QByteArray(7, 'p'));
    const QString clip2 = file(QStringLiteral("clip.MOV"), QByteArray(3, 'm'));
    // The missing file is skipped without stopping the others. Sizes are read from disk, 7 and 3
    // bytes, and the types follow the extensions in either case.
    putFiles({report, dir.filePath(QStringLiteral("missing.doc")), clip2});
    clock->advance(std::chrono::milliseconds(299));
    paste();
    EXPECT_TRUE(pasted.isEmpty());
    // Empties the editor so that the check below shows that waiting files add nothing to it.
    bar->clearContent();
    clock->advance(std::chrono::milliseconds(300));
    paste();
    EXPECT_EQ(raw(), QString());
    EXPECT_EQ(pasted, (QList<PastedFile>{{report, QStringLiteral("Report.PDF"), 7, QStringLiteral("file"), {}},
                                         {clip2, QStringLiteral("clip.MOV"), 3, QStringLiteral("video"), {}}}));
}

TEST_F(InputBarClipboardTest, RightClickMenuNeedsASelectionOrSomethingToPaste) {
    const auto rightClick = [this]() {
        // The event goes to the viewport, the widget of a QTextEdit that gets mouse events, with
        // the same point in local and global coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10), editor()->viewport()->mapToGlobal(QPoint(20, 10)));
        QCoreApplication::sendEvent(editor()->viewport(), &event);
    };
    rightClick();
    // SetUp left the clipboard empty and nothing is selected. Awaiting a direct call as well makes
    // sure that the decision has been made before the check for no menu.
    test::run(clip->showContextMenu(QPoint(300, 500)));
    EXPECT_FALSE(clip->contextMenu());

    // An image alone on the clipboard can be pasted.
    QGuiApplication::clipboard()->setImage(QImage(8, 8, QImage::Format_RGB32));
    rightClick();
    ASSERT_TRUE(test::waitUntil([this] { return clip->contextMenu() && clip->contextMenu()->isVisible(); }));
    QList<QAction*> actions = clip->contextMenu()->actions();
    // Without a selection there is no copy entry, so paste stands alone.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("粘贴"));
    actions.at(0)->trigger();
    // Two pieces: the image and the no-break space after it.
    ASSERT_TRUE(test::waitUntil([this] { return bar->getContentPieces().size() == 2; }));
    EXPECT_TRUE(isImagePiece(bar->getContentPieces().first()));
}

}  // namespace
