/*
 * Runs ContactBlacklistPage against the chat core that ContactsFixture provides, signed in as
 * alice, and compares what it shows with the blocked ids kept in UserStorage. Users are blocked
 * through FriendshipManager before open(), so the page's first load finds them. The tests then
 * steer single operations: failOp makes one fail, recordOp notes its calls, and hold() and
 * release() on aliceLink_ keep requests pending so that the state in between can be checked.
 */
#include "../contacts_state/contacts_fixture.h"
#include "op_faults.h"

#include "im/im_managers/friendship_manager.h"
#include "core/storage/user_storage.h"
#include "features/settings/presentation/privacy_pages/contact_blacklist_page.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "test_util.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace velora::test {
namespace {

class BlacklistPageTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        signInAlice();
        window_.resize(600, 700);
        // The layout attaches itself to window_; open() reaches it through window_.layout().
        new QVBoxLayout(&window_);
        window_.show();
    }
    void TearDown() override {
        // The page goes before the fixture it depends on is taken down. A test may have deleted it
        // already; the QPointer is then null and the delete does nothing.
        delete page_;
        ContactsFixture::TearDown();
    }

    void block(const QStringList& ids) {
        // A failed ASSERT in a helper leaves only the helper: the test is marked as failed but
        // carries on.
        ASSERT_TRUE(run(FriendshipManager::addToBlacklist(ids)));
    }
    // Returns once the first load has ended, whether it succeeded or not, so tests can read rows
    // or error text at once.
    ContactBlacklistPage* open() {
        page_ = new ContactBlacklistPage;
        window_.layout()->addWidget(page_);
        EXPECT_TRUE(waitUntil([&] { return page_ && !page_->isLoading(); }));
        return page_;
    }
    QString shownText(const QString& name) const {
        auto* label = page_->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // Lists the row's label texts in child order, which lets a test check that the remark comes
    // before the nickname. A user without a row gives an empty list.
    QStringList rowTexts(const QString& userId) const {
        QStringList out;
        if (QWidget* row = page_->rowFor(userId))
            for (QLabel* l : row->findChildren<QLabel*>()) out.append(l->text());
        return out;
    }
    // Turns the user's switch off, as a click does, and answers the dialog.
    void turnOff(const QString& userId, bool confirm) {
        // Null while a removal is running, because the row then has a ring in place of the switch.
        ToggleSwitch* toggle = page_->switchFor(userId);
        ASSERT_TRUE(toggle);
        toggle->click();
        ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&window_) != nullptr; }));
        ConfirmDialog* dialog = DialogUtil::openDialog(&window_);
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        // Does not promise that the service has answered. Tests that confirm wait for their own
        // sign of progress, such as the toast or heldCount().
        drain();
    }
    QString toast() { return ToastUtils::currentText(&window_); }

    QWidget window_;
    // A QPointer because one test deletes the page while a removal is still pending; it turns null
    // by itself.
    QPointer<ContactBlacklistPage> page_;
};

TEST_F(BlacklistPageTest, AnEmptyListSaysSoAndDropsTheStoredList) {
    // An id that the service does not have on its blacklist. Loading must replace the stored list,
    // not add to it, so this id has to vanish.
    ASSERT_TRUE(UserStorage::instance().setBlockedUsers({QStringLiteral("stale")}));
    open();
    EXPECT_FALSE(page_->errorText());
    EXPECT_TRUE(page_->users().isEmpty());
    bool placeholder = false;
    // isVisibleTo() leaves out labels that are hidden within the page, so a placeholder that
    // exists but is not shown does not count.
    for (QLabel* l : page_->findChildren<QLabel*>())
        placeholder |= l->isVisibleTo(page_) && l->text() == QStringLiteral("暂无黑名单用户");
    EXPECT_TRUE(placeholder);
    EXPECT_TRUE(UserStorage::instance().getBlockedUsers().isEmpty());
    EXPECT_FALSE(UserStorage::instance().isUserBlocked(QStringLiteral("stale")));
}

TEST_F(BlacklistPageTest, RowsKeepTheServiceOrderAndShowTheNicknameUnderARemark) {
    ASSERT_TRUE(run(FriendshipManager::setFriendRemark(QStringLiteral("Bobby"), QStringLiteral("bob"))));
    block({QStringLiteral("dave"), QStringLiteral("bob")});
    open();
    QStringList ids;
    for (const Contact& c : page_->users()) ids.append(c.userID);
    // The order in which they were blocked: sorting by id or by name would put bob first.
    EXPECT_EQ(ids, (QStringList{"dave", "bob"}));
    EXPECT_EQ(rowTexts("bob"), (QStringList{"Bobby", "Bob"}));   // remark, then the nickname
    EXPECT_EQ(rowTexts("dave"), (QStringList{"Dave"}));          // no remark: the nickname alone
    EXPECT_EQ(page_->rowFor("bob")->height(), 64);
    EXPECT_TRUE(page_->switchFor("bob")->isChecked());
    EXPECT_EQ(UserStorage::instance().getBlockedUsers(), (QStringList{"dave", "bob"}));

    // With neither nickname nor remark there is nothing to show on a second line. The cases below
    // add the names one at a time.
    Contact bare;
    bare.userID = QStringLiteral("u9");
    EXPECT_FALSE(ContactBlacklistPage::nicknameLine(bare));
    bare.nickName = QStringLiteral("Nina ");
    bare.remark = QStringLiteral("Nina");
    EXPECT_FALSE(ContactBlacklistPage::nicknameLine(bare));  // the same as the remark once trimmed
    bare.remark.clear();
    EXPECT_FALSE(ContactBlacklistPage::nicknameLine(bare));  // the nickname is the name
}

