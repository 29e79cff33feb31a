/*
 * Drives a desktop group chat page through its banners: the notice card, the pinned card, and the
 * dialogs and toasts that pinned messages lead to. A test opens a group with a chosen role through
 * openGroup, then changes the group with setNotice or pin and reads the page's widgets. Those
 * helpers work on the group opened last, so openGroup has to come first. They drain events after a
 * change because the page redraws at a later turn of the event loop.
 */
#include "chat_page_fixture.h"

#include "features/chat/presentation/pages/desktop/chat_banners.h"
#include "features/chat/presentation/pages/desktop/chat_message_menu.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "op_faults.h"
#include "platform/clock/clock.h"
#include "shared/utils/toast_utils.h"

#include <QLabel>
#include <QToolButton>

namespace velora::test {
namespace {

class ChatBannersTest : public ChatPageTest {
protected:
    // Uses EXPECT because a gtest ASSERT cannot return from a function that returns a value;
    // callers therefore check the returned page themselves.
    DesktopChatPage* openGroup(const QString& groupID, int role) {
        groupID_ = groupID;
        DesktopChatPage* chat = open(addGroup(groupID, role));
        EXPECT_TRUE(chat && settled(chat));
        // Both providers must be filled before a test goes on: setNotice dereferences the group.
        EXPECT_TRUE(waitUntil([&]() {
            return container_->read(groupMembersProvider, groupID)->state().myMemberInfo.has_value() &&
                   container_->read(groupDetailProvider, groupID)->state().group.has_value();
        }));
        return chat;
    }
    GroupDetailNotifier* detail() { return container_->read(groupDetailProvider, groupID_); }
    // Changes only the page's group state; the service's record keeps its old notice.
    void setNotice(const QString& text) {
        detail()->updateGroup(detail()->state().group->copyWith({.notification = text}));
        drainEvents();  // the page draws the group's changes at its next turn
    }
    // Pinned on the service and in the page's group state.
    void pin(const QList<PinnedMessage>& pinned) {
        // The service record and the page state get the same JSON, so a read from either side
        // gives the same pinned list.
        devserver::GroupStore store(*core_);
        devserver::GroupRecord group = *store.find(groupID_);
        group.customInfo.insert("pinned_message", PinnedMessage::listToJsonString(pinned));
        ASSERT_TRUE(store.saveGroup(group));
        storePinnedJson(*container_, groupID_, PinnedMessage::listToJsonString(pinned));
        drainEvents();
    }
    // Set by openGroup before the page opens; detail() and pin() look up their group by it.
    QString groupID_;
};

TEST_F(ChatBannersTest, CardsFollowTheNoticeItsDismissalAndThePinnedList) {
    DesktopChatPage* chat = openGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    ASSERT_TRUE(chat);
    ChatBannersRow* row = chat->bannersRow();
    setNotice(QStringLiteral("周五开会"));
    EXPECT_TRUE(row->noticeCard()->isVisibleTo(chat));
    EXPECT_FALSE(row->pinnedCard()->isVisibleTo(chat));
    EXPECT_EQ(row->noticeText()->fullText(), QStringLiteral("周五开会"));

    row->noticeClose()->click();
    drainEvents();
    // The dismissal is remembered as the text of the notice, so a notice with another text shows
    // again below.
    EXPECT_EQ(detail()->state().dismissedNotification, QStringLiteral("周五开会"));
    // With the notice dismissed and nothing pinned, no card is left and the whole row hides.
    EXPECT_TRUE(row->isEmpty());
    EXPECT_FALSE(row->isVisibleTo(chat));

    setNotice(QStringLiteral("周六开会"));
    EXPECT_TRUE(row->noticeCard()->isVisibleTo(chat));

    // The second text looks like markup on purpose: the card joins the texts with a full-width
    // semicolon and must show the tags as plain characters.
    pin({{"a", "first"}, {"b", "<b>second</b>"}});
    EXPECT_TRUE(row->pinnedCard()->isVisibleTo(chat));
    EXPECT_EQ(row->pinnedText()->fullText(), QStringLiteral("first；<b>second</b>"));
    EXPECT_EQ(row->pinnedText()->textFormat(), Qt::PlainText);
}

TEST_F(ChatBannersTest, PinnedTapsWithinASecondJumpOnce) {
    DesktopChatPage* chat = openGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    ASSERT_TRUE(chat);
    ChatNotifier* state = this->chat(QStringLiteral("group_g1"));
    ASSERT_FALSE(state->state().messages.isEmpty());
    const QString id = state->state().messages.last().msgId();
    VirtualClock* clock = &clock_.get();
    // Reads the jump target and clears it, so that each tap is judged without the mark left by the
    // one before.
    const auto jumped = [&]() {
        const bool yes = state->state().targetMessageId == id;
        state->clearHighlight();
        return yes;
    };
    // Taps fall at 0, 900 and 2000 ms. The second is within a second of the jump and is ignored;
    // the third is more than a second after both earlier taps, so it jumps.
    chat->handlePinnedMessageTap(id);
    EXPECT_TRUE(jumped());
    clock->advance(std::chrono::milliseconds(900));
    chat->handlePinnedMessageTap(id);
    EXPECT_FALSE(jumped());
    clock->advance(std::chrono::milliseconds(1100));
    chat->handlePinnedMessageTap(id);
    EXPECT_TRUE(jumped());

    // While a jump loads, taps are ignored.
    clock->advance(std::chrono::milliseconds(1100));
    // The clock is already past the second, so only the loading flag can stop this tap.
    state->setState(state->state().copyWith({.isLoadingTargetMessage = true}));
    chat->handlePinnedMessageTap(id);
    EXPECT_FALSE(jumped());
}

TEST_F(ChatBannersTest, OnlyManagersGetCloseIconsInThePinnedDialog) {
    struct Case {
        int role;
        int closeIcons;
    };
    // Gives each role a group of its own (g1, g2, g3), so no role or pinned list carries over
    // between rounds.
    int n = 0;
    for (const Case& c : {Case{SDK_GROUP_MEMBER_ROLE_MEMBER, 0}, Case{SDK_GROUP_MEMBER_ROLE_ADMIN, 2},
                          Case{SDK_GROUP_MEMBER_ROLE_SUPER, 2}}) {
        SCOPED_TRACE(c.role);
        DesktopChatPage* chat = openGroup(QStringLiteral("g%1").arg(++n), c.role);
        ASSERT_TRUE(chat);
        pin({{"a", "first"}, {"b", "second"}});
        chat->bannersRow()->pinnedTapped();
        auto* dialog = WindowCard::openIn<PinnedMessagesDialog>(chat);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->entries().size(), 2);
        // One icon for each of the two pinned messages for an admin or owner, none for a plain
        // member.
        EXPECT_EQ(dialog->unpinButtons().size(), c.closeIcons);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("chatPinnedDialogTitle"))->text(),
                  QStringLiteral("置顶消息 (2)"));
        dialog->finish(false);
    }
}

