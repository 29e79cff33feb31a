// The group members dialog and the member picker end to end: the first demo
// account opens the seeded group's panel, its members, the second demo
// account's card, and "发消息" there opens their one-to-one chat in the chat
// area. A new account without friends opens "发起群聊" and is told "暂无好友".
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/router/router.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

class MemberCardE2E : public ClientE2ETest {
protected:
    QWidget* window() const { return client->engine()->window(); }

    // The button `name` of the chat's group panel once the panel shows it.
    QAbstractButton* panelButton(DesktopChatPage* chat, const QString& name) {
        QAbstractButton* button = nullptr;
        const bool shown = waitUntil(
            [&] {
                auto* panel = chat->findChild<DesktopGroupDetailPage*>();
                return panel && panel->isVisible() && panel->body() == QStringLiteral("content") &&
                       (button = buttonNamed(panel, name));
            },
            kStepMs);
        EXPECT_TRUE(shown) << "the panel shows no " << name.toStdString();
        return shown ? button : nullptr;
    }

    // Signs in from the welcome page with `account` and `password`, then waits for the shell.
    void signIn(const QString& account, const QString& password) {
        QWidget* page = awaitPage(QStringLiteral("/welcome"));
        ASSERT_TRUE(page);
        clickOn(buttonWithText(page, QStringLiteral("手机号/账号登录")));
        page = awaitPage(QStringLiteral("/login"));
        ASSERT_TRUE(page);
        typeInto(fieldWithHint(page, QStringLiteral("Velora号 / 手机号")), account);
        typeInto(fieldWithHint(page, QStringLiteral("请输入密码")), password);
        clickOn(buttonNamed(page, QStringLiteral("agreementTickBox")));
        const int mark = toasts->shown().size();
        clickOn(buttonWithText(page, QStringLiteral("登  录")));
        ASSERT_TRUE(awaitToast(QStringLiteral("登录成功"), mark));
        ASSERT_NO_FATAL_FAILURE(expectShell());
    }
};

TEST_F(MemberCardE2E, e2eSendMessageOnAMembersCardOpensTheChat) {
    const QString secondDemo = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(secondDemo.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // The seeded group's chat, from its row in the list.
    QString groupConversation;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Conversation& c : client->container()->read(conversationProvider)->state().conversations)
                if (c.type == QStringLiteral("group")) groupConversation = c.conversationID;
            return !groupConversation.isEmpty();
        },
        kStepMs));
    DesktopChatPage* chat = openFromList(groupConversation);
    ASSERT_TRUE(chat);

    // The panel's "更多群成员", then the second demo account's row.
    clickOn(chat->moreButton());
    clickOn(panelButton(chat, QStringLiteral("groupMoreMembers")));
    DesktopGroupMembersPage* members = nullptr;
    int row = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            members = DesktopGroupMembersPage::openDialog(window());
            if (!members || members->body() != QStringLiteral("content")) return false;
            for (int r = 0; r < members->model()->rowCount(); ++r)
                if (const auto m = members->model()->memberAt(r); m && m->userID == secondDemo) row = r;
            return row >= 0;
        },
        kStepMs));
    QListView* list = members->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(members->model()->index(row)).center());

    // The card's "发消息".
    QPointer<WindowCard> card;
    QAbstractButton* message = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            card = window()->findChild<WindowCard*>(QStringLiteral("memberDetailDialog"));
            return card && (message = buttonNamed(card, QStringLiteral("userDetailMessage")));
        },
        kStepMs));
    snapshot(QStringLiteral("member-card-1-card"));
    clickOn(message);

    // The chat area shows the one-to-one chat, ready for typing; no card over it.
    const QString direct = QStringLiteral("c2c_") + secondDemo;
    DesktopChatPage* opened = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            opened = nullptr;
            for (DesktopChatPage* page : window()->findChildren<DesktopChatPage*>())
                if (page->isVisible() && page->conversationID() == direct) opened = page;
            return opened && opened->inputBar() && opened->inputBar()->isVisible();
        },
        kStepMs))
        << "at " << client->location().toStdString();
    EXPECT_EQ(client->router()->currentQuery().value(QStringLiteral("conversationID")), direct);
    ASSERT_TRUE(waitUntil([&] { return !card && !DesktopGroupMembersPage::openDialog(window()); }, kStepMs));
    // The chat's earlier messages show in it.
    ASSERT_TRUE(waitUntil(
        [&] { return !client->container()->read(chatProvider, direct)->state().messages.isEmpty(); }, kStepMs));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    snapshot(QStringLiteral("member-card-2-chat-opened"));
}

TEST_F(MemberCardE2E, e2eTheMemberPickerOfAnAccountWithoutFriends) {
    const QString phone = QStringLiteral("13900000093");
    ASSERT_FALSE(seedAccount(phone).isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signIn(phone, QString::fromLatin1(kPassword)));

    DesktopConversationPage* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = listPage()) && list->isVisible(); }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(chooseFromAddMenu(list, QStringLiteral("发起群聊")));

    SelectMembersPage* picker = nullptr;
    QLabel* empty = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            picker = window()->findChild<SelectMembersPage*>();
            empty = picker ? qobject_cast<QLabel*>(picker->shownBody()) : nullptr;
            return empty && empty->isVisible();
        },
        kStepMs));
    EXPECT_EQ(empty->text(), QStringLiteral("暂无好友"));
    EXPECT_FALSE(picker->addButton()->isEnabled());
    snapshot(QStringLiteral("member-picker-no-friends"));
}

}  // namespace
}  // namespace velora::test
