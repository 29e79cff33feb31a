/*
 * Drives a card shown over a window, and a toggle switch, with synthetic Qt mouse and key events.
 * One fixture supplies a 600 × 500 window, and a thin subclass presents its card on construction
 * and opens up the busy flag. Each card test then ends the card in some way and reads the outcome
 * from the finished signal, from the window's visibility or from its focus widget. Cards are held
 * through QPointer because they go away by themselves some time after they finish.
 */
#include "shared/widgets/controls.h"
#include "shared/widgets/dialogs/window_card.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace velora {
namespace {

class TestCard : public WindowCard {
public:
    // present() runs in the constructor, so the card is up as soon as new returns and a test can
    // send it events at once.
    TestCard(QWidget* context, bool dismissible) : WindowCard(context, Options{.dismissible = dismissible}) {
        card()->setFixedHeight(120);
        present();
    }
    using WindowCard::setBusy;
};

class WindowCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(600, 500);
        window_.show();
    }
    // The event goes to the WindowCard widget itself, not to its inner card(). The point (5, 5)
    // counts as outside only while the 120-high inner card stays clear of that corner.
    void clickOutside(QWidget* card) { QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5)); }
    QWidget window_;
};

TEST_F(WindowCardTest, OutsideClickEscapeAndBusy) {
    struct Case {
        const char* name;
        bool dismissible;
        bool busy;
        bool closesOnOutsideClick;
        bool closesOnEscape;
    };
    // Escape still closes a card that is not dismissible; only the busy state blocks both ways
    // out.
    for (const Case& c : {Case{"dismissible", true, false, true, true}, Case{"not dismissible", false, false, false, true},
                          Case{"busy", true, true, false, false}}) {
        SCOPED_TRACE(c.name);
        for (int way = 0; way < 2; ++way) {
            QPointer<TestCard> card = new TestCard(&window_, c.dismissible);
            card->setBusy(c.busy);
            QSignalSpy finished(card.data(), &WindowCard::finished);
            if (way == 0) {
                clickOutside(card);
            } else {
                QTest::keyClick(card, Qt::Key_Escape);
            }
            const bool expected = way == 0 ? c.closesOnOutsideClick : c.closesOnEscape;
            EXPECT_EQ(card->isFinished(), expected);
            if (expected) {
                // On an empty spy this expression would also read as false, so the size check
                // below is what proves that the signal came.
                EXPECT_FALSE(finished.value(0).value(0).toBool());
            } else {
                // A card that rightly stayed open is ended by hand, so both branches reach the
                // same count of one signal and the wait for deletion can end.
                card->finish(true);
            }
            EXPECT_EQ(finished.size(), 1);
            test::waitUntil([&] { return card.isNull(); });
        }
    }
}

TEST_F(WindowCardTest, BusyCardKeepsItsWindowOpen) {
    QPointer<TestCard> card = new TestCard(&window_, true);
    card->setBusy(true);
    EXPECT_FALSE(window_.close());
    EXPECT_TRUE(window_.isVisible());
    card->setBusy(false);
    EXPECT_TRUE(window_.close());
}

TEST_F(WindowCardTest, ContextThatGoesAwayAnswersFalse) {
    auto* page = new QWidget(&window_);
    QPointer<TestCard> card = new TestCard(page, true);
    QSignalSpy finished(card.data(), &WindowCard::finished);
    // The card has to answer during this delete: the spy is read straight afterwards, with no
    // event loop in between.
    delete page;
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.value(0).value(0).toBool());
}

TEST(ToggleSwitchTest, ClickToggles) {
    ToggleSwitch toggle;
    toggle.show();
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.size(), 2);
}

}  // namespace
}  // namespace velora

namespace velora {
namespace {

// Answered, dismissed or closed from outside: the keys go back to the view
// that held them when the card came up, not to the next one in the window.
TEST_F(WindowCardTest, TheFocusGoesBackToWhereItWasWhenTheCardCameUp) {
    // This field is never focused by the test. It is there so that focus falling to another widget
    // of the window would be noticed.
    auto* first = new QLineEdit(&window_);
    auto* typing = new QLineEdit(&window_);
    first->move(0, 0);
    typing->move(0, 40);
    first->show();
    typing->show();
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        typing->setFocus();
        QPointer<TestCard> card = new TestCard(&window_, true);
        ASSERT_EQ(window_.focusWidget(), card.data());
        if (way == 0) card->finish(true);
        if (way == 1) QTest::keyClick(card, Qt::Key_Escape);
        if (way == 2) card->close();
        // Read before any events are processed, so the focus must return within the finishing call
        // itself.
        EXPECT_EQ(window_.focusWidget(), typing);
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace velora
