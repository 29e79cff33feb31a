/*
 * Checks the menu that opens over a message bubble, first its placement arithmetic with fixed
 * numbers, then its behaviour on real widgets in a window. A secondary press on a bubble opens an
 * overlay in the window, keeps a snapshot of the selected text and makes the menu the open one of
 * the window's manager. Choosing an entry, pressing elsewhere, dismissing it or deleting the
 * bubble ends that state again. The widget tests share a helper window with two wrapped bubbles,
 * and events are processed after presses before the result is read.
 */
#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "platform/clock/clock.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace velora {
namespace {

// Entries stand five to a row. One row gives 104 and each further row adds 92, so 6 entries need
// two rows (196) and 11 need three (288).
TEST(MessageMenuPlacement, EstimatedHeight) {
    EXPECT_EQ(estimatedMenuHeight(5), 104);
    EXPECT_EQ(estimatedMenuHeight(6), 196);
    EXPECT_EQ(estimatedMenuHeight(11), 288);
}

// Five entries make a menu 304 wide and 104 high. Its left is the bubble's centre less 152, and
// below the bubble it starts 13 under the bottom edge: for the first row 200 - 152 = 48 and 650 +
// 13 = 663, ending at 767 of 800. At the pointer it starts 8 lower, 60 + 8 = 68, but is raised to
// 200 - 104 - 8 = 88 when it would run out of the overlay.
TEST(MessageMenuPlacement, Cases) {
    struct Case {
        const char* name;
        QSizeF overlay;
        QRectF bubble;
        QPointF pointer;
        MenuPosition expected;
    };
    // The anchor changes at one pixel: a bubble 264 wide gives left 680 and a right edge of 984,
    // which is 16 short of 1000, and the menu is held at right 8. With 262 the edge is 983 and
    // left 679 stays. A left of -2 becomes 8, and in the narrow overlay this goes before the right
    // anchor.
    const Case cases[] = {
        {"below", {1000, 800}, {100, 600, 200, 50}, {}, {.top = 663, .left = 48}},
        {"above", {1000, 800}, {100, 700, 200, 50}, {}, {.top = 644, .left = 48, .above = true}},
        {"at the pointer", {1000, 200}, {100, 50, 200, 100}, {150, 60}, {.top = 68, .left = 48}},
        {"at the pointer, lowered", {1000, 200}, {100, 50, 200, 100}, {150, 150}, {.top = 88, .left = 48}},
        {"right anchored", {1000, 800}, {700, 100, 264, 50}, {}, {.top = 163, .right = 8}},
        {"just left of the anchor", {1000, 800}, {700, 100, 262, 50}, {}, {.top = 163, .left = 679}},
        {"held at the left", {1000, 800}, {0, 100, 300, 50}, {}, {.top = 163, .left = 8}},
        {"narrow overlay", {300, 800}, {100, 100, 100, 50}, {}, {.top = 163, .left = 8}},
    };
    for (const Case& c : cases) {
        const MenuPosition got = calculateMenuPosition(c.overlay, c.bubble, c.pointer, 5);
        // Each row expects either left or right; -1 in the message stands for the side that is not
        // set.
        EXPECT_EQ(got, c.expected) << c.name << ": top " << got.top << " left " << got.left.value_or(-1) << " right "
                                   << got.right.value_or(-1);
    }
}

ChatMessage textMessage(const QString& id, const QString& text) {
    ChatMessageFields f;
    f.msgId = id;
    f.type = 1;
    f.text = text;
    return ChatMessage(f);
}

// A window with two text bubbles, each wrapped in a menu of `count` entries.
struct MenuWindow {
    // Parent of both menus, which are deleted with it; the raw pointers below don't own anything.
    QWidget window;
    QStringList ran;
    // Shared by both menus, so it counts outside presses whichever of them was open.
    int outsideTaps = 0;
    TextMessage* textA = nullptr;
    TextMessage* textB = nullptr;
    MessageActionMenu* a = nullptr;
    MessageActionMenu* b = nullptr;

