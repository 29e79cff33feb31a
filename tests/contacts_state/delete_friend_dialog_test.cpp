/*
 * Drives the delete friend dialog with clicks and keys over a live chat core and checks its
 * effects side by side: the friendship on the service, the conversation in alice's list and the
 * chat that is open. SetUp builds the starting point, a friend with a listed and open
 * conversation. Each dialog test then opens the dialog, which logs the outcome through its
 * callback, and waits for it to close or looks at how it stays open. Held and refused answers from
 * the service produce the failure paths.
 */
#include "contacts_fixture.h"
#include "dialog_host.h"
#include "op_faults.h"

#include "devserver/core/friend_store.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "shared/utils/toast_utils.h"
#include "test_util.h"

#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

using namespace std::chrono_literals;

class DeleteFriendDialogTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // A fatal failure in the base SetUp ends only that function, so without this check the
        // lines below would run on a fixture that is half built.
        if (HasFatalFailure()) return;
        signInAlice();
        // Bob has written to alice, her list shows that chat and it is open.
        auto bob = signIn(QStringLiteral("bob"));
        const auto created = run(bob->messages().createTextMessage(QStringLiteral("hello")));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(bob->messages().sendMessage(*created.data, QStringLiteral("alice"), {})).code, 0);
        drain();
        // Loaded after the message has been sent and drained, so that bob's chat is among the
        // conversations when listed() is checked.
        run(container_->read(contactsProvider)->loadContacts());
        run(container_->read(conversationProvider)->loadConversations());
        ASSERT_TRUE(listed());
        container_->read(currentChatConversationProvider)->setConversationId(kChat);
        host_ = std::make_unique<DialogHost>(container_.get());
    }
    void TearDown() override {
        // The host goes first: its destructor takes the container out of the window, so the
        // container must still exist at that point and must not be left as the window's child.
        host_.reset();
        ContactsFixture::TearDown();
    }

    // If bob is missing, the test is marked failed and the dialog opens for an empty contact,
    // which avoids reading an empty optional.
    DeleteFriendDialog* open() {
        std::optional<Contact> bob;
        for (const Contact& c : container_->read(contactsProvider)->state().contacts())
            if (c.userID == QStringLiteral("bob")) bob = c;
        EXPECT_TRUE(bob);
        // The task returned by show() is kept here so that a test can run it to its end after the
        // dialog has closed. Opening again replaces it.
        shown_.emplace(DeleteFriendDialog::show(&host_->window, bob.value_or(Contact{}),
                                                [this](bool withConversation) { deleted_.append(withConversation); }));
        return DeleteFriendDialog::openDialog(&host_->window);
    }
    bool closed() { return !DeleteFriendDialog::openDialog(&host_->window); }
    bool listed() { return container_->read(conversationProvider)->findById(kChat).has_value(); }
    // Asks the core's store, so a friend removed from the screen only would still count.
    bool stillFriends() { return devserver::FriendStore(*core_).lists(QStringLiteral("alice"), QStringLiteral("bob")); }
    QString toast() { return ToastUtils::currentText(&host_->window); }

    const QString kChat = QStringLiteral("c2c_bob");
    std::unique_ptr<DialogHost> host_;
    std::optional<QCoro::Task<>> shown_;
    // One entry for each reported deletion, true when the conversation went too. An empty list
    // means the callback never ran.
    QList<bool> deleted_;
};

TEST_F(DeleteFriendDialogTest, UntickedDeletesConversationAndClosesTheOpenChat) {
    DeleteFriendDialog* d = open();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->keepsHistory());
    d->deleteButton()->click();
    // From here on the dialog is looked up through the window; `d` may no longer point to a living
    // widget.
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_FALSE(stillFriends());
    EXPECT_FALSE(listed());
    EXPECT_EQ(container_->read(currentChatConversationProvider)->currentId(), QString());
    EXPECT_EQ(deleted_, QList<bool>{true});
    EXPECT_EQ(toast(), QStringLiteral("已删除好友"));
    for (const Contact& c : container_->read(contactsProvider)->state().contacts())
        EXPECT_NE(c.userID, QStringLiteral("bob"));
}

// The chat left for the contacts tab (which the conversations tab would bring
// back) goes with the deleted conversation.
TEST_F(DeleteFriendDialogTest, UntickedForgetsTheChatSetAsideForTheContacts) {
    CurrentChatConversation* current = container_->read(currentChatConversationProvider);
    current->setAside();
    // Confirms the starting point: without a chat to reopen, the empty id at the end would prove
    // nothing.
    ASSERT_EQ(current->reopenId(), kChat);
    DeleteFriendDialog* d = open();
    ASSERT_TRUE(d);
    d->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_FALSE(listed());
    EXPECT_EQ(current->reopenId(), QString());
}

