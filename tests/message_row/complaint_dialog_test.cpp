// The report form: a reason enables the submit, the submit thanks after
// 500 ms and closes, a second click is ignored, the description holds 200.
#include "features/chat/presentation/widgets/complaint/desktop_complaint_dialog.h"
#include "platform/clock/clock.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace velora::test {

namespace {

// Drives the report dialog the way a user would, on a shown window, with a virtual clock in place
// of real time so that the submit delay can be stepped to the millisecond. SetUp starts the
// dialog's task, keeps it in shown_ and then finds the widget through its window; the tests work
// on that dialog_ pointer. Members are destroyed in reverse order, so the task goes first, then
// the window, and the clock last.
class ComplaintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(800, 700);
        window_.show();
        shown_.emplace(DesktopComplaintDialog::show(&window_));
        dialog_ = DesktopComplaintDialog::openDialog(&window_);
        ASSERT_NE(dialog_, nullptr);
    }
    ScopedVirtualClock clock_;
    QWidget window_;
    std::optional<QCoro::Task<>> shown_;
    DesktopComplaintDialog* dialog_ = nullptr;
};

TEST_F(ComplaintDialogTest, ReasonEnablesSubmitAndOtherWithoutTextThanksAfterHalfASecond) {
    QPushButton* submit = dialog_->submitButton();
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClicks(dialog_->description(), QStringLiteral("spam links"));
    EXPECT_FALSE(submit->isEnabled());  // the description alone does not enable it
    dialog_->description()->clear();

    dialog_->chip(DesktopComplaintDialog::Reason::other)->click();
    EXPECT_EQ(dialog_->reason(), DesktopComplaintDialog::Reason::other);
    dialog_->chip(DesktopComplaintDialog::Reason::other)->click();  // the chosen chip stays chosen
    EXPECT_TRUE(dialog_->chip(DesktopComplaintDialog::Reason::other)->isChecked());
    ASSERT_TRUE(submit->isEnabled());

    submit->click();
    EXPECT_TRUE(dialog_->isSubmitting());
    EXPECT_FALSE(submit->isEnabled());
    submit->click();  // ignored while it runs
    dialog_->submit();
    // 499 ms is one short of the delay, so the form must still be open; one more makes 500 and
    // finishes it. The two ignored submits must not have restarted that count.
    clock_->advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(dialog_->isFinished());
    clock_->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(dialog_->isFinished());
    EXPECT_EQ(ToastUtils::currentText(&window_), DesktopComplaintDialog::kThanks);
}

// The clock still passes the full 500 ms after the close, so a completion left pending would have
// shown its toast by the time of the check.
TEST_F(ComplaintDialogTest, ClosedWhileSubmittingThanksNobody) {
    dialog_->chooseReason(DesktopComplaintDialog::Reason::spam);
    dialog_->submit();
    dialog_->findChild<QAbstractButton*>(QStringLiteral("complaintClose"))->click();
    clock_->advance(std::chrono::milliseconds(500));
    EXPECT_NE(ToastUtils::currentText(&window_), DesktopComplaintDialog::kThanks);
}

TEST_F(ComplaintDialogTest, DescriptionRefusesTheTwoHundredFirstCharacter) {
    QPlainTextEdit* field = dialog_->description();
    field->setPlainText(QString(199, QLatin1Char('a')));
    field->moveCursor(QTextCursor::End);
    // With 199 characters in place, b becomes the 200th and c is dropped.
    QTest::keyClicks(field, QStringLiteral("bc"));
    EXPECT_EQ(field->toPlainText(), QString(199, QLatin1Char('a')) + QStringLiteral("b"));
    EXPECT_EQ(dialog_->counter()->text(), QStringLiteral("200/200"));
    // An emoji counts as one character.
    field->setPlainText(QString(199, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("x"));
    // The emoji takes two UTF-16 units, so the kept string is 201 units long but 200 characters; x
    // would be character 201.
    EXPECT_EQ(field->toPlainText(), QString(199, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace velora::test
