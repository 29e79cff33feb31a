// The rich-text bubble: the pictures it loads, what a selection copies, the
// rich copy through the host's clipboard channel, and the custom bubble's
// choices.
#include "hostile_media_server.h"
#include "queued_calls.h"
#include "scroll_column.h"
#include "test_util.h"

#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/utils/rich_clipboard.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/custom_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "shared/services/host_clipboard.h"
#include "shared/utils/temp_dir.h"
#include "shared/widgets/picture_wants.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QHostAddress>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

// Drives the rich-text bubble through real widgets and checks what reaches the clipboard, the host
// channel and the picture loader. RichCopyTest shows a bubble in a window, sends key presses and
// waits for the copied signal before it reads the clipboard and the recorded channel calls. The
// picture tests put bubbles in scroll areas and poll wantedPieces and imageShows, because loads
// and looks at visibility run later from the event loop. The last tests check plain choices: which
// view a custom message gets and whom a call record calls back. The small builders at the top
// supply the messages.
RichTextPiece text(const QString& t) { return RichTextPiece::textPiece(t); }
// Leaving out width and height makes a piece of unknown size, which the bubble gives a box of
// 200x150.
RichTextPiece image(const QString& url, std::optional<int> w = {}, std::optional<int> h = {}) {
    RichTextPiece p = RichTextPiece::imagePiece(url);
    p.imageWidth = w;
    p.imageHeight = h;
    return p;
}
// Makes a piece that has a type but no text or address. A type the bubble does not know, such as
// "unknown", gives a piece that draws nothing.
RichTextPiece card(const char* type) {
    RichTextPiece p;
    p.type = QString::fromLatin1(type);
    if (p.type == QLatin1String("file")) {
        p.fileName = QStringLiteral("报告.pdf");
        p.fileSize = 1536;
    }
    return p;
}

// One flag sets both isSelf and isFromThisDevice. With it local picture paths are read; without it
// they are refused, which the peer test relies on.
ChatMessage rich(const QString& id, QList<RichTextPiece> pieces, bool ownFromThisDevice) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 2;
    f.status = 2;
    f.timestamp = 1'700'000'000;
    f.isSelf = ownFromThisDevice;
    f.isFromThisDevice = ownFromThisDevice;
    f.richTextPieces = std::move(pieces);
    return ChatMessage(std::move(f));
}

// Gives bare file names, not paths, so a caller that opens or removes one has to join it with
// TempDir::path() again.
QStringList compositeFiles() {
    return QDir(TempDir::path()).entryList({QStringLiteral("vr_composite_*")}, QDir::Files);
}

