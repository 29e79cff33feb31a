/*
 * Drives chat text bubbles with simulated mouse input and checks what they show, select and open.
 * Bubbles sit in a BubbleWindow; presses go to a bubble's text view, and results are read back
 * from that view, from the window's selection record and from the kept set. Tests that depend on
 * the time between presses install a virtual clock and advance it by hand, so none of them sleeps.
 * Link tests replace the URL opener with one that records. The last test exercises the text view
 * alone, without a bubble.
 */
#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"
#include "platform/clock/clock.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/keep_alive.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <stdexcept>

namespace velora {
namespace {

// Without atUsers the message carries no mention list at all, which is a different value from an
// empty list.
ChatMessage textMessage(const QString& id, const QString& text, std::optional<QStringList> atUsers = {}) {
    ChatMessageFields f;
    f.msgId = id;
    f.type = 1;
    f.text = text;
    f.atUserList = atUsers;
    return ChatMessage(f);
}

// A window with a list container holding text bubbles.
struct BubbleWindow {
    // The window is a value and is declared first, so it exists before the list that takes it as
    // parent; the list and its bubbles are deleted with it.
    QWidget window;
    QWidget* list = new QWidget(&window);
    KeepAliveSet* kept = new KeepAliveSet(list);
    QVBoxLayout* layout = new QVBoxLayout(list);

    BubbleWindow() {
        // The window has no layout of its own, so the list must be given its size by hand.
        window.resize(400, 300);
        list->resize(400, 300);
    }
    TextMessage* add(const QString& id, const QString& text, bool selectable = true) {
        auto* bubble = new TextMessage({.message = textMessage(id, text), .selectableText = selectable}, list);
        layout->addWidget(bubble);
        return bubble;
    }
    // Events are processed here so that layout has run before a test presses at fixed coordinates.
    void show() {
        window.show();
        QApplication::processEvents();
    }
};

// The point is in the text view's own coordinates. Work that the press posts to the event loop has
// run by the time this returns, but a virtual clock does not move.
void press(TextMessage* bubble, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(bubble->textView(), button, {}, at);
    QTest::mouseRelease(bubble->textView(), button, {}, at);
    QApplication::processEvents();
}

// Text that was taken as markup would lose its tags or turn the entity into a bare ampersand. In
// the HTML form a literal tag is written with an escaped bracket, so a count of zero means that no
// image element was made.
TEST(TextMessageView, PeerTextStaysPlainText) {
    BubbleWindow w;
    const QString text = QStringLiteral("<b>bold</b> &amp; <img src=x> @a example.com");
    auto* bubble = new TextMessage({.message = textMessage("m", text, QStringList{"a"})}, w.list);
    EXPECT_EQ(bubble->textView()->document()->toPlainText(), text);
    EXPECT_EQ(bubble->textView()->document()->toHtml().count(QStringLiteral("<img")), 0);
}

TEST(TextMessageView, DoublePressSelectsAllOnVirtualTime) {
    // Declared before the window, so the clock is still in place when the bubbles are destroyed.
    ScopedVirtualClock clock;
    BubbleWindow w;
    auto* bubble = w.add("m1", QStringLiteral("hello there world"));
    w.show();
    auto* view = bubble->textView();

    // 500 ms apart: two single presses.
    press(bubble, {5, 5});
    clock->advance(std::chrono::milliseconds(500));
    press(bubble, {5, 5});
    EXPECT_TRUE(view->selectedText().isEmpty());
    EXPECT_FALSE(bubble->hasSelection());

    // 499 ms and 19 px apart: the whole text.
    clock->advance(std::chrono::milliseconds(1000));
    // The long gap keeps this press from pairing with the one before it.
    press(bubble, {5, 5});
    // Together with the 500 ms pair above this fixes the limit: 499 ms still pairs, 500 ms does
    // not.
    clock->advance(std::chrono::milliseconds(499));
    press(bubble, {24, 5});
    EXPECT_EQ(view->selectedText(), QStringLiteral("hello there world"));
    EXPECT_TRUE(bubble->hasSelection());
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "m1"), QStringLiteral("hello there world"));
    EXPECT_TRUE(w.kept->isKept(bubble));

    // A third press starts anew; a fourth soon after selects all again.
    clock->advance(std::chrono::milliseconds(100));
    // This press is close enough in time and place to pair with the second one. It clears the
    // selection instead, because a completed pair is used up.
    press(bubble, {5, 5});
    EXPECT_TRUE(view->selectedText().isEmpty());
    clock->advance(std::chrono::milliseconds(100));
    press(bubble, {5, 5});
    EXPECT_EQ(view->selectedText(), QStringLiteral("hello there world"));

