/*
 * Checks the two editors of a group notice, a dialog that switches between reading and editing and
 * a sheet that is awaited for a bool. Both save through group.setInfo, and the fixture records
 * those calls so that a test can tell a local refusal from one by the service. The notice is read
 * back from the provider state, not from the widget, which shows that a save really landed. Tests
 * hold the operation to act while a save is under way, then release it and call settle().
 */
#include "../groups_state/group_state_fixture.h"

#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/widgets/group_notification_views.h"
#include "shared/utils/toast_utils.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

class GroupNoticeTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        window_.resize(900, 700);
        container_->setParent(&window_);
        ProviderContainer::setRoot(container_.get());
        window_.show();
        addGroup("g1", "alice", {{"alice", kOwner}, {"bob", kMember}});
        // notice() dereferences the loaded group, so the load has to finish before a test starts.
        run(detail().loadGroupInfo("g1"));
        // The recorder and the test share this list. Recording starts after g1 is built, so it
        // counts the updates a test causes.
        updates_ = std::make_shared<QStringList>();
        recordOp(*core_, "group.setInfo", updates_);
    }
    void TearDown() override {
        ProviderContainer::setRoot(nullptr);
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    GroupDetailNotifier& detail() { return *container_->read(groupDetailProvider, QStringLiteral("g1")); }
    QString notice() { return detail().state().group->notification; }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            drainAndDelete();
            clock_->advance(milliseconds(50));
        }
    }
    QString toast() { return ToastUtils::currentText(&window_); }

    QWidget window_;
    std::shared_ptr<QStringList> updates_;
};

// The limit of 120 applies to the text as typed, blanks included, while the text sent has its
// outer blanks removed.
TEST_F(GroupNoticeTest, DialogChecksTheUntrimmedLengthAndSavesTheTrimmedText) {
    auto* dialog = GroupNotificationDialog::show(&window_, "g1", "", true);
    EXPECT_EQ(dialog->shownText(), QStringLiteral("暂无群公告"));
    dialog->editButton()->click();
    ASSERT_TRUE(dialog->isEditing());
    EXPECT_FALSE(dialog->editButton()->isVisible());

    // 120 emoji are 120 characters (240 UTF-16 units): accepted.
    QString emoji;
    for (int i = 0; i < 120; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);
    dialog->editor()->setPlainText(emoji);
    EXPECT_EQ(dialog->counter()->text(), QStringLiteral("120/120"));
    EXPECT_FALSE(dialog->counterOverLimit());
    dialog->saveButton()->click();
    settle();
    EXPECT_EQ(notice(), emoji);
    EXPECT_EQ(toast(), QStringLiteral("群公告更新成功"));
    EXPECT_FALSE(dialog->isEditing());
    EXPECT_EQ(dialog->shownText(), emoji);
    // A save leaves the dialog open, and the steps below go on using the same pointer.
    ASSERT_FALSE(dialog->isFinished());

    // 119 letters between two blanks count 121: refused locally, counter red.
    dialog->editButton()->click();
    dialog->editor()->setPlainText(" " + QString(119, 'x') + " ");
    EXPECT_EQ(dialog->counter()->text(), QStringLiteral("121/120"));
    EXPECT_TRUE(dialog->counterOverLimit());
    EXPECT_TRUE(dialog->counter()->styleSheet().contains("#FF4757"));
    // The count is taken before the click, so an equal count afterwards shows that no request was
    // sent.
    const qsizetype sent = updates_->size();
    dialog->saveButton()->click();
    settle();
    EXPECT_EQ(toast(), QStringLiteral("群公告不能超过120字"));
    EXPECT_EQ(updates_->size(), sent);
    EXPECT_TRUE(dialog->isEditing());

    // 118 between two blanks count 120: saved without the blanks.
    dialog->editor()->setPlainText(" " + QString(118, 'x') + " ");
    // The refused save left the dialog in editing, so no click on the edit button is needed. 1 +
    // 118 + 1 = 120 passes the check.
    dialog->saveButton()->click();
    settle();
    EXPECT_EQ(notice(), QString(118, 'x'));

    // An all-blank text clears the notice.
    dialog->editButton()->click();
    dialog->editor()->setPlainText("   \n ");
    dialog->saveButton()->click();
    settle();
    // QString compares null and empty as equal, so either form of a cleared notice passes.
    EXPECT_EQ(notice(), QString());
    EXPECT_EQ(dialog->shownText(), QStringLiteral("暂无群公告"));
}

TEST_F(GroupNoticeTest, DialogIsReadOnlyWithoutPermissionAndCancelRestores) {
    auto* readOnly = GroupNotificationDialog::show(&window_, "g1", "<b>hi</b>", false);
    EXPECT_FALSE(readOnly->editButton()->isVisible());
    // The tags must stay in the text, as the notice is plain text and not markup.
    EXPECT_EQ(readOnly->shownText(), QStringLiteral("<b>hi</b>"));
    readOnly->closeButton()->click();
    drainAndDelete();

    auto* dialog = GroupNotificationDialog::show(&window_, "g1", "old", true);
    dialog->editButton()->click();
    dialog->editor()->setPlainText("new");
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isEditing());
    EXPECT_EQ(dialog->shownText(), QStringLiteral("old"));
    EXPECT_TRUE(updates_->isEmpty());
}

