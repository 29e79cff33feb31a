// The group side panel end to end: the first demo account, friends with the
// second demo account and with a new account (both signed in on their own
// devices), creates a group of the three from the conversation list's "+"
// menu. In the chat's side panel it renames the group with keys and Enter,
// edits the notice, searches the members, appoints an administrator through
// the picker, hands the group over and quits keeping the history: the panel
// then offers "加入群组". The friends' devices receive the rename.
#include "e2e_fixture.h"

#include "answer_gate.h"

#include "core/storage/user_storage.h"
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"
#include "features/contacts/presentation/group_pages/group_detail_parts.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/pages/group_manage_page.h"
#include "features/contacts/presentation/widgets/group_notification_views.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group_tips.h"
#include "platform/chat_sdk/sdk_listeners.h"
#include "platform/router/router.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/controls.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace velora::test {
namespace {

// The group names a device hears of.
struct GroupNews : SdkGroupListener {
    QStringList names;
    void onGroupInfoChanged(const QString&, const QList<SdkGroupChangeInfo>& changes) override {
        for (const SdkGroupChangeInfo& c : changes)
            if (c.type == SDK_GROUP_INFO_CHANGE_TYPE_NAME) names.append(c.value);
    }
};

class GroupPanelE2E : public ClientE2ETest {
protected:
    void TearDown() override {
        for (auto& [device, news] : listening)
            if (device->sdk()) device->sdk()->base().removeGroupListener(news.get());
        listening.clear();
        second.reset();
        ClientE2ETest::TearDown();
    }

    // Signs in `device` as the account with `phone`, listening for group news.
    void signInDevice(OtherDevice& device, const QString& phone, const QString& password, const QString& userID,
                      GroupNews& news) {
        ASSERT_NO_FATAL_FAILURE(signInOnDevice(device, phone, password, userID));
        device.sdk()->base().addGroupListener(&news);
    }

    QWidget* window() const { return client->engine()->window(); }

    // The panel of the chat page, once it shows its content.
    DesktopGroupDetailPage* panel(DesktopChatPage* chat) const {
        auto* p = chat->findChild<DesktopGroupDetailPage*>();
        return p && p->isVisible() && p->body() == QStringLiteral("content") ? p : nullptr;
    }

    // The panel's button named `name` once the panel shows it.
    QAbstractButton* awaitPanelButton(DesktopChatPage* chat, const QString& name) {
        QAbstractButton* button = nullptr;
        const bool shown = waitUntil(
            [&] {
                DesktopGroupDetailPage* p = panel(chat);
                return p && (button = buttonNamed(p, name));
            },
            kStepMs);
        EXPECT_TRUE(shown) << "the panel shows no " << name.toStdString();
        return shown ? button : nullptr;
    }

    // Clicks the dialog's confirmation once it is open.
    void confirm() {
        ConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(window())); }, kStepMs));
        clickOn(dialog->confirmButton());
    }

    // A group of the friend's (on `other`) with `me` in it and a message from
    // him, so that it is in my list; its conversation id.
    QString friendsGroupWithMe(const QString& groupID, const QString& name, const QString& me) {
        SdkCreateGroupInfo info;
        info.groupID = groupID;
        info.groupName = name;
        EXPECT_EQ(run(other->sdk()->groups().createGroup(info, {{me, SDK_GROUP_MEMBER_ROLE_MEMBER}})).code, 0);
        const auto created = run(other->sdk()->messages().createTextMessage(QStringLiteral("hello ") + name));
        EXPECT_TRUE(created.hasData());
        if (created.hasData()) {
            EXPECT_EQ(run(other->sdk()->messages().sendMessage(*created.data, {}, groupID)).code, 0);
        }
        return QStringLiteral("group_") + groupID;
    }

    // Signed in as the first demo account, the second signed in on its own
    // device; my user id (empty when something failed).
    QString signInBesideTheFriend() {
        const QString me = imUserOf(QStringLiteral("13800000001"));
        const QString friendId = imUserOf(QStringLiteral("13800000002"));
        if (me.isEmpty() || friendId.isEmpty()) return {};
        UserStorage::instance().setHasPromptedNotificationPermission();
        signInAsFirstDemoAccount();
        if (!HasFatalFailure()) secondDemoAccountOnOtherDevice(friendId);
        return HasFatalFailure() ? QString() : me;
    }

    // The group's chat opened from the list, with its panel showing "退出群聊".
    DesktopChatPage* openWithPanel(const QString& conversationID) {
        DesktopChatPage* chat = openFromList(conversationID);
        EXPECT_TRUE(chat);
        if (!chat) return nullptr;
        clickOn(chat->moreButton());
        return awaitPanelButton(chat, QStringLiteral("groupQuit")) ? chat : nullptr;
    }

    // The chat still shown on its page, its panel in the non-member state.
    void expectLeftAsNonMember(DesktopChatPage* chat, const QString& conversationID) {
        EXPECT_TRUE(awaitPanelButton(chat, QStringLiteral("groupJoin")));
        EXPECT_FALSE(buttonNamed(panel(chat), QStringLiteral("groupQuit")));
        EXPECT_EQ(client->router()->currentPath(), QStringLiteral("/chat"));
        EXPECT_EQ(window()->findChild<DesktopChatPage*>(), chat);
        EXPECT_EQ(chat->conversationID(), conversationID);
        EXPECT_TRUE(chat->isVisible());
    }

    std::unique_ptr<OtherDevice> second;
    std::vector<std::pair<OtherDevice*, std::unique_ptr<GroupNews>>> listening;
};

