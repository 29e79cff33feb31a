// The narrow group page end to end: the first demo account finds the seeded
// group with the global search and opens it, renames it, visits its
// management page, hands it to the second demo account and then leaves it.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/contacts/presentation/group_pages/group_detail_parts.h"
#include "features/contacts/presentation/group_pages/mobile_group_detail_page.h"
#include "shared/services/page_locations.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "platform/router/router.h"
#include "shared/utils/dialog_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

class GroupDetailE2E : public ClientE2ETest {
protected:
    // A redraw replaces the page's body and the old one lingers hidden until
    // deleted: only the widgets on screen count.
    template <typename T>
    static T* shown(QWidget* page, const QString& name) {
        for (T* w : page->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The page's label `name` as it reads now ("" while it is absent).
    static QString labelText(QWidget* page, const QString& name) {
        auto* label = shown<QLabel>(page, name);
        return label ? label->text() : QString();
    }
    // `text` typed on the keyboard once the client has given `edit` the keys.
    void typeText(QLineEdit* edit, const QString& text) {
        ASSERT_TRUE(edit);
        ASSERT_TRUE(waitUntil([&] { return edit->window()->focusWidget() == edit; }, kStepMs))
            << "the field did not take the keys: " << focusHolder();
        typeKeys(edit, text);
    }
    static QPushButton* shownButton(QWidget* page, const QString& name) { return shown<QPushButton>(page, name); }

    // A click into the search field, the demo group's name typed, a click on the group's hit: its
    // narrow page once the router shows it.
    void openDemoGroupFromSearch(MobileGroupDetailPage*& page, QString& groupID) {
        ASSERT_NO_FATAL_FAILURE(typeInSearchField(QStringLiteral("演示群")));
        int groupRow = -1;
        DesktopSearchResultsOverlay* overlay =
            awaitSearchRow(QStringLiteral("演示群"), SearchResultsModel::Kind::group, groupRow);
        ASSERT_TRUE(overlay);
        const GroupSearchResult hit = overlay->model()->searchState().matchedGroups.first();
        EXPECT_EQ(hit.group.groupName, QStringLiteral("Velora 演示群"));
        groupID = hit.group.groupID;
        clickSearchRow(overlay, groupRow);
        page = qobject_cast<MobileGroupDetailPage*>(awaitPage(ContactsRoutes::routeGroupDetail(groupID)));
        ASSERT_TRUE(page);
    }
};

TEST_F(GroupDetailE2E, e2eRenameManageTransferAndQuitTheDemoGroup) {
    const QString secondDemo = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(secondDemo.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The global search: the group's hit opens its page.
    MobileGroupDetailPage* page = nullptr;
    QString groupID;
    ASSERT_NO_FATAL_FAILURE(openDemoGroupFromSearch(page, groupID));
    const QString location = ContactsRoutes::routeGroupDetail(groupID);
    ASSERT_TRUE(waitUntil([&] { return page->isManager() && shownButton(page, QStringLiteral("groupTransfer")); },
                          kStepMs));
    ASSERT_TRUE(waitUntil([&] { return page->title() == QStringLiteral("群聊详情（2）"); }, kStepMs))
        << page->title().toStdString();
    snapshot(QStringLiteral("group-detail-1-manager"));

    // ---- Rename with Enter.
    int mark = toasts->shown().size();
    clickOn(shownButton(page, QStringLiteral("groupNameRow")));
    ASSERT_TRUE(waitUntil([&] { return page->isEditingName() && page->nameEdit(); }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return page->window()->focusWidget() == page->nameEdit(); }, kStepMs))
        << "the name field opened without the keys: " << focusHolder();
    pressKey(page, Qt::Key_A, Qt::ControlModifier);
    typeText(page->nameEdit(), QStringLiteral("演示新名"));
    pressKey(page, Qt::Key_Return);
    ASSERT_TRUE(awaitToast(QStringLiteral("群名称修改成功"), mark));
    ASSERT_TRUE(waitUntil(
        [&] { return !page->isEditingName() && labelText(page, QStringLiteral("groupNameValue")) == QStringLiteral("演示新名"); },
        kStepMs))
        << labelText(page, QStringLiteral("groupNameValue")).toStdString();

    // ---- "群管理" pushes the management page; its back arrow returns.
    clickOn(shownButton(page, QStringLiteral("groupManageRow")));
    QWidget* manage = awaitPage(ContactsRoutes::routeGroupManage(groupID));
    ASSERT_TRUE(manage);
    clickOn(buttonNamed(manage, QStringLiteral("groupManageBack")));
    page = qobject_cast<MobileGroupDetailPage*>(awaitPage(location));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return shownButton(page, QStringLiteral("groupTransfer")); }, kStepMs));

    // ---- "转让群聊" to the second demo account, confirmed.
    mark = toasts->shown().size();
    clickOn(shownButton(page, QStringLiteral("groupTransfer")));
    GroupTransferDialog* transfer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (transfer = GroupTransferDialog::openDialog(page)) != nullptr; }, kStepMs));
    ASSERT_EQ(transfer->rows().size(), 1);
    clickOn(transfer->rows().first());
    ConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
    clickOn(confirm->confirmButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("转让成功"), mark));
    // Now a plain member: nothing to edit, no "群管理", "退出群聊" in place of the transfer.
    ASSERT_TRUE(waitUntil([&] { return shownButton(page, QStringLiteral("groupQuit")) != nullptr; }, kStepMs));
    EXPECT_FALSE(page->isManager());
    EXPECT_FALSE(shownButton(page, QStringLiteral("groupManageRow")));
    EXPECT_FALSE(shownButton(page, QStringLiteral("groupTransfer")));
    snapshot(QStringLiteral("group-detail-2-member"));

    // ---- "退出群聊", "确认退出", the final confirmation: the conversation list.
    ConversationNotifier* conversations = client->container()->read(conversationProvider);
    clickOn(shownButton(page, QStringLiteral("groupQuit")));
    GroupQuitSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = GroupQuitSheet::openSheet(page)) != nullptr; }, kStepMs));
    EXPECT_TRUE(sheet->deletesConversation());
    snapshot(QStringLiteral("group-detail-3-quit-sheet"));
    clickOn(sheet->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return (confirm = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
    mark = toasts->shown().size();
    clickOn(confirm->confirmButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("已退出群组并删除会话"), mark));
    ASSERT_TRUE(awaitPage(QStringLiteral("/conversation")));
    EXPECT_TRUE(waitUntil([&] { return !conversations->findById(QStringLiteral("group_") + groupID); }, kStepMs));

    // ---- The group, asked for again, says its user is no longer in it.
    client->router()->push(location);
    page = qobject_cast<MobileGroupDetailPage*>(awaitPage(location));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return shown<QLabel>(page, QStringLiteral("groupNotMember")) != nullptr; }, kStepMs))
        << page->body().toStdString();
    snapshot(QStringLiteral("group-detail-4-not-member"));
}