TEST_F(GroupNoticeTest, CancelDuringASaveShowsTheSavedNoticeOnceItLands) {
    auto ops = holdAlice();
    ops->hold.insert("group.setInfo");
    auto* dialog = GroupNotificationDialog::show(&window_, "g1", "old", true);
    QTest::mouseClick(dialog->editButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->editor()->hasFocus());
    // Selects "old" so that the typed text replaces it. Real key events need the focus checked
    // above.
    QTest::keyClick(dialog->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->editor(), QStringLiteral("new"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Drains without moving the clock, enough to get the request out to where it is held.
    drainAndDelete();
    ASSERT_TRUE(dialog->isSaving());
    // Cancelling ends the editing but does not call back the request. "old" is outdated once the
    // answer arrives, so the dialog must then take over "new".
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isEditing());
    ops->release();
    settle();
    EXPECT_EQ(notice(), QStringLiteral("new"));
    EXPECT_EQ(toast(), QStringLiteral("群公告更新成功"));
    EXPECT_EQ(dialog->shownText(), QStringLiteral("new"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("groupNotificationText"))->text(), QStringLiteral("new"));
}

// A refused save must not cost the user the text: the dialog stays in editing with "typed" and can
// be saved again.
TEST_F(GroupNoticeTest, DialogShowsTheServiceRefusal) {
    failOp(*core_, "group.setInfo", 10007, "no permission");
    auto* dialog = GroupNotificationDialog::show(&window_, "g1", "", true);
    dialog->editButton()->click();
    dialog->editor()->setPlainText("typed");
    dialog->saveButton()->click();
    settle();
    EXPECT_EQ(toast(), QStringLiteral("no permission"));
    EXPECT_TRUE(dialog->isEditing());
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("typed"));
}

TEST_F(GroupNoticeTest, SheetCapsAPasteAndKeepsTheCaret) {
    bool result = true;
    bool done = false;
    // Pointers go in as parameters because a coroutine copies those into its frame, while captures
    // would die with the temporary lambda at the end of this statement. The task starts at once,
    // so the sheet is open on the next line.
    auto task = [](QWidget* w, bool* r, bool* d) -> QCoro::Task<> {
        *r = co_await EditGroupNotificationSheet::show(w, "g1", QString(100, 'a') + "zz");
        *d = true;
    }(&window_, &result, &done);
    auto* sheet = EditGroupNotificationSheet::openSheet(&window_);
    ASSERT_TRUE(sheet);
    QPointer<QPlainTextEdit> edit = sheet->editor();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(100);
    edit->setTextCursor(cursor);
    // 100 + 2 characters leave room for 18 of the 30. The paste is what gets cut, not the "zz"
    // behind the caret, which ends at 100 + 18 = 118.
    QApplication::clipboard()->setText(QString(30, 'b'));
    edit->paste();
    EXPECT_EQ(edit->toPlainText(), QString(100, 'a') + QString(18, 'b') + "zz");
    EXPECT_EQ(edit->textCursor().position(), 118);
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("120/120"));
    // Characters count, not UTF-16 units: two emoji in place of two letters
    // fit, a third is refused whole.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    cursor = edit->textCursor();
    cursor.setPosition(116);
    // Selects the last two b's. Replacing them frees two characters, so two of three emoji fit:
    // 100 + 16 + 2 + 2 = 120, although the text is 122 UTF-16 units long.
    cursor.setPosition(118, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    QApplication::clipboard()->setText(emoji.repeated(3));
    edit->paste();
    EXPECT_EQ(edit->toPlainText(), QString(100, 'a') + QString(16, 'b') + emoji + emoji + "zz");
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("120/120"));

    // Two quick taps send one update; the sheet answers true.
    sheet->confirmButton()->click();
    // Comes before any event is processed, so the first click must already have blocked a second
    // save.
    sheet->confirmButton()->click();
    settle();
    EXPECT_EQ(updates_->size(), 1);
    EXPECT_EQ(notice(), QString(100, 'a') + QString(16, 'b') + emoji + emoji + "zz");
    EXPECT_TRUE(done);
    EXPECT_TRUE(result);
    EXPECT_EQ(toast(), QStringLiteral("群公告更新成功"));
    // Awaits the coroutine to its end, so that it cannot outlive the locals it points to.
    run(std::move(task));
}

TEST_F(GroupNoticeTest, SheetClosedBeforeTheAnswerShowsNoToast) {
    auto ops = holdAlice();
    ops->hold.insert("group.setInfo");
    // Starts as true so that the false expected below has to come from the sheet.
    bool result = true;
    auto task = [](QWidget* w, bool* r) -> QCoro::Task<> {
        *r = co_await EditGroupNotificationSheet::show(w, "g1", "old");
    }(&window_, &result);
    auto* sheet = EditGroupNotificationSheet::openSheet(&window_);
    ASSERT_TRUE(sheet);
    sheet->editor()->setPlainText("new");
    sheet->confirmButton()->click();
    drainAndDelete();
    EXPECT_TRUE(sheet->isSaving());
    // Closing answers the awaiting caller with false even though the save is still under way.
    sheet->closeButton()->click();
    ops->release();
    settle();
    EXPECT_FALSE(result);
    EXPECT_EQ(toast(), QString());
    // The update itself still lands.
    EXPECT_EQ(notice(), QStringLiteral("new"));
    run(std::move(task));
}

}  // namespace
}  // namespace velora::test