    // 20 px apart is too far.
    clock->advance(std::chrono::milliseconds(1000));
    press(bubble, {5, 5});
    clock->advance(std::chrono::milliseconds(100));
    // Only the distance can fail here, as 100 ms is well within the time limit: 25 - 5 = 20 px,
    // against the 19 px accepted above.
    press(bubble, {25, 5});
    EXPECT_TRUE(view->selectedText().isEmpty());
}

// The largest text the service accepts: the bubble lays out a bounded
// prefix and marks the cut; select-all still takes the whole message.
TEST(TextMessageView, LongTextShowsABoundedPrefixAndSelectsWhole) {
    ScopedVirtualClock clock;
    struct Case {
        QString text;
        bool mentions;
    };
    // Each repeat is three UTF-16 units, one for the first character and a surrogate pair for the
    // emoji, so a cut at a fixed length can fall inside a pair. The loop ends at 174763 repeats,
    // or 524289 units.
    QString pairs;
    while (pairs.size() < 512 * 1024) pairs += QStringLiteral("文😀");
    // The cases are a link before one unbroken run, a text of nothing but mention signs, a text
    // full of surrogate pairs, and one exactly at the limit, which must come through uncut.
    const Case cases[] = {
        {QStringLiteral("see example.com ") + QString(512 * 1024, QLatin1Char('a')), false},
        {QString(512 * 1024, QLatin1Char('@')), true},
        {pairs, false},
        {QString(kMaxShownTextUnits, QLatin1Char('b')), false},
    };
    for (const Case& c : cases) {
        BubbleWindow w;
        // Built by hand because add() cannot pass a mention list.
        auto* bubble = new TextMessage(
            {.message = textMessage("big", c.text, c.mentions ? std::optional<QStringList>(QStringList{"a"}) : std::nullopt),
             .selectableText = true},
            w.list);
        w.layout->addWidget(bubble);
        w.show();
        const QString shown = bubble->textView()->document()->toPlainText();
        if (c.text.size() <= kMaxShownTextUnits) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        // The extra unit is the ellipsis; chopping it off below leaves the bare prefix.
        EXPECT_LE(shown.size(), kMaxShownTextUnits + 1);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1)));
        // A high surrogate at the end would be half an emoji, so the cut has to fall before the
        // whole pair.
        EXPECT_FALSE(shown.chopped(1).back().isHighSurrogate());

        press(bubble, {5, 5});
        clock->advance(std::chrono::milliseconds(100));
        press(bubble, {5, 5});
        EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "big"), c.text);
    }
}

TEST(TextMessageView, SecondaryPressClearsOwnSelectionAfterTheFrame) {
    BubbleWindow w;
    auto* bubble = w.add("m1", QStringLiteral("hello there"));
    w.show();
    bubble->textView()->select(0, 5);
    ASSERT_EQ(bubble->textView()->selectedText(), QStringLiteral("hello"));
    // Pressed directly, because press() also runs the event loop and would hide the moment in
    // which the selection is still there.
    QTest::mousePress(bubble->textView(), Qt::RightButton, {}, {5, 5});
    EXPECT_EQ(bubble->textView()->selectedText(), QStringLiteral("hello"));
    QApplication::processEvents();
    EXPECT_TRUE(bubble->textView()->selectedText().isEmpty());
    QTest::mouseRelease(bubble->textView(), Qt::RightButton, {}, {5, 5});
}

TEST(TextMessageView, RegionSelectionBelongsToItsBubble) {
    BubbleWindow w;
    auto* a = w.add("A", QStringLiteral("alpha beta"));
    w.add("B", QStringLiteral("gamma delta"));
    w.show();
    // The end position is exclusive: 6 to 10 in "alpha beta" is "beta".
    a->textView()->select(6, 10);
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "A"), QStringLiteral("beta"));
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "B"), std::nullopt);
    EXPECT_TRUE(w.kept->isKept(a));

    // White space only is no selection; an empty one clears it.
    TextMessage::setRegionSelectedText(&w.window, QStringLiteral("  \n"), "A");
    // The blank text does not leave the earlier "beta" in place: the lookup finds nothing and the
    // bubble is no longer kept.
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "A"), std::nullopt);
    EXPECT_FALSE(w.kept->isKept(a));

    // A region selection clears the live one.
    TextSelectionRecord* record = TextSelectionRecord::of(&w.window);
    record->setLive(QStringLiteral("gamma delta"), "B");
    // The live text belongs to B and the region text to A, yet setting the second removes the
    // first.
    TextMessage::setRegionSelectedText(&w.window, QStringLiteral("alp"), "A");
    EXPECT_EQ(record->liveText(), std::nullopt);
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "B"), std::nullopt);

    // Another window keeps its own record.
    QWidget other;
    // A still has "alp" in the first window, so an empty result here shows that the lookup depends
    // on the window and not on the id alone.
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&other, "A"), std::nullopt);
}