TEST_F(ChatBannersTest, UnpinRewritesTheListEvenForAMissingId) {
    DesktopChatPage* chat = openGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_ADMIN);
    ASSERT_TRUE(chat);
    auto writes = std::make_shared<QStringList>();
    // Records the service calls that set group info. pin() saves through the store and adds
    // nothing to the count, so the single write expected below comes from the unpin.
    recordOp(*core_, "group.setInfo", writes);
    pin({{"a", "first"}, {"b", "second"}});

    run(chat->handleUnpinMessage(QStringLiteral("gone")));
    EXPECT_EQ(writes->size(), 1);
    EXPECT_EQ(ToastUtils::currentText(chat), QStringLiteral("取消置顶成功"));

    run(chat->handleUnpinMessage(QStringLiteral("a")));
    const QList<PinnedMessage> left{{"b", "second"}};
    // The group state is already rewritten when the unpin task ends; the card follows only after
    // the events are drained.
    EXPECT_EQ(PinnedMessage::listFromJsonString(
                  detail()->state().group->customInfo.value(QStringLiteral("pinned_message"))),
              left);
    drainEvents();
    EXPECT_EQ(chat->bannersRow()->pinnedText()->fullText(), QStringLiteral("second"));

    // From here the service refuses the write, so the toast reports a failure and the card must
    // still be there.
    failOp(*core_, "group.setInfo", SDK_ERR_FAILED, "no right");
    run(chat->handleUnpinMessage(QStringLiteral("b")));
    EXPECT_TRUE(ToastUtils::currentText(chat).startsWith(QStringLiteral("取消置顶失败：")));
    drainEvents();
    EXPECT_TRUE(chat->bannersRow()->pinnedCard()->isVisibleTo(chat));
}

TEST_F(ChatBannersTest, AMissingPinnedMessageShowsItsTextElseTheToast) {
    DesktopChatPage* chat = openGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    ASSERT_TRUE(chat);
    pin({{"old", "long gone text"}});
    ChatNotifier* state = this->chat(QStringLiteral("group_g1"));
    state->setState(state->state().copyWith({.pinnedMessageNotFound = QStringLiteral("old")}));
    auto* dialog = WindowCard::openIn<MessageDetailDialog>(chat);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("chatMessageDetailText"))->text(),
              QStringLiteral("long gone text"));
    // The page resets the field once it has handled it.
    EXPECT_EQ(state->state().pinnedMessageNotFound, std::nullopt);
    // Closed here so that the next check cannot find this dialog again.
    dialog->finish(false);

    // This id is not in the pinned list, so there is no text to show and the toast takes the
    // dialog's place.
    state->setState(state->state().copyWith({.pinnedMessageNotFound = QStringLiteral("never")}));
    EXPECT_FALSE(WindowCard::openIn<MessageDetailDialog>(chat));
    EXPECT_EQ(ToastUtils::currentText(chat), QStringLiteral("该消息不存在或已被删除"));

    // A search hit that cannot be located but was pinned: its text, no toast.
    ToastUtils::showCenterToast(chat, QStringLiteral("x"));
    run(chat->messageList()->handleLocateMessage(QStringLiteral("old"), std::nullopt));
    EXPECT_TRUE(WindowCard::openIn<MessageDetailDialog>(chat));
    // The marker toast set beforehand is still current, which shows that locating the message
    // raised no toast of its own.
    EXPECT_EQ(ToastUtils::currentText(chat), QStringLiteral("x"));
}

}  // namespace
}  // namespace velora::test