// Removed from a group or the group dissolved while its chat is open: the
// chat stays, its panel as for someone outside the group. Quitting with the
// conversation deleted closes the chat.
TEST_F(GroupPanelE2E, e2eRemovedOrDissolvedTheChatStaysQuittingWithItDeletedClosesIt) {
    const QString me = signInBesideTheFriend();
    ASSERT_FALSE(me.isEmpty());
    const QString removed = friendsGroupWithMe(QStringLiteral("77000001"), QStringLiteral("Pier One"), me);
    const QString dissolved = friendsGroupWithMe(QStringLiteral("77000002"), QStringLiteral("Pier Two"), me);
    const QString quit = friendsGroupWithMe(QStringLiteral("77000003"), QStringLiteral("Pier Three"), me);

    DesktopChatPage* chat = openWithPanel(removed);
    ASSERT_TRUE(chat);
    ASSERT_EQ(run(other->sdk()->groups().kickGroupMember(removed.mid(6), {me})).code, 0);
    ASSERT_NO_FATAL_FAILURE(expectLeftAsNonMember(chat, removed));
    snapshot(QStringLiteral("group-panel-7-removed"));

    chat = openWithPanel(dissolved);
    ASSERT_TRUE(chat);
    ASSERT_EQ(run(other->sdk()->groups().dismissGroup(dissolved.mid(6))).code, 0);
    ASSERT_NO_FATAL_FAILURE(expectLeftAsNonMember(chat, dissolved));

    // "退出群聊", "保留聊天记录" left unticked: the conversation and its chat go.
    chat = openWithPanel(quit);
    ASSERT_TRUE(chat);
    clickOn(awaitPanelButton(chat, QStringLiteral("groupQuit")));
    GroupQuitDialog* quitDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (quitDialog = GroupQuitDialog::openDialog(window())); }, kStepMs));
    EXPECT_TRUE(quitDialog->deletesConversation());
    const int mark = toasts->shown().size();
    clickOn(quitDialog->quitButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("已退出群组并删除会话"), mark));
    ASSERT_TRUE(awaitPage(QStringLiteral("/conversation")));
    EXPECT_FALSE(client->container()->read(conversationProvider)->findById(quit));
    EXPECT_FALSE(window()->findChild<DesktopChatPage*>());
}