// The group's chat is open when its search hit brings up the narrow page:
// "进入群聊" goes back to that chat page instead of stacking a second one.
TEST_F(GroupDetailE2E, e2eEnterGroupChatReachesTheChatAlreadyOpen) {
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    DesktopChatPage* chat = openFromList(group);
    ASSERT_TRUE(chat);

    MobileGroupDetailPage* page = nullptr;
    QString groupID;
    ASSERT_NO_FATAL_FAILURE(openDemoGroupFromSearch(page, groupID));
    ASSERT_EQ(QStringLiteral("group_") + groupID, group);
    const auto chatsOnStack = [&] {
        int n = 0;
        for (const QString& at : client->router()->stackLocations())
            if (at.startsWith(QStringLiteral("/chat?")) && at.contains(QStringLiteral("conversationID=") + group)) ++n;
        return n;
    };
    ASSERT_EQ(chatsOnStack(), 1) << client->router()->stackLocations().join(u' ').toStdString();

    QPushButton* enter = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (enter = shownButton(page, QStringLiteral("groupEnterChat"))); }, kStepMs));
    clickOn(enter);
    ASSERT_TRUE(waitUntil([&] { return client->router()->currentPath() == QStringLiteral("/chat"); }, kStepMs))
        << client->location().toStdString();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(chatsOnStack(), 1) << client->router()->stackLocations().join(u' ').toStdString();
    int pages = 0;
    for (DesktopChatPage* p : client->engine()->window()->findChildren<DesktopChatPage*>())
        if (p->conversationID() == group) ++pages;
    EXPECT_EQ(pages, 1);
    auto* shownChat = qobject_cast<DesktopChatPage*>(client->page());
    ASSERT_TRUE(shownChat);
    EXPECT_EQ(shownChat->conversationID(), group);
}

}  // namespace
}  // namespace velora::test