TEST_F(BlacklistPageTest, AnUnreadableProfileLeavesTheIdAndALoadFailureOffersRetry) {
    block({QStringLiteral("dave")});
    // Both lookups have to fail for the row to fall back to the bare id "dave" in place of the
    // nickname "Dave".
    failOp(*core_, "user.getUsersInfo", SDK_ERR_FAILED, "down");
    failOp(*core_, "friend.getInfo", SDK_ERR_FAILED, "down");
    open();
    ASSERT_EQ(page_->users().size(), 1);
    EXPECT_EQ(rowTexts("dave"), (QStringList{"dave"}));

    // Set only after a successful load, so the failure hits a page that has rows and a stored list
    // to lose.
    failOp(*core_, "friend.getBlackList", SDK_ERR_FAILED, "down");
    page_->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page_->isLoading(); }));
    EXPECT_EQ(page_->errorText(), QStringLiteral("黑名单加载失败"));
    ASSERT_TRUE(page_->retryButton());
    EXPECT_EQ(UserStorage::instance().getBlockedUsers(), (QStringList{"dave"}));  // left as it was
}

TEST_F(BlacklistPageTest, CancellingSendsNothingAndKeepsTheSwitchOn) {
    block({QStringLiteral("dave")});
    open();
    // Shared with the recorder, so the list remains valid for as long as either side holds it.
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "friend.deleteFromBlackList", calls);
    turnOff("dave", false);
    EXPECT_TRUE(calls->isEmpty());
    ASSERT_TRUE(page_->switchFor("dave"));
    EXPECT_TRUE(page_->switchFor("dave")->isChecked());
    EXPECT_EQ(page_->users().size(), 1);
}

TEST_F(BlacklistPageTest, TwoRemovalsRunSideBySideEachWithItsRing) {
    block({QStringLiteral("dave"), QStringLiteral("erin")});
    open();
    // The dialog's text names the user as shown.
    page_->switchFor("dave")->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&window_) != nullptr; }));
    const QStringList dialogTexts = [&] {
        QStringList out;
        for (QLabel* l : DialogUtil::openDialog(&window_)->findChildren<QLabel*>()) out.append(l->text());
        return out;
    }();
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("移出黑名单")));
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("确定将「Dave」移出通讯录黑名单吗？")));
    EXPECT_EQ(DialogUtil::openDialog(&window_)->confirmButton()->text(), QStringLiteral("移出"));
    // Set before the confirming click so that the first request is already held. Both removals
    // then stay pending until release().
    aliceLink_->hold("friend.deleteFromBlackList");
    DialogUtil::openDialog(&window_)->confirmButton()->click();
    drain();
    turnOff("erin", true);
    // Reaching 2 proves that the second request was sent while the first had no answer; removals
    // run one after the other would stop at 1.
    ASSERT_TRUE(waitUntil([&] { return aliceLink_->heldCount() == 2; }));
    EXPECT_EQ(page_->removing(), (QSet<QString>{"dave", "erin"}));
    EXPECT_TRUE(page_->ringFor("dave") && page_->ringFor("erin"));
    EXPECT_FALSE(page_->switchFor("dave"));

    aliceLink_->release();
    ASSERT_TRUE(waitUntil([&] { return page_->users().isEmpty(); }));
    EXPECT_TRUE(page_->removing().isEmpty());
    EXPECT_EQ(toast(), QStringLiteral("已移出黑名单"));
    EXPECT_TRUE(UserStorage::instance().getBlockedUsers().isEmpty());

    // Loading again does not bring them back.
    page_->refreshButton()->setVisible(true);
    // Asks the service again, so an empty list here means that the users were unblocked there and
    // not merely taken off the page.
    run(page_->loadBlacklist());
    EXPECT_TRUE(page_->users().isEmpty());
}

TEST_F(BlacklistPageTest, ARemovalThatEndsAfterThePageClosedStillDropsTheStoredId) {
    block({QStringLiteral("dave"), QStringLiteral("erin")});
    open();
    aliceLink_->hold("friend.deleteFromBlackList");
    turnOff("dave", true);
    ASSERT_TRUE(waitUntil([&] { return aliceLink_->heldCount() == 1; }));
    // Closes the page while its request is held, so the rest of the removal has to finish without
    // touching the page.
    delete page_;
    aliceLink_->release();
    // Waits on the storage, as there is no page left to ask. Only dave's id may go; erin's must
    // stay.
    ASSERT_TRUE(waitUntil([&] { return !UserStorage::instance().isUserBlocked("dave"); }));
    EXPECT_EQ(UserStorage::instance().getBlockedUsers(), (QStringList{"erin"}));
    EXPECT_TRUE(toast().isEmpty());
}

TEST_F(BlacklistPageTest, ARefusalKeepsTheRowAndTheStoredId) {
    block({QStringLiteral("dave")});
    open();
    failOp(*core_, "friend.deleteFromBlackList", SDK_ERR_FAILED, "refused");
    turnOff("dave", true);
    // The toast marks the end of the attempt, since a refusal leaves the rows as they were.
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("移出黑名单失败"); }));
    EXPECT_EQ(page_->users().size(), 1);
    EXPECT_TRUE(page_->removing().isEmpty());
    // The ring has given way to the switch again, and it is back on because dave is still blocked.
    ASSERT_TRUE(page_->switchFor("dave"));
    EXPECT_TRUE(page_->switchFor("dave")->isChecked());
    EXPECT_TRUE(UserStorage::instance().isUserBlocked("dave"));
}

}  // namespace
}  // namespace velora::test