TEST(RichTextPieces, ImageBoxesAndSizeTexts) {
    // The longer side is scaled to 200 and the other follows: 400x100 is halved to 200x50. For
    // 3000x100 the height is 100 * 200 / 3000 = 6.67, rounded to 7.
    EXPECT_EQ(RichTextContent::imageSize(image(QString(), 400, 100)), QSize(200, 50));
    EXPECT_EQ(RichTextContent::imageSize(image(QString(), 100, 400)), QSize(50, 200));
    EXPECT_EQ(RichTextContent::imageSize(image(QString(), 3000, 100)), QSize(200, 7));  // no clamp
    // A width of 0 counts as no size at all, so the box is the same as for a piece without one.
    EXPECT_EQ(RichTextContent::imageSize(image(QString(), 0, 100)), QSize(200, 150));
    EXPECT_EQ(RichTextContent::imageSize(image(QString())), QSize(200, 150));
    EXPECT_EQ(RichTextContent::formatFileSize(0), QStringLiteral("0 B"));
    // Units step by 1024 and show one decimal: 1536 / 1024 = 1.5. Plain bytes show none.
    EXPECT_EQ(RichTextContent::formatFileSize(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(RichTextContent::formatFileSize(1073741824), QStringLiteral("1.0 GB"));
}

TEST(RichTextPieces, NoRunsDrawNothing) {
    // Three ways to end up with nothing to draw: no pieces, a single empty text, and a type that
    // is not known.
    const QList<QList<RichTextPiece>> empties{{}, {text(QString())}, {card("unknown")}};
    for (const QList<RichTextPiece>& pieces : empties) {
        RichTextContent bubble({rich(QStringLiteral("m"), pieces, false), pieces});
        EXPECT_TRUE(bubble.drawsNothing());
        EXPECT_EQ(bubble.sizeHint(), QSize(0, 0));
    }
    // Two empty texts differ from one: pieces are set apart by a line break, and that break is
    // still there.
    const QList<RichTextPiece> two{text(QString()), text(QString())};
    EXPECT_FALSE(RichTextContent({rich(QStringLiteral("m"), two, false), two}).drawsNothing());
}

// A window whose host clipboard channel records its calls, with a bubble in it.
class RichCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        main_ = MultiWindow::instance().createMainWindow();
        ASSERT_TRUE(main_);
        // The handler captures the fixture, so TearDown resets the windows while the fixture is
        // still alive.
        main_->setChannelHandler(QString::fromLatin1(HostClipboard::kChannel), [this](MethodCall call) {
            return answer(std::move(call));
        });
        // A marker value: a test that still finds "before" on the clipboard knows that nothing was
        // written.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Composites left by an earlier run would spoil the checks that a copy wrote none.
        for (const QString& name : compositeFiles()) QFile::remove(QDir(TempDir::path()).filePath(name));
    }
    void TearDown() override {
        // The window goes first, so the bubble is gone before the windows its copies go through
        // are reset.
        window_.reset();
        MultiWindow::instance().resetForTest();
    }

    // The call is recorded before the outcome is decided, so a test can also read the arguments of
    // a call that failed.
    QCoro::Task<MethodReply> answer(MethodCall call) {
        calls_.append(call);
        if (fail_) co_return MethodReply::failure(QStringLiteral("WRITE_FAILED"), QStringLiteral("no"));
        co_return MethodReply::success();
    }

    // The suffix of the name decides the file format, so "b.jpg" is written as JPEG. The checks
    // use EXPECT because ASSERT cannot be used in a function that returns a value.
    QString picture(const QString& name, int w = 40, int h = 30) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    // Replaces any earlier window. bubble_, other_ and shortcut_ are children of window_ and
    // become invalid with it. The message must have its pieces set, since the optional is read
    // without a check.
    RichTextContent* show(const ChatMessage& message) {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        other_ = new QLineEdit(window_.get());
        layout->addWidget(other_);
        bubble_ = new RichTextContent({message, *message.richTextPieces(), message.isSelf()}, window_.get());
        layout->addWidget(bubble_);
        // Listens for the same key in the same window, so shortcutHits_ counts the presses that
        // the bubble left to others.
        shortcut_ = new QShortcut(QKeySequence::Copy, window_.get());
        QObject::connect(shortcut_, &QShortcut::activated, [this] { ++shortcutHits_; });
        window_->resize(400, 600);
        window_->show();
        window_->activateWindow();
        // Focus and shortcuts work in the active window, so key presses sent earlier could go
        // astray.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        bubble_->textView()->setFocus();
        QObject::connect(bubble_, &RichTextContent::copied, [this](RichClipboard::Result r) { results_.append(r); });
        return bubble_;
    }

    // Selects [start, end) in the bubble and presses Ctrl+C; answers whether a copy ran.
    bool selectAndCopy(int start, int end) {
        bubble_->textView()->select(start, end);
        return pressCopy();
    }
    // The copy finishes later, so this notes the number of results and waits up to 3 s for one
    // more. The key goes to whichever widget has the focus, not necessarily to the bubble.
    bool pressCopy() {
        const qsizetype before = results_.size();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        return waitUntil([&] { return results_.size() > before; }, 3000);
    }
    // The arguments are, in order, the HTML, the marker and the path of the picture file. With no
    // call recorded the array is empty.
    QJsonArray lastArgs() const { return calls_.isEmpty() ? QJsonArray() : calls_.last().arguments.toArray(); }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    QTemporaryDir dir_;
    Engine* main_ = nullptr;
    // When set, the handler answers WRITE_FAILED, which makes a rich copy fall back to the marker
    // alone.
    bool fail_ = false;
    QList<MethodCall> calls_;
    std::unique_ptr<QWidget> window_;
    QLineEdit* other_ = nullptr;
    RichTextContent* bubble_ = nullptr;
    QShortcut* shortcut_ = nullptr;
    int shortcutHits_ = 0;
    QList<RichClipboard::Result> results_;
};