// A chat set aside whose row the list dropped some other way (a group left
// with its conversation deleted) is not brought back either.
TEST_F(DeleteFriendDialogTest, AChatSetAsideIsNotBroughtBackOnceTheListDroppedIt) {
    CurrentChatConversation* current = container_->read(currentChatConversationProvider);
    current->setAside();
    ASSERT_EQ(current->reopenId(), kChat);
    // Removes the row without any dialog, so the chat to reopen must follow the conversation list
    // itself and not the deletion flow.
    container_->read(conversationProvider)->removeFromList(kChat);
    EXPECT_EQ(current->reopenId(), QString());
}

TEST_F(DeleteFriendDialogTest, TickedKeepsConversation) {
    DeleteFriendDialog* d = open();
    ASSERT_TRUE(d);
    d->keepHistoryRow()->click();
    EXPECT_TRUE(d->keepsHistory());
    d->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_FALSE(stillFriends());
    EXPECT_TRUE(listed());
    EXPECT_EQ(container_->read(currentChatConversationProvider)->currentId(), kChat);
    // The deletion is still reported, with false because the conversation was kept.
    EXPECT_EQ(deleted_, QList<bool>{false});
    EXPECT_EQ(toast(), QStringLiteral("已删除好友"));
}

TEST_F(DeleteFriendDialogTest, UnansweredDeletionFailsAfterEightSecondsAndNothingClosesItMeanwhile) {
    DeleteFriendDialog* d = open();
    ASSERT_TRUE(d);
    // Set after SetUp has finished its loads, so the deletion is what waits. The core answers it,
    // but the answer does not reach alice's SDK.
    aliceLink_->hold(QStringLiteral("friend.delete"));
    d->deleteButton()->click();
    drain();
    ASSERT_TRUE(d->isDeleting());
    EXPECT_FALSE(d->cancelButton()->isEnabled());
    EXPECT_FALSE(d->deleteButton()->isEnabled());
    EXPECT_FALSE(d->keepHistoryRow()->isEnabled());

    host_->clickOutside(d);
    QTest::keyClick(d, Qt::Key_Escape);
    // QWidget::close() returns false when the close event is refused, so the whole window stays
    // open while the deletion runs.
    EXPECT_FALSE(host_->window.close());
    EXPECT_TRUE(host_->window.isVisible());
    d->deleteButton()->click();  // disabled: no second run
    EXPECT_EQ(DeleteFriendDialog::openDialog(&host_->window), d);

    // Virtual time is moved to both sides of the limit: at 7999 ms the dialog still waits, and 1
    // ms later, at 8000, it gives up. The drain after each step lets the timeout's effects run.
    clock_->advance(7999ms);
    drain();
    EXPECT_TRUE(d->isDeleting());
    clock_->advance(1ms);
    drain();
    EXPECT_FALSE(d->isDeleting());
    EXPECT_EQ(toast(), QStringLiteral("删除失败"));
    EXPECT_TRUE(d->cancelButton()->isEnabled());
    EXPECT_TRUE(d->deleteButton()->isEnabled());
    EXPECT_EQ(d->deleteButton()->text(), QStringLiteral("删除"));
    EXPECT_TRUE(deleted_.isEmpty());
    // One held answer also shows that the second click above sent no further request.
    EXPECT_EQ(aliceLink_->heldCount(), 1);

    // A late answer changes nothing on screen; the dialog still works.
    aliceLink_->release();
    drain();
    EXPECT_EQ(DeleteFriendDialog::openDialog(&host_->window), d);
    // Cancelling after the failure closes the dialog and reports no deletion, even though the late
    // answer has come in by now.
    d->cancelButton()->click();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(deleted_.isEmpty());
}

TEST_F(DeleteFriendDialogTest, RefusedConversationDeletion) {
    // Only the second step is refused. The friend deletion before it stands, and the dialog closes
    // with a message that names both results.
    failOp(*core_, "conversation.delete", 30001, "refused");
    DeleteFriendDialog* d = open();
    ASSERT_TRUE(d);
    d->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_FALSE(stillFriends());
    EXPECT_TRUE(listed());
    // False although the box was not ticked: the flag tells what became of the conversation, not
    // what was chosen.
    EXPECT_EQ(deleted_, QList<bool>{false});
    EXPECT_EQ(toast(), QStringLiteral("已删除好友，会话删除失败"));
}

TEST_F(DeleteFriendDialogTest, ClickOutsideNeverClosesButEscapeAndCancelDo) {
    DeleteFriendDialog* d = open();
    ASSERT_TRUE(d);
    host_->clickOutside(d);
    EXPECT_EQ(DeleteFriendDialog::openDialog(&host_->window), d);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    // Runs the first dialog's task to its end before open() puts a new one in its place.
    run(std::move(*shown_));

    d = open();
    ASSERT_TRUE(d);
    d->cancelButton()->click();
    EXPECT_TRUE(closed());
    run(std::move(*shown_));
    EXPECT_TRUE(stillFriends());
    EXPECT_TRUE(deleted_.isEmpty());
}

}  // namespace
}  // namespace velora::test