    // Seven entries fill one row of five and start a second. enabledA concerns only A; B is always
    // enabled.
    explicit MenuWindow(int count = 7, bool enabledA = true) {
        window.resize(1000, 800);
        textA = new TextMessage({.message = textMessage("A", QStringLiteral("alpha beta")), .selectableText = true});
        textB = new TextMessage({.message = textMessage("B", QStringLiteral("gamma delta")), .selectableText = true});
        // The fourth argument is where the two differ: false for A, whose text view still gets the
        // press, true for B, whose menu keeps it.
        a = new MessageActionMenu(items(count, "a"), [this] { ++outsideTaps; }, textA, false, enabledA, &window);
        b = new MessageActionMenu(items(count, "b"), [this] { ++outsideTaps; }, textB, true, true, &window);
        // A's menu covers y 163 to 359, so B at 400 stays clear of it.
        a->setGeometry(100, 100, 200, 50);
        b->setGeometry(100, 400, 200, 50);
        window.show();
        QApplication::processEvents();
    }
    // `tag` and `i` are copied, so each entry remembers its own index, while `ran` is reached
    // through `this`: entry 6 of A adds "a6".
    QList<MessageActionMenuItem> items(int count, const QString& tag) {
        QList<MessageActionMenuItem> out;
        for (int i = 0; i < count; ++i)
            out.append({QStringLiteral("项%1").arg(i), std::nullopt, QIcon(), [this, tag, i] { ran << tag + QString::number(i); }});
        return out;
    }
};

void rightPress(QWidget* target, QPoint at = {5, 5}) {
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    QApplication::processEvents();
}

TEST(MessageActionMenuTest, OpensOnSecondaryPressAndRunsAnEntry) {
    MenuWindow w;
    rightPress(w.textA->textView(), {20, 10});
    ASSERT_TRUE(w.a->isMenuVisible());
    QWidget* shown = w.a->overlay();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parentWidget(), &w.window);
    EXPECT_EQ(shown->width(), 304);
    // Same sum as in the placement table: centre 200 - 152 = 48, and bottom edge 150 + 13 = 163.
    EXPECT_EQ(shown->pos(), QPoint(48, 163));
    const auto entries = shown->findChildren<QWidget*>(QStringLiteral("menuEntry"));
    ASSERT_EQ(entries.size(), 7);
    // Second row starts at the left edge of the grid.
    EXPECT_EQ(entries[5]->x(), entries[0]->x());
    EXPECT_GT(entries[5]->y(), entries[0]->y());

    // A press on the panel keeps it open; choosing an entry runs it, then closes.
    QTest::mousePress(shown, Qt::LeftButton, {}, {2, 20});
    QApplication::processEvents();
    EXPECT_TRUE(w.a->isMenuVisible());
    QTest::mouseClick(entries[6], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w.ran, QStringList{QStringLiteral("a6")});
    EXPECT_FALSE(w.a->isMenuVisible());
    EXPECT_FALSE(MessageMenuManager::of(&w.window)->hasOpenMenu());
}

TEST(MessageActionMenuTest, SendingLeftClickAndLongPressOpenNothing) {
    // Time moves only through advance(), so the two-second hold below costs no real waiting.
    ScopedVirtualClock clock;
    MenuWindow w(7, false);
    rightPress(w.textA->textView());
    EXPECT_FALSE(w.a->isMenuVisible());

    QTest::mouseClick(w.textB->textView(), Qt::LeftButton, {}, {5, 5});
    QTest::mousePress(w.textB->textView(), Qt::LeftButton, {}, {5, 5});
    clock->advance(std::chrono::seconds(2));
    QApplication::processEvents();
    QTest::mouseRelease(w.textB->textView(), Qt::LeftButton, {}, {5, 5});
    EXPECT_FALSE(w.b->isMenuVisible());

    // Enabled but without entries. Being declared after `w`, it is destroyed first and the window
    // never tries to delete this stack object.
    MessageActionMenu empty({}, nullptr, new QLabel(QStringLiteral("x")), true, true, &w.window);
    // A child added to a window that is already shown stays hidden until it is shown itself.
    empty.show();
    rightPress(&empty);
    EXPECT_FALSE(empty.isMenuVisible());
}