TEST_F(RichCopyTest, SelectedTextPiecesGoOutWholeAsPlainText) {
    show(rich(QStringLiteral("m1"),
              {text(QStringLiteral("hello")), card("video"), card("file"), text(QStringLiteral("world"))}, true));

    // "hello" takes places 0 to 5, the video card 6, the file card 8 and "world" 10 to 15, with a
    // break between neighbours. Here "el" is selected, and the whole piece is copied.
    ASSERT_TRUE(selectAndCopy(1, 3));
    EXPECT_EQ(clipboard(), QStringLiteral("hello"));

    ASSERT_TRUE(selectAndCopy(3, 12));  // across both cards: they give nothing
    EXPECT_EQ(clipboard(), QStringLiteral("hello\nworld"));
    EXPECT_TRUE(calls_.isEmpty());  // text alone: no HTML, no marker

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Places 6 to 9 hold the two cards and the break between them. With no text touched, the
    // clipboard must keep its old value.
    ASSERT_TRUE(selectAndCopy(6, 9));  // the cards alone
    EXPECT_EQ(results_.last(), RichClipboard::Result::nothingToCopy);
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_EQ(shortcutHits_, 0);  // every press was the bubble's
}

// Texts whose breaks take fewer places in the bubble than in the text ("\r\n"
// is one break), cards between them and a text cut at the drawing limit: a
// selection copies each piece whose part of the bubble it touches, whole,
// and nothing of the others.
TEST_F(RichCopyTest, ASelectionCopiesThePiecesWhosePlacesItTouches) {
    // The text has 27 units, but its four "\r\n" take one place each in the document, so it fills
    // 23. The video card therefore stands at place 24, not 28; mapping places by text length would
    // pick the wrong piece.
    const QString lines = QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive");
    // Six units longer than the drawing limit, so this text is cut and ends in "…", yet a copy
    // must still give all of it.
    const QString cut = QStringLiteral("long\r\n") + QString(kMaxShownTextUnits, QLatin1Char('y'));
    show(rich(QStringLiteral("m10"),
              {text(lines), card("video"), text(QStringLiteral("six\nseven")), card("file"), text(cut),
               text(QStringLiteral("undrawn"))},
              true));
    QTextDocument* doc = bubble_->textView()->document();
    // Makes sure the setup holds: the limit was reached, and the piece after it is not in the
    // document.
    ASSERT_TRUE(doc->find(QStringLiteral("undrawn")).isNull());
    struct Case {
        const char* name;
        QString from, to;  // the selection runs from the first `from` to the end of the first `to`
        // No value means that nothing is copied and the clipboard still reads "before".
        std::optional<QString> copied;
    } cases[] = {
        {"a word of the lines", QStringLiteral("three"), QStringLiteral("three"), lines},
        {"a word after the lines", QStringLiteral("six"), QStringLiteral("six"), QStringLiteral("six\nseven")},
        {"the video card", QString(QChar::ObjectReplacementCharacter), QString(QChar::ObjectReplacementCharacter),
         std::nullopt},
        {"the cut text's mark", QStringLiteral("…"), QStringLiteral("…"), cut},
        {"from the lines to the cut text", QStringLiteral("five"), QStringLiteral("long"),
         lines + QStringLiteral("\nsix\nseven\n") + cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, as text left by the case before could pass for a fresh copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Both searches start at the top of the document and take the first hit, so `to` must not
        // occur ahead of `from`. The replacement character finds the video card, the first object
        // in the text.
        const QTextCursor from = doc->find(c.from);
        const QTextCursor to = doc->find(c.to);
        ASSERT_FALSE(from.isNull() || to.isNull());
        ASSERT_TRUE(selectAndCopy(from.selectionStart(), to.selectionEnd()));
        EXPECT_EQ(results_.last(), c.copied ? RichClipboard::Result::plainText : RichClipboard::Result::nothingToCopy);
        EXPECT_EQ(clipboard(), c.copied.value_or(QStringLiteral("before")));
    }
}

TEST_F(RichCopyTest, DoubleClickThenCopyTakesEveryPieceAndOneImageIsItsOwnFile) {
    const QString own = picture(QStringLiteral("own.png"));
    show(rich(QStringLiteral("m2"), {text(QStringLiteral("a")), image(own), text(QStringLiteral("b"))}, true));
    DocumentTextView* view = bubble_->textView();
    // The point lies near the top left corner, over the first text. The double click asks for the
    // whole message, not just the word under it.
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(3, 8));
    ASSERT_TRUE(waitUntil([&] { return bubble_->selectAllRequested(); }));
    // Narrows the selection to "a" alone. The copy must still take all three pieces, because the
    // request from the double click outranks the selection.
    view->select(0, 1);  // whatever the selection then says
    ASSERT_TRUE(pressCopy());

    ASSERT_EQ(calls_.size(), 1);
    EXPECT_EQ(calls_.first().method, QStringLiteral("writeRichClipboard"));
    const QJsonArray args = lastArgs();
    const QString marker = args.at(1).toString();
    EXPECT_EQ(marker, ClipboardMarkers::encodeContent({ClipboardPiece::text(QStringLiteral("a")),
                                                       ClipboardPiece::image(own), ClipboardPiece::text(QStringLiteral("b"))}));
    // The pieces are joined with <br> and the picture is embedded as data, so the HTML does not
    // depend on the local file.
    EXPECT_TRUE(args.at(0).toString().startsWith(QStringLiteral("a<br><img src=\"data:image/png;base64,")));
    EXPECT_EQ(args.at(2).toString(), own);  // its own path, no composite written
    EXPECT_TRUE(compositeFiles().isEmpty());
    EXPECT_TRUE(ClipboardMarkers::wasWrittenHere(marker));
    // The copy uses up the request, so the next one goes by the selection again.
    EXPECT_FALSE(bubble_->selectAllRequested());
}