// Records the URLs that bubbles try to open, for as long as it lives. The opener is static and the
// lambda holds a pointer to this object, so the destructor must remove it before that pointer
// dangles, and the object must not be copied.
struct OpenerScope {
    QList<QUrl> opened;
    bool answer = true;
    bool fail = false;
    OpenerScope() {
        TextMessage::setUrlOpener([this](const QUrl& url) {
            // Throws before the append, so a failed attempt leaves no entry in the list.
            if (fail) throw std::runtime_error("no browser");
            opened.append(url);
            return answer;
        });
    }
    ~OpenerScope() { TextMessage::setUrlOpener(nullptr); }
};

TEST(TextMessageView, LinksOpenOnlyOverHttpWithAHost) {
    ScopedVirtualClock clock;
    OpenerScope opener;
    BubbleWindow w;
    auto* bubble = w.add("m1", QStringLiteral("example.com"));
    w.show();

    // A click on the link opens it over https.
    press(bubble, {10, 8});
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.com")));

    // An explicit http scheme is kept, not raised to https. QUrl gives the scheme and host in
    // lower case.
    Q_EMIT bubble->textView()->linkActivated(QStringLiteral("HTTP://Example.com"));
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[1].scheme(), QStringLiteral("http"));
    EXPECT_EQ(opener.opened[1].host(), QStringLiteral("example.com"));

    // One address has no host and the other has a space in it. Neither may reach the opener, so
    // the count stays at 2.
    for (const QString& bad : {QStringLiteral("http://"), QStringLiteral("https://exa mple.com/")}) {
        Q_EMIT bubble->textView()->linkActivated(bad);
        EXPECT_EQ(opener.opened.size(), 2) << bad.toStdString();
        EXPECT_EQ(ToastUtils::currentText(bubble), QStringLiteral("无法打开链接"));
    }

    // The opener is now called but reports failure, which must give the same message as a rejected
    // address.
    opener.answer = false;
    clock->advance(std::chrono::seconds(3));
    Q_EMIT bubble->textView()->linkActivated(QStringLiteral("example.com"));
    EXPECT_EQ(ToastUtils::currentText(bubble), QStringLiteral("无法打开链接"));

    // The exception must not leave the bubble; its text ends up in the message.
    opener.fail = true;
    Q_EMIT bubble->textView()->linkActivated(QStringLiteral("example.com"));
    EXPECT_EQ(ToastUtils::currentText(bubble), QStringLiteral("打开链接失败: no browser"));
}

TEST(TextMessageView, UnselectableTextIgnoresDoublePress) {
    ScopedVirtualClock clock;
    BubbleWindow w;
    auto* bubble = w.add("m1", QStringLiteral("hello"), false);
    w.show();
    // Both presses fall on the same point with no time between them, so only the selectable flag
    // can stop the selection.
    press(bubble, {5, 5});
    press(bubble, {5, 5});
    EXPECT_FALSE(bubble->hasSelection());
    EXPECT_TRUE(bubble->textView()->selectedText().isEmpty());
}

TEST(DocumentTextViewTest, HeightFollowsWidth) {
    DocumentTextView view;
    QTextCursor(view.document()).insertText(QString(200, QLatin1Char('x')) + QStringLiteral(" ") +
                                            QString(200, QLatin1Char('y')));
    view.documentChanged();
    EXPECT_TRUE(view.hasHeightForWidth());
    EXPECT_GT(view.heightForWidth(100), view.heightForWidth(5000));
    view.selectAll();
    // 200 + 1 + 200 characters, the space included.
    EXPECT_EQ(view.selectedText().size(), 401);
    EXPECT_EQ(view.contextMenuPolicy(), Qt::NoContextMenu);

    // Measures are kept, but a text that changed is measured again, whether
    // the owner says so or not.
    const int wide = view.sizeHint().width();
    const int tall = view.heightForWidth(100);
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    // documentChanged() is deliberately not called after this insert, so the view has to notice by
    // itself that its kept measures are stale.
    end.insertText(QStringLiteral(" ") + QString(100, QLatin1Char('z')));
    EXPECT_GT(view.heightForWidth(100), tall);
    EXPECT_GT(view.sizeHint().width(), wide);
    // A text wider than any screen is not measured as one endless line.
    end.insertText(QStringLiteral(" w").repeated(1000));
    EXPECT_LE(view.sizeHint().width(), 4096);
    view.document()->clear();
    view.documentChanged();
    EXPECT_LT(view.heightForWidth(100), tall);
}

}  // namespace
}  // namespace velora