// Removed from a group while its chat is open, a text of the group asking
// for a receipt heard of only after the removal: the removal's tip asks for
// none and is reported none; the text's receipt, which the service refuses
// for good now, goes out once; and the row's badge goes without waiting
// out any retries.
TEST_F(GroupPanelE2E, e2eRemovedWhileTheChatIsOpenItsReceiptsAreNotRetriedAndItsBadgeGoes) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    const std::shared_ptr<AnswerGate> gate = gateAnswers({});  // keeps what the client asks
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));
    const QString removed = friendsGroupWithMe(QStringLiteral("77000005"), QStringLiteral("Pier Five"), me);
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());  // its link is the newest: the gate holds its frames
    ConversationNotifier* list = client->container()->read(conversationProvider);
    const auto rowUnread = [&] {
        const std::optional<Conversation> row = list->findById(removed);
        return row ? row->unreadCount : -1;
    };
    DesktopChatPage* chat = openFromList(removed);
    ASSERT_TRUE(chat);
    ChatNotifier* state = client->container()->read(chatProvider, removed);
    ASSERT_TRUE(waitUntil([&] { return state->state().hasLoaded && rowUnread() == 0; }, kStepMs));

    // ---- A text asking for a receipt, then the removal; the client hears of both after it.
    gate->heldOps = {AnswerGate::kEvents};
    gate->holding = true;
    const auto created = run(other->sdk()->messages().createTextMessage(QStringLiteral("one more thing")));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(other->sdk()->messages().sendMessage(*created.data, {}, removed.mid(6), SDK_PRIORITY_DEFAULT,
                                                               false, std::nullopt, true));
    ASSERT_TRUE(sent.hasData()) << sent.desc.toStdString();
    const QString text = sent.data->msgID;
    ASSERT_EQ(run(other->sdk()->groups().kickGroupMember(removed.mid(6), {me})).code, 0);
    const qsizetype from = gate->sent.size();
    gate->release();

    QString tip;
    bool textShown = false;
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage& m : state->state().messages) {
            if (m.groupTipsData()) tip = m.msgId();
            textShown = textShown || m.msgId() == text;
        }
        return !tip.isEmpty() && textShown;
    }, kStepMs)) << "the text and the removal's tip are not shown";
    EXPECT_TRUE(waitUntil([&] { return rowUnread() == 0; }, kStepMs)) << rowUnread();
    int receiptsOfText = 0;
    bool tipReported = false;
    for (qsizetype at = from; at < gate->sent.size(); ++at) {
        const AnswerGate::Request& r = gate->sent.at(at);
        if (r.op != QLatin1String("message.sendReadReceipts")) continue;
        const QJsonArray ids = r.args.value(QLatin1String("msgIDList")).toArray();
        receiptsOfText += ids.contains(text) ? 1 : 0;
        tipReported = tipReported || ids.contains(tip);
    }
    EXPECT_EQ(receiptsOfText, 1) << "a receipt refused for good was sent again";
    EXPECT_FALSE(tipReported) << "the tip asks for no receipt";
}

// Removed from a group while its chat is open, I still write in it: the
// message fails and stays on this device. Signed in again, the group's row
// shows it as its last message, and the chat shows it too, marked failed.
TEST_F(GroupPanelE2E, e2eAMessageThatFailedAfterIWasRemovedShowsInTheRowAndInTheChatAfterASignIn) {
    const QString me = signInBesideTheFriend();
    ASSERT_FALSE(me.isEmpty());
    const QString removed = friendsGroupWithMe(QStringLiteral("77000004"), QStringLiteral("Pier Four"), me);

    DesktopChatPage* chat = openWithPanel(removed);
    ASSERT_TRUE(chat);
    ASSERT_EQ(run(other->sdk()->groups().kickGroupMember(removed.mid(6), {me})).code, 0);
    ASSERT_NO_FATAL_FAILURE(expectLeftAsNonMember(chat, removed));
    clickThroughWindow(chat->inputBar()->editor());
    typeAndSend(chat, QStringLiteral("still here"));
    const auto failedMessage = [&]() -> QString {
        for (const ChatMessage& m : client->container()->read(chatProvider, removed)->state().messages)
            if (m.text() == QStringLiteral("still here") && m.status() == MessageStatus::failed) return m.msgId();
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !failedMessage().isEmpty(); }, kStepMs));

    ASSERT_NO_FATAL_FAILURE(restartClient());
    ConversationNotifier* conversations = client->container()->read(conversationProvider);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Conversation> row = conversations->findById(removed);
        return row && row->displayLastMessage() == QStringLiteral("我：still here");
    }, kStepMs));
    chat = openFromList(removed);
    ASSERT_TRUE(chat);
    QString shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = failedMessage()).isEmpty(); }, kStepMs))
        << "the chat lists " << client->container()->read(chatProvider, removed)->state().messages.size()
        << " messages";
    MessageBubble* bubble = bubbleOf(chat, shown);
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->bubbleContent()->isVisible());
    snapshot(QStringLiteral("group-panel-8-removed-unsent"));
}