TEST_F(RichCopyTest, TwoImagesAreComposedAndAFailingHostLeavesTheMarker) {
    const QString first = picture(QStringLiteral("a.png"), 100, 50);
    const QString second = picture(QStringLiteral("b.jpg"), 80, 30);
    show(rich(QStringLiteral("m3"), {image(first), image(second)}, true));
    fail_ = true;
    // The pictures stand at places 0 and 2 with a break between them, so [0, 3) takes in both.
    ASSERT_TRUE(selectAndCopy(0, 3));
    EXPECT_EQ(results_.last(), RichClipboard::Result::markerOnly);
    ASSERT_EQ(calls_.size(), 1);
    // The host refused the call, but it was recorded first, so the path of the composite can still
    // be read from it.
    const QString composite = lastArgs().at(2).toString();
    EXPECT_TRUE(QFileInfo(composite).fileName().startsWith(QStringLiteral("vr_composite_")));
    // The pictures are stacked: the width is the larger of 100 and 80, and the height is 50 + 30
    // plus a gap of 4, which makes 84.
    EXPECT_EQ(QImage(composite).size(), QSize(100, 84));
    // After the refusal the marker itself is put on the clipboard as plain text.
    EXPECT_EQ(clipboard(), lastArgs().at(1).toString());
    EXPECT_TRUE(ClipboardMarkers::isContentMarker(clipboard()));
}

TEST_F(RichCopyTest, CopyKeyWithoutFocusOrSelectionReachesOtherHandlers) {
    show(rich(QStringLiteral("m4"), {text(QStringLiteral("hello"))}, true));
    // With nothing selected the bubble leaves the key alone, and the window's shortcut gets it.
    QTest::keyClick(bubble_->textView(), Qt::Key_C, Qt::ControlModifier);  // focus, no selection
    EXPECT_EQ(shortcutHits_, 1);

    bubble_->textView()->select(0, 2);
    other_->setFocus();
    QTest::keyClick(other_, Qt::Key_C, Qt::ControlModifier);  // selection, no focus
    // Gives a copy that did start a chance to report, so that the empty result list below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(results_.isEmpty());
    EXPECT_EQ(clipboard(), QStringLiteral("before"));

    // The selection outlives the loss of focus: the copy works again without selecting anew.
    bubble_->textView()->setFocus();
    ASSERT_TRUE(pressCopy());
    EXPECT_EQ(clipboard(), QStringLiteral("hello"));
}