TEST(MessageActionMenuTest, SecondaryPressOnAnotherBubbleMovesTheMenu) {
    MenuWindow w;
    rightPress(w.textA->textView());
    ASSERT_TRUE(w.a->isMenuVisible());
    rightPress(w.textB->textView());
    EXPECT_FALSE(w.a->isMenuVisible());
    EXPECT_TRUE(w.b->isMenuVisible());
    // The press on B counts once, as an outside press for A's menu; opening B's menu adds nothing.
    EXPECT_EQ(w.outsideTaps, 1);

    // A primary press on the background closes it and reaches the window.
    QTest::mousePress(&w.window, Qt::LeftButton, {}, {900, 700});
    QApplication::processEvents();
    EXPECT_FALSE(w.b->isMenuVisible());
    EXPECT_EQ(w.outsideTaps, 2);

    // A second secondary press on the same bubble reopens it there.
    rightPress(w.textB->textView());
    rightPress(w.textB->textView());
    EXPECT_TRUE(w.b->isMenuVisible());
}

// The selection serves as a probe: it disappears only if the press reached the text view.
TEST(MessageActionMenuTest, OnlyRawPressesPassOnToTheBubble) {
    MenuWindow w;
    // A (raw presses): the bubble sees the press and drops its selection.
    w.textA->textView()->select(0, 5);
    rightPress(w.textA->textView());
    EXPECT_TRUE(w.a->isMenuVisible());
    EXPECT_TRUE(w.textA->textView()->selectedText().isEmpty());
    // B (gesture recogniser): the menu takes the press, the bubble never sees it.
    w.textB->textView()->select(0, 5);
    rightPress(w.textB->textView());
    EXPECT_TRUE(w.b->isMenuVisible());
    EXPECT_EQ(w.textB->textView()->selectedText(), QStringLiteral("gamma"));
}

TEST(MessageActionMenuTest, CloseCurrentMenuHonoursTheGrace) {
    ScopedVirtualClock clock;
    MenuWindow w;
    MessageMenuManager* manager = MessageMenuManager::of(&w.window);
    rightPress(w.textA->textView());
    ASSERT_TRUE(w.a->isMenuVisible());
    clock->advance(std::chrono::milliseconds(499));
    manager->closeCurrentMenu();
    EXPECT_TRUE(w.a->isMenuVisible());
    // 499 + 1 reaches the 500 ms at which closing is allowed. The refused call before it did not
    // start the grace again.
    clock->advance(std::chrono::milliseconds(1));
    manager->closeCurrentMenu();
    EXPECT_FALSE(w.a->isMenuVisible());
    EXPECT_FALSE(manager->hasOpenMenu());
    // With no menu open the call has to do nothing.
    manager->closeCurrentMenu();
}

TEST(MessageActionMenuTest, SnapshotOnOpenClearedOnClose) {
    MenuWindow w;
    TextSelectionRecord* record = TextSelectionRecord::of(&w.window);
    // The end is exclusive: characters 6 to 9 of "alpha beta" are "beta".
    w.textA->textView()->select(6, 10);
    rightPress(w.textA->textView());
    ASSERT_TRUE(w.a->isMenuVisible());
    EXPECT_EQ(record->snapshotText(), QStringLiteral("beta"));
    EXPECT_EQ(record->snapshotMessageId(), QStringLiteral("A"));
    // The bubble's own selection is gone, the snapshot still answers the copy.
    EXPECT_TRUE(w.textA->textView()->selectedText().isEmpty());
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "A"), QStringLiteral("beta"));
    // The snapshot answers only for the message it was taken from.
    EXPECT_EQ(TextMessage::getSelectedTextForMessage(&w.window, "B"), std::nullopt);
    w.a->dismissMenu();
    EXPECT_EQ(record->snapshotText(), std::nullopt);
    EXPECT_EQ(record->snapshotMessageId(), std::nullopt);
}

TEST(MessageActionMenuTest, DisposingTheBubbleClosesItsMenu) {
    MenuWindow w;
    rightPress(w.textA->textView());
    // The overlay is a child of the window, not of the menu, so deleting the menu doesn't take it
    // along by itself. The QPointer turns null if the overlay is deleted.
    QPointer<QWidget> shown = w.a->overlay();
    delete w.a;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!shown || !shown->isVisible());
    EXPECT_FALSE(MessageMenuManager::of(&w.window)->hasOpenMenu());
}

}  // namespace
}  // namespace velora
