/*
 * Checks toasts and the confirm dialog by acting as the user and the clock would. The timed toast
 * tests step a virtual clock by exact amounts and read back which toast the window holds. The
 * dialog tests start a coroutine that awaits the answer, then click or delete the window and look
 * at what the coroutine wrote through its pointers.
 */
#include "platform/clock/clock.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velora;
using namespace std::chrono_literals;

TEST(ToastUtils, SecondCentreToastReplacesTheFirstForTwoSeconds) {
    ScopedVirtualClock clock;
    QWidget window;
    window.resize(400, 600);
    window.show();
    ToastUtils::showCenterToast(&window, QStringLiteral("第一条"));
    // The first toast would end at 2000 ms; the second, shown at 1500 ms, has to last until 3500
    // ms. The later steps look at 3400 ms and at 3500 ms.
    clock->advance(1500ms);
    ToastUtils::showCenterToast(&window, QStringLiteral("第二条"));
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("第二条"));
    QWidget* toast = ToastUtils::currentToast(&window);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->y(), 240);  // top edge at 40 % of the height
    clock->advance(1900ms);      // the first toast's timer would have fired here
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("第二条"));
    clock->advance(100ms);
    EXPECT_EQ(ToastUtils::currentToast(&window), nullptr);
}

TEST(ToastUtils, BottomToastRemovesCentreToastAtOnceAndStaysItsFullTime) {
    ScopedVirtualClock clock;
    QWidget window;
    window.resize(400, 600);
    window.show();
    ToastUtils::showCenterToast(&window, QStringLiteral("居中"));
    // A QPointer turns null when its widget is deleted, so the check below can accept a toast that
    // is either deleted or just hidden.
    QPointer<QWidget> centre = ToastUtils::currentToast(&window);
    clock->advance(1000ms);
    ToastUtils::showBottomToast(&window, QStringLiteral("底部"));
    EXPECT_TRUE(!centre || !centre->isVisible());
    QWidget* bottom = ToastUtils::currentToast(&window);
    ASSERT_NE(bottom, nullptr);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge: 600 -
    // 90 = 510.
    EXPECT_EQ(bottom->geometry().bottom() + 1, 510);  // 15 % above the bottom edge
    // Passes the moment the centre toast's own two seconds would have ended, which must not take
    // the bottom toast along.
    clock->advance(1999ms);
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("底部"));
    clock->advance(1ms);
    EXPECT_EQ(ToastUtils::currentToast(&window), nullptr);
}

TEST(ToastUtils, EachWindowHasItsOwnSlot) {
    QWidget a, b;
    ToastUtils::showCenterToast(&a, QStringLiteral("A"));
    ToastUtils::showCenterToast(&b, QStringLiteral("B"));
    EXPECT_EQ(ToastUtils::currentText(&a), QStringLiteral("A"));
    EXPECT_EQ(ToastUtils::currentText(&b), QStringLiteral("B"));
}

namespace {
// The pointers must stay valid until the coroutine ends. An empty optional is a real answer, so
// completion is reported separately through finished.
QCoro::Task<> ask(QWidget* w, std::optional<bool>* out, bool* finished, int* confirmCalls) {
    *out = co_await DialogUtil::showConfirmDialog(w, QStringLiteral("删除好友"), QStringLiteral("确定删除？"),
                                                  QStringLiteral("删除"), true, [confirmCalls] { ++*confirmCalls; });
    *finished = true;
}
}  // namespace

TEST(DialogUtil, ConfirmCancelAndOutsideClick) {
    QWidget window;
    window.resize(400, 600);
    window.show();
    enum class Action { Confirm, Cancel, Outside, CloseWindow };
    for (Action action : {Action::Confirm, Action::Cancel, Action::Outside}) {
        // Starts as false, which none of the outcomes below expects, so a coroutine that wrote
        // nothing would fail either check.
        std::optional<bool> answer = false;
        bool finished = false;
        int confirmCalls = 0;
        // A QCoro task runs at once up to its first suspension, so the dialog can be looked up on
        // the next line.
        auto task = ask(&window, &answer, &finished, &confirmCalls);
        ConfirmDialog* dialog = DialogUtil::openDialog(&window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("删除"));
        if (action == Action::Confirm) QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        if (action == Action::Cancel) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The point is in the dialog widget's own coordinates, near its top left corner and away
        // from the buttons.
        if (action == Action::Outside) QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(test::waitUntil([&] { return finished; }));
        if (action == Action::Confirm) {
            EXPECT_EQ(answer, std::optional<bool>(true));
            EXPECT_EQ(confirmCalls, 1);
        } else {
            // Cancelling and clicking outside both give an empty answer, not false, and the
            // callback stays uncalled.
            EXPECT_FALSE(answer.has_value());
            EXPECT_EQ(confirmCalls, 0);
        }
    }
}

TEST(DialogUtil, WindowGoingAwayAnswersNothing) {
    auto* window = new QWidget;
    window->resize(400, 600);
    // Starts as true so that an empty value at the end shows the coroutine did write its answer.
    std::optional<bool> answer = true;
    bool finished = false;
    int confirmCalls = 0;
    auto task = ask(window, &answer, &finished, &confirmCalls);
    // No event loop runs between this and the checks, so the waiting coroutine has to be resumed
    // and finish during the deletion itself.
    delete window;
    EXPECT_TRUE(finished);
    EXPECT_FALSE(answer.has_value());
}
// With a style sheet on the application (as the client has one for its
// scroll bars) the box still holds its padding and the whole line of text.
TEST(ToastUtils, TheTextFitsItsBoxUnderAnApplicationStyleSheet) {
    qApp->setStyleSheet(QStringLiteral("QScrollBar:vertical{width:8px;}"));
    QWidget window;
    window.resize(800, 600);
    window.show();
    for (bool bottom : {false, true}) {
        SCOPED_TRACE(bottom ? "bottom" : "centre");
        if (bottom)
            ToastUtils::showBottomToast(&window, QStringLiteral("检查更新失败，请稍后再试"));
        else
            ToastUtils::showCenterToast(&window, QStringLiteral("检查更新失败，请稍后再试"));
        auto* toast = qobject_cast<QLabel*>(ToastUtils::currentToast(&window));
        ASSERT_TRUE(toast);
        // contentsRect leaves out the margins, so this asks for room for a full line of text
        // inside the padding.
        EXPECT_GE(toast->contentsRect().height(), toast->fontMetrics().height());
        // The height has to match what the label needs at its final width, or wrapped text would
        // be cut off.
        EXPECT_EQ(toast->height(), toast->heightForWidth(toast->width()));
    }
    // The sheet belongs to the application, not the window, and would otherwise carry over into
    // later tests in this process.
    qApp->setStyleSheet(QString());
}