TEST_F(RichCopyTest, NewerCopyWins) {
    // A server that holds the first copy's image download until told.
    QTcpServer server;
    // Port 0 lets the system choose a free one, which goes into the address below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { held = server.nextPendingConnection(); });
    const QString url = QStringLiteral("http://127.0.0.1:%1/slow.png").arg(server.serverPort());
    const ChatMessage withImage = rich(QStringLiteral("m5"), {text(QStringLiteral("old")), image(url)}, false);
    const ChatMessage textOnly = rich(QStringLiteral("m6"), {text(QStringLiteral("new"))}, true);
    QWidget context;

    auto older = RichClipboard::copy(withImage, &context);
    // Waits until the request has arrived, so the first copy is surely in the middle of its
    // download when the second one starts.
    ASSERT_TRUE(waitUntil([&] { return held && held->bytesAvailable() > 0; }));
    EXPECT_EQ(run(RichClipboard::copy(textOnly, &context)), RichClipboard::Result::plainText);

    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage(10, 10, QImage::Format_RGB32).save(&png, "PNG");
    // The answer is a valid picture of stated length, so the older copy can finish its download.
    // It then ends as superseded, not because the picture failed.
    held->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                QByteArray::number(png.data().size()) + "\r\n\r\n" + png.data());
    EXPECT_EQ(run(std::move(older)), RichClipboard::Result::superseded);
    EXPECT_EQ(clipboard(), QStringLiteral("new"));
    // Neither copy calls the host: the newer one is plain text, and the older one stops before it
    // gets that far.
    EXPECT_TRUE(calls_.isEmpty());
}

TEST_F(RichCopyTest, PeerLocalPathIsNeverRead) {
    // The file exists and can be read, so a broken picture here comes from the refusal to use a
    // peer's path, not from a failed load.
    const QString path = picture(QStringLiteral("peer.png"));
    show(rich(QStringLiteral("m7"), {text(QStringLiteral("x")), image(path)}, false));
    ASSERT_TRUE(waitUntil([&] { return bubble_->imageShows(1) == RichTextContent::ImageShows::Broken; }));
    EXPECT_TRUE(bubble_->imageSource(1).isEmpty());

    ASSERT_TRUE(selectAndCopy(0, 3));
    ASSERT_EQ(calls_.size(), 1);
    const QJsonArray args = lastArgs();
    // The picture is replaced by a label in the HTML. The marker must not reveal the path, and the
    // host gets no picture file.
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("x<br>[图片]"));
    EXPECT_FALSE(args.at(1).toString().contains(path));
    EXPECT_EQ(args.at(2).toString(), QString());
}

TEST_F(RichCopyTest, OwnImageIsDrawnFromItsFile) {
    const QString path = picture(QStringLiteral("mine.png"), 400, 100);
    show(rich(QStringLiteral("m8"), {image(path, 400, 100)}, true));
    ASSERT_TRUE(waitUntil([&] { return bubble_->imageShows(0) == RichTextContent::ImageShows::Picture; }));
    // The source is the sender's own file itself, not a copy of it.
    EXPECT_EQ(bubble_->imageSource(0), path);
}