TEST_F(GroupPanelE2E, e2eCreateRenameManageHandOverAndQuit) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString demoFriend = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(demoFriend.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- Two friends on their own devices: the second demo account and a new one.
    const QString phone = QStringLiteral("13900000071");
    const QString newFriend = seedAccount(phone);
    ASSERT_FALSE(newFriend.isEmpty());
    other = std::make_unique<OtherDevice>();
    second = std::make_unique<OtherDevice>();
    listening.emplace_back(other.get(), std::make_unique<GroupNews>());
    listening.emplace_back(second.get(), std::make_unique<GroupNews>());
    GroupNews& newFriendNews = *listening[0].second;
    GroupNews& demoFriendNews = *listening[1].second;
    ASSERT_NO_FATAL_FAILURE(signInDevice(*other, phone, QString::fromLatin1(kPassword), newFriend, newFriendNews));
    ASSERT_NO_FATAL_FAILURE(signInDevice(*second, QStringLiteral("13800000002"), QString::fromLatin1(kDemoPassword),
                                         demoFriend, demoFriendNews));
    SdkFriendAddApplication application;
    application.userID = me;
    application.addWording = QStringLiteral("hello");
    application.addSource = QStringLiteral("AddSource_Type_Search");
    ASSERT_EQ(run(other->sdk()->friendship().addFriend(application)).code, 0);

    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_EQ(run(ChatSdk::instance().friendship().acceptFriendApplication(newFriend, SDK_FRIEND_ACCEPT_AGREE_AND_ADD))
                  .code,
              0);

    // ---- 1. "+" → "发起群聊": both friends ticked, "添加": the group's chat opens.
    DesktopChatPage* chat = nullptr;
    ASSERT_NO_FATAL_FAILURE(createGroupFromList({demoFriend, newFriend}, QStringLiteral("group-panel-1-picked"), chat));
    const QString groupID = chat->conversationID().mid(6);

    // ---- 2. The header's more button opens the panel; the owner renames with keys and Enter.
    clickOn(chat->moreButton());
    QAbstractButton* nameRow = awaitPanelButton(chat, QStringLiteral("groupNameRow"));
    ASSERT_TRUE(nameRow);
    EXPECT_TRUE(panel(chat)->isManager());
    snapshot(QStringLiteral("group-panel-2-owner"));
    clickOn(nameRow);
    ASSERT_TRUE(waitUntil([&] { return panel(chat) && panel(chat)->nameEdit() &&
                                       window()->focusWidget() == panel(chat)->nameEdit(); }, kStepMs))
        << "the name field opened without the keys: " << focusHolder();
    pressKey(window(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(window(), QStringLiteral("Lantern Crew"));
    int mark = toasts->shown().size();
    pressKey(window(), Qt::Key_Return);
    ASSERT_TRUE(awaitToast(QStringLiteral("群名称修改成功"), mark));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* value = panel(chat) ? panel(chat)->findChild<QLabel*>(QStringLiteral("groupNameValue")) : nullptr;
            return value && value->text() == QStringLiteral("Lantern Crew");
        },
        kStepMs));

    // The notice: "群公告", "编辑", typed, "保存".
    clickOn(awaitPanelButton(chat, QStringLiteral("groupNoticeRow")));
    GroupNotificationDialog* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (notice = GroupNotificationDialog::openDialog(window())); }, kStepMs));
    clickOn(notice->editButton());
    ASSERT_TRUE(waitUntil([&] { return notice->isEditing() && notice->editor()->isVisible(); }, kStepMs));
    EXPECT_EQ(window()->focusWidget(), notice->editor()) << "the notice opened for editing without the keys: " << focusHolder();
    typeKeys(window(), QStringLiteral("Meet at eight"));
    mark = toasts->shown().size();
    clickOn(notice->saveButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("群公告更新成功"), mark));
    EXPECT_FALSE(notice->isEditing());
    EXPECT_EQ(notice->shownText(), QStringLiteral("Meet at eight"));
    clickOn(notice->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !GroupNotificationDialog::openDialog(window()); }, kStepMs));

    // "更多群成员": all three listed; a search keeps the second demo account.
    clickOn(awaitPanelButton(chat, QStringLiteral("groupMoreMembers")));
    DesktopGroupMembersPage* members = nullptr;
    const auto listedMembers = [&] {
        QStringList ids;
        for (int row = 0; row < members->model()->rowCount(); ++row)
            if (const auto m = members->model()->memberAt(row)) ids.append(m->userID);
        ids.sort();
        return ids;
    };
    QStringList everyone{me, demoFriend, newFriend};
    everyone.sort();
    ASSERT_TRUE(waitUntil(
        [&] {
            members = DesktopGroupMembersPage::openDialog(window());
            return members && members->body() == QStringLiteral("content") && listedMembers() == everyone;
        },
        kStepMs));
    typeInto(members->searchEdit(), QStringLiteral("B"));  // of "演示用户B" only
    ASSERT_TRUE(waitUntil([&] { return listedMembers() == QStringList{demoFriend}; }, kStepMs))
        << listedMembers().join(',').toStdString();
    snapshot(QStringLiteral("group-panel-3-member-search"));
    clickOn(buttonNamed(members, QStringLiteral("dialogClose")));
    ASSERT_TRUE(waitUntil([&] { return !DesktopGroupMembersPage::openDialog(window()); }, kStepMs));

    // "群管理": "添加管理员" through the picker.
    clickOn(awaitPanelButton(chat, QStringLiteral("groupManageRow")));
    DesktopGroupManagePage* manage = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            manage = DesktopGroupManagePage::openDialog(window());
            return manage && manage->body()->page() == QStringLiteral("sections") &&
                   manage->body()->addAdminButton()->isVisible();
        },
        kStepMs));
    clickOn(manage->body()->addAdminButton());
    GroupMemberPickerSheet* sheet = nullptr;
    QPushButton* candidate = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            sheet = GroupMemberPickerSheet::openSheet(window());
            if (!sheet || sheet->page() != QStringLiteral("list")) return false;
            for (QPushButton* row : sheet->rows())
                if (row->property("userID").toString() == demoFriend && row->isVisible()) candidate = row;
            return candidate != nullptr;
        },
        kStepMs));
    mark = toasts->shown().size();
    clickOn(candidate);
    ASSERT_TRUE(awaitToast(QStringLiteral("添加成功"), mark));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QPushButton* row : manage->body()->adminRows())
                if (row->property("userID").toString() == demoFriend) return true;
            return false;
        },
        kStepMs));
    snapshot(QStringLiteral("group-panel-4-admin"));
    clickOn(buttonNamed(manage, QStringLiteral("dialogClose")));
    ASSERT_TRUE(waitUntil([&] { return !DesktopGroupManagePage::openDialog(window()); }, kStepMs));

    // ---- 3. "转让群聊" to the new administrator, confirmed.
    clickOn(awaitPanelButton(chat, QStringLiteral("groupTransfer")));
    GroupTransferDialog* transfer = nullptr;
    QPushButton* heir = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!(transfer = GroupTransferDialog::openDialog(window()))) return false;
            for (QPushButton* row : transfer->rows())
                if (auto* name = row->findChild<QLabel*>(QStringLiteral("transferName"));
                    name && name->text() == QStringLiteral("演示用户B"))
                    heir = row;
            return heir != nullptr;
        },
        kStepMs));
    EXPECT_EQ(heir->findChild<QLabel*>(QStringLiteral("transferRole"))->text(), QStringLiteral("管理员"));
    clickOn(heir);
    mark = toasts->shown().size();
    ASSERT_NO_FATAL_FAILURE(confirm());
    ASSERT_TRUE(awaitToast(QStringLiteral("转让成功"), mark));

    // Now a plain member: "退出群聊" with "保留聊天记录" ticked.
    QAbstractButton* quit = awaitPanelButton(chat, QStringLiteral("groupQuit"));
    ASSERT_TRUE(quit);
    EXPECT_FALSE(panel(chat)->isManager());
    clickOn(quit);
    GroupQuitDialog* quitDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (quitDialog = GroupQuitDialog::openDialog(window())); }, kStepMs));
    clickOn(quitDialog->keepBox());
    EXPECT_FALSE(quitDialog->deletesConversation());
    snapshot(QStringLiteral("group-panel-5-quit"));
    mark = toasts->shown().size();
    clickOn(quitDialog->quitButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("已退出群组"), mark));
    ASSERT_TRUE(awaitPanelButton(chat, QStringLiteral("groupJoin")));
    EXPECT_FALSE(buttonNamed(panel(chat), QStringLiteral("groupQuit")));
    snapshot(QStringLiteral("group-panel-6-left"));

    // The friends' devices heard of the rename.
    EXPECT_TRUE(waitUntil(
        [&] {
            return demoFriendNews.names.contains(QStringLiteral("Lantern Crew")) &&
                   newFriendNews.names.contains(QStringLiteral("Lantern Crew"));
        },
        kStepMs))
        << demoFriendNews.names.join(',').toStdString() << " / " << newFriendNews.names.join(',').toStdString();
    // The history was kept: the conversation stays in the list.
    EXPECT_TRUE(client->container()->read(conversationProvider)->findById(QStringLiteral("group_") + groupID));
}

}  // namespace
}  // namespace velora::test