// Forty pictures on a host that trickles (a load wanted runs on), the
// second at a refused address, in a list 300 px tall: the bubble draws
// twenty, each box 200 px tall, and wants the loads of those in view alone,
// letting go of those scrolled out and of all while hidden.
TEST(RichTextPictures, OnlyThePiecesDrawnInViewAreWantedWhileTheyAre) {
    // Declared before the list, so the server outlives the bubble and its open downloads.
    TricklingMediaServer host;
    QList<RichTextPiece> pieces;
    for (int i = 0; i < 40; ++i) pieces.append(image(host.url(QStringLiteral("/p-%1.jpg").arg(i)), 64, 64));
    // A refused address shows as broken once asked for, which proves that the second piece was in
    // view although it is not among the wanted loads.
    pieces[1] = image(QStringLiteral("ftp://example.com/p.jpg"), 64, 64);
    QScrollArea list;
    list.setWidgetResizable(true);
    auto* bubble = new RichTextContent({rich(QStringLiteral("m9"), pieces, false), pieces});
    list.setWidget(bubble);
    list.resize(300, 300);
    // Measured before any picture has settled, to compare later: a broken picture must keep its
    // box, or the list would shift while it is being read.
    const int height = bubble->heightForWidth(240);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Here `pieces` holds indexes, not the pieces above. The whole list must match, so one load
    // too many fails as well.
    const auto wanted = [&](const QList<int>& pieces) {
        return waitUntil([&] { return bubble->wantedPieces() == pieces; });
    };
    QScrollBar* bar = list.verticalScrollBar();

    // At the top: the first piece, and the refused second shows broken in a box of the same size.
    EXPECT_TRUE(wanted({0})) << bubble->wantedPieces().size();
    EXPECT_TRUE(waitUntil([&] { return bubble->imageShows(1) == RichTextContent::ImageShows::Broken; }));
    EXPECT_EQ(bubble->heightForWidth(240), height);
    // 64x64 is scaled up to 200x200, so a view of 300 px shows box 0 and part of box 1. Box 2
    // starts beyond 400 px and has not been asked for.
    EXPECT_EQ(bubble->imageShows(2), RichTextContent::ImageShows::Placeholder);

    // At the foot: the last pieces drawn; the first let go, its download ended.
    bar->setValue(bar->maximum());
    // Twenty of the forty pieces are drawn, so the last are 18 and 19. The view holds all of 19
    // and part of 18.
    EXPECT_TRUE(wanted({18, 19})) << bubble->wantedPieces().size();
    EXPECT_EQ(bubble->imageShows(0), RichTextContent::ImageShows::Placeholder);
    // Two connections for two wanted pieces: the download of piece 0 was really ended, not just
    // forgotten.
    EXPECT_TRUE(waitUntil([&] { return host.openConnections() == 2; })) << host.openConnections();

    // Hidden, then shown again; back at the top the first is asked for again.
    list.hide();
    // Being hidden counts as out of view, so all loads are let go although the scroll position has
    // not changed.
    EXPECT_TRUE(wanted({}));
    list.show();
    EXPECT_TRUE(wanted({18, 19}));
    bar->setValue(0);
    EXPECT_TRUE(wanted({0}));
    EXPECT_TRUE(waitUntil([&] { return host.openConnections() == 1; })) << host.openConnections();
}

// Bubbles of one thin picture each at a refused address (drawn broken once
// asked for, with no fetch), dozens of them in a list: a scroll step costs one
// queued look for all the bubbles, not one per bubble in view, and the
// bubbles it brings into view ask for their pictures.
TEST(RichTextPictures, AScrollStepCostsOneQueuedLookWhateverTheBubblesInView) {
    constexpr int kBubbles = 200;
    ScrollColumn column;
    QScrollArea& list = column.area;
    QList<RichTextContent*> bubbles;
    for (int i = 0; i < kBubbles; ++i) {
        // 200x8 already fits the box limit, so the bubbles stay thin and dozens of them fit into
        // 600 px.
        const QList<RichTextPiece> pieces{image(QStringLiteral("ftp://example.com/p-%1.jpg").arg(i), 200, 8)};
        bubbles.append(new RichTextContent({rich(QStringLiteral("m%1").arg(i), pieces, false), pieces}, column.column));
        column.add(bubbles.last());
    }
    list.resize(300, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The bubbles in view, and whether each has asked for its picture.
    const auto inView = [&] {
        QList<int> in;
        for (int i = 0; i < kBubbles; ++i)
            if (ShownWants::inWindowArea(bubbles.at(i)->textView())) in.append(i);
        return in;
    };
    // Works out the bubbles in view anew at each poll, so the same check serves before and after
    // the scroll.
    const auto allAsked = [&] {
        const QList<int> in = inView();
        return std::all_of(in.cbegin(), in.cend(), [&](int i) {
            return bubbles.at(i)->imageShows(0) == RichTextContent::ImageShows::Broken;
        });
    };
    const QList<int> first = inView();
    // With few bubbles in view, one look for all and one look per bubble would be hard to tell
    // apart.
    ASSERT_GE(first.size(), 20);
    ASSERT_TRUE(waitUntil(allAsked));
    // The first bubble past the view has not asked yet, so "broken" does tell which bubbles were
    // looked at.
    EXPECT_EQ(bubbles.at(first.last() + 1)->imageShows(0), RichTextContent::ImageShows::Placeholder);

    // Created after the first looks have settled, so that it counts what the scroll step queues
    // and not the setup.
    QueuedCalls calls;
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + 200);
    // Makes sure that the step brought new bubbles into view; otherwise the check after it would
    // hold without any look.
    ASSERT_TRUE(inView().last() > first.last());
    ASSERT_TRUE(waitUntil(allAsked));
    // What the step queued and has not run yet runs now.
    QCoreApplication::processEvents();
    // One receiver means that the bubbles share a single look. The call count may reach two.
    EXPECT_EQ(calls.receivers(), 1) << calls.count() << " queued calls";
    EXPECT_LE(calls.count(), 2);
}

// Pictures after texts of several lines, in a list 300 px tall: a caption
// of six lines over two pictures, and forty pictures with a text of two
// lines after each, more than the bubble draws. The pieces wanted at the
// top and at the foot are the pictures whose own boxes are in view, never
// one past the drawing limit (the twentieth picture, piece 38, is the last
// drawn).
TEST(RichTextPictures, PicturesAfterLinesAreWantedWhereTheirBoxesAre) {
    TricklingMediaServer host;
    const auto picture = [&](int i) { return image(host.url(QStringLiteral("/p-%1.jpg").arg(i)), 64, 64); };
    QStringList caption;
    for (int i = 1; i <= 6; ++i) caption.append(QString::number(i));
    QList<RichTextPiece> lined;
    // Pictures get the even indexes and texts the odd ones, so picture i is piece 2 * i. The
    // twentieth, i = 19, is piece 38.
    for (int i = 0; i < 40; ++i) lined << picture(i) << text(QStringLiteral("a\nb"));
    struct Case {
        const char* name;
        QList<RichTextPiece> pieces;
        // Indexes into `pieces`, texts included: with the caption as piece 0, the two pictures are
        // 1 and 2.
        QList<int> atTheTop, atTheFoot;
    } cases[] = {
        {"a caption over two pictures", {text(caption.join(QLatin1Char('\n'))), picture(0), picture(1)}, {1}, {1, 2}},
        {"two lines after each picture", lined, {0, 2}, {36, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScrollArea list;
        list.setWidgetResizable(true);
        auto* bubble = new RichTextContent({rich(QStringLiteral("m11"), c.pieces, false), c.pieces});
        list.setWidget(bubble);
        list.resize(300, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        // Turns the wanted indexes into text for the failure message, such as "36 38".
        const auto wanted = [&] {
            QStringList pieces;
            for (const int i : bubble->wantedPieces()) pieces.append(QString::number(i));
            return pieces.join(QLatin1Char(' ')).toStdString();
        };
        EXPECT_TRUE(waitUntil([&] { return bubble->wantedPieces() == c.atTheTop; })) << "at the top: " << wanted();
        QScrollBar* bar = list.verticalScrollBar();
        bar->setValue(bar->maximum());
        // In the second case the foot shows 36 and 38. Counting each text as one line would place
        // the boxes too high and give other pieces.
        EXPECT_TRUE(waitUntil([&] { return bubble->wantedPieces() == c.atTheFoot; })) << "at the foot: " << wanted();
    }
}

// Sets the common fields first and then runs fill, so a case can replace them, as the call-back
// cases do with the conversation id.
ChatMessage custom(const std::function<void(ChatMessageFields&)>& fill) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("c1");
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 2;
    fill(f);
    return ChatMessage(std::move(f));
}

// The inner object is stored as text inside the outer one, which is stored as text again, so
// reading it takes two more parses. Type 2 is written as a video call, other types as audio.
QJsonObject callPayload(int callType, const QString& inviter, const QString& groupID) {
    const QJsonObject data{{QStringLiteral("businessID"), 1},
                           {QStringLiteral("inviter"), inviter},
                           {QStringLiteral("actionType"), 2},
                           {QStringLiteral("groupID"), groupID},
                           {QStringLiteral("data"),
                            QString::fromUtf8(QJsonDocument(QJsonObject{
                                {QStringLiteral("call_type"), callType},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("cmd"), callType == 2 ? "videoCall" : "audioCall"}}}})
                                                  .toJson(QJsonDocument::Compact))}};
    return {{QStringLiteral("custom_elem_data"), QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
}

TEST(CustomMessageChoice, FirstMatchWins) {
    using K = CustomMessage::Kind;
    struct Case {
        const char* name;
        // The rows show the order of the choice. Pieces win as soon as they are set, even if
        // empty, whereas a video address or file name must not be empty. A type of 6 without a
        // name does not make a file.
        std::function<void(ChatMessageFields&)> fill;
        K kind;
    } cases[] = {
        {"empty pieces", [](auto& f) { f.richTextPieces = QList<RichTextPiece>(); }, K::richText},
        {"pieces and video", [](auto& f) { f.richTextPieces = QList<RichTextPiece>{}; f.videoUrl = QStringLiteral("v"); }, K::richText},
        {"video and file", [](auto& f) { f.videoUrl = QStringLiteral("v"); f.fileName = QStringLiteral("a"); }, K::video},
        {"empty video, file", [](auto& f) { f.videoUrl = QString(); f.fileName = QStringLiteral("a"); }, K::file},
        {"file type, empty name", [](auto& f) { f.type = 6; f.fileName = QString(); }, K::fallback},
        {"call record", [](auto& f) { f.customData = callPayload(1, QStringLiteral("bob"), QString()); }, K::call},
        {"anything else", [](auto& f) { f.customData = QJsonObject{{QStringLiteral("x"), 1}}; }, K::fallback},
    };
    // The choice is made from the message alone, so no widget is built for these rows.
    for (const Case& c : cases) EXPECT_EQ(CustomMessage::chooseView(custom(c.fill)), c.kind) << c.name;

    CustomMessage none({custom([](auto&) {})});
    // The casts rely on the fallback kind having a DefaultCustomMessage as its content. A message
    // with no text gets the default label, while a text that is set but empty is kept as it is.
    EXPECT_EQ(static_cast<DefaultCustomMessage*>(none.content())->text(), QStringLiteral("自定义消息"));
    CustomMessage empty({custom([](auto& f) { f.text = QString(); })});
    EXPECT_EQ(static_cast<DefaultCustomMessage*>(empty.content())->text(), QString());
}

TEST(CallRecord, CallBackTarget) {
    const std::optional<QString> me = QStringLiteral("alice");
    struct Case {
        const char* name;
        const char* conversation;
        const char* inviter;
        const char* group;
        // No value means that there is nobody to call back.
        std::optional<QString> target;
    } cases[] = {
        {"one-to-one, placed by me", "c2c_bob", "alice", "", QStringLiteral("bob")},
        {"one-to-one, placed by the peer", "c2c_bob", "bob", "", QStringLiteral("bob")},
        {"group, placed by another", "group_g1", "carol", "g1", QStringLiteral("carol")},
        {"group, placed by me", "group_g1", "alice", "g1", std::nullopt},
        {"group without group id", "group_g1", "carol", "", std::nullopt},
        {"empty peer", "c2c_", "bob", "", std::nullopt},
    };
    // In a one-to-one chat the target is the part of the conversation id after "c2c_", whoever
    // placed the call: "c2c_bob" gives "bob" in both rows. In a group it is the inviter, provided
    // that is not me and a group id is present.
    for (const Case& c : cases) {
        const ChatMessage m = custom([&](auto& f) { f.conversationID = QString::fromLatin1(c.conversation); });
        CallMessageData call;
        call.inviter = QString::fromLatin1(c.inviter);
        call.groupID = QString::fromLatin1(c.group);
        EXPECT_EQ(CallMessageWidget::callBackTarget(m, call, me), c.target) << c.name;
    }
}

}  // namespace
}  // namespace velora::test
