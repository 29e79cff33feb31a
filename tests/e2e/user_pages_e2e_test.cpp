// The user pages end to end: the first demo account (owner of its enterprise
// code) finds a new account on the add-friend page and sends it an
// application, which the new account's own device receives; then it renames a
// friend from the friend's detail page and opens the chat from there.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "platform/router/router.h"
#include "shared/widgets/controls.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace velora::test {
namespace {

class UserPagesE2E : public ClientE2ETest {};

TEST_F(UserPagesE2E, e2eFindAndAddAUserThenRenameAFriendAndOpenTheChat) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- A new account, signed in on its own device.
    const QString phone = QStringLiteral("13900000077");
    QString newcomer;
    ASSERT_NO_FATAL_FAILURE(newAccountOnOtherDevice(phone, newcomer));

    // ---- Sign-in as the first demo account.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- The add-friend page: the phone number, Enter, "添加", send.
    client->router()->push(QStringLiteral("/add_friend"));
    auto* addPage = qobject_cast<DesktopAddFriendPage*>(awaitPage(QStringLiteral("/add_friend")));
    ASSERT_TRUE(addPage);
    AddFriendDialog* form = addFriendFormFor(addPage, phone, newcomer);
    ASSERT_TRUE(form);
    snapshot(QStringLiteral("user-pages-1-found"));
    int mark = toasts->shown().size();
    clickOn(form->addButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("好友申请已发送"), mark));
    EXPECT_TRUE(addPage->searchEdit()->text().isEmpty());
    // The new account's device sees the application.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto list = run(other->sdk()->friendship().getFriendApplicationList());
            if (!list.data) return false;
            for (const SdkFriendApplication& a : list.data->applicationList)
                if (a.userID == me) return true;
            return false;
        },
        kStepMs));

    // ---- A friend's detail page: the remark row, type, Enter.
    client->router()->push(QStringLiteral("/user_detail/") + friendId);
    auto* detail = qobject_cast<DesktopUserDetailPage*>(awaitPage(QStringLiteral("/user_detail/") + friendId));
    ASSERT_TRUE(detail);
    QPushButton* remarkRow = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (remarkRow = detail->findChild<QPushButton*>(QStringLiteral("userDetailRemarkRow"))); }, kStepMs))
        << detail->rows().report << detail->rows().friendRows << detail->rows().addButton;
    snapshot(QStringLiteral("user-pages-2-friend"));
    clickOn(remarkRow);
    ASSERT_TRUE(waitUntil([&] { return detail->remarkEdit() != nullptr; }, kStepMs));
    clickThroughWindow(detail->remarkEdit());
    pressKey(detail, Qt::Key_A, Qt::ControlModifier);
    typeKeys(detail, QStringLiteral("Classmate"));
    mark = toasts->shown().size();
    pressKey(detail, Qt::Key_Return);
    ASSERT_TRUE(awaitToast(QStringLiteral("备注修改成功"), mark));

    // ---- "发消息": the chat page of the one-to-one conversation.
    QPushButton* message = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (message = detail->findChild<QPushButton*>(QStringLiteral("userDetailMessage"))); }, kStepMs));
    clickOn(message);
    ASSERT_TRUE(waitUntil(
        [&] {
            return client->router()->currentLocation() == QStringLiteral("/chat?conversationID=c2c_") + friendId;
        },
        kStepMs))
        << client->router()->currentLocation().toStdString();
}

// The friend's detail page, reached from his avatar in the chat, holds still
// while messages come in: scrolled down, it stays where it is when the
// friend writes; pinned from the conversation list's row menu, its "置顶聊天"
// switch follows, and unpinned there, it follows back.
TEST_F(UserPagesE2E, e2eTheDetailPageHoldsItsScrollAndFollowsThePinOfTheList) {
    const auto [me, friendId, chat] = demoChat();
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const auto friendWrites = [&](const QString& text) {
        ASSERT_NO_FATAL_FAILURE(sendTextThroughControl(friendId, me, text));
        ConversationNotifier* conversations = client->container()->read(conversationProvider);
        ASSERT_TRUE(waitUntil([&] {
            const auto c = conversations->findById(chat);
            return c && c->lastMessage && c->lastMessage->title.contains(text);
        }, kStepMs)) << "the list never showed \"" << text.toStdString() << "\"";
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    ASSERT_NO_FATAL_FAILURE(friendWrites(QStringLiteral("hello there")));

    // ---- The chat from the list, the friend's avatar: his detail page.
    DesktopChatPage* chatPage = openFromList(chat);
    ASSERT_TRUE(chatPage);
    const QString hello = sentMessageWithText(chat, QStringLiteral("hello there"));
    ASSERT_FALSE(hello.isEmpty());
    DesktopUserDetailPage* detail = openProfileFromAvatar(chatPage, hello, friendId);
    ASSERT_TRUE(detail);
    // A body built again leaves the old one hidden until it is deleted: only
    // the switch on screen counts.
    const auto pinShown = [&]() -> ToggleSwitch* {
        for (ToggleSwitch* pin : detail->findChildren<ToggleSwitch*>(QStringLiteral("userDetailPin")))
            if (pin->isVisible()) return pin;
        return nullptr;
    };
    QPointer<QScrollArea> scroll;
    ASSERT_TRUE(waitUntil([&] {
        scroll = detail->findChild<QScrollArea*>(QStringLiteral("userDetailScroll"));
        return scroll && scroll->isVisible() && pinShown();
    }, kStepMs));
    EXPECT_FALSE(pinShown()->isChecked());

    // ---- The window at its lowest, the wheel over the page: it scrolls down.
    QWidget* window = client->engine()->window();
    window->resize(window->width(), window->minimumHeight());
    QPointer<QScrollBar> bar = scroll->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, kStepMs)) << "the page does not scroll";
    QWidget* viewport = scroll->viewport();
    ASSERT_TRUE(waitUntil([&] {
        wheelOver(viewport, -120);
        return bar->value() == bar->maximum();
    }, kStepMs));
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    snapshot(QStringLiteral("user-pages-3-scrolled"));

    // ---- The friend writes: the page stays as it is, where it is.
    ASSERT_NO_FATAL_FAILURE(friendWrites(QStringLiteral("are you there?")));
    const auto heldStill = [&] { return scroll && scroll->isVisible() && bar && bar->value() == scrolled; };
    // Where the page shows now: the scroll area on screen and its position.
    const auto shownAt = [&] {
        for (QScrollArea* area : detail->findChildren<QScrollArea*>(QStringLiteral("userDetailScroll")))
            if (area->isVisible())
                return (area == scroll ? std::string("the same page at ") : std::string("a page built again at ")) +
                       std::to_string(area->verticalScrollBar()->value()) + " of " + std::to_string(scrolled);
        return std::string("no page");
    };
    EXPECT_TRUE(heldStill()) << shownAt();

    // ---- A right click on the chat's row in the list, "置顶": the page's switch follows.
    const auto fromRowMenu = [&](const QString& label) {
        DesktopConversationPage* list = listPage();
        ASSERT_TRUE(list && list->isVisible());
        QListView* view = list->listView();
        const QModelIndex row = list->model()->index(list->model()->rowOf(chat));
        view->scrollTo(row);
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          view->viewport()->mapTo(window, view->visualRect(row).center()));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, kStepMs));
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == label) entry = action;
        ASSERT_TRUE(entry) << "no \"" << label.toStdString() << "\" in the row menu";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    };
    ASSERT_NO_FATAL_FAILURE(fromRowMenu(QStringLiteral("置顶")));
    EXPECT_TRUE(waitUntil([&] { return pinShown() && pinShown()->isChecked(); }, kStepMs)) << "the switch stayed off";
    EXPECT_TRUE(heldStill()) << shownAt();
    snapshot(QStringLiteral("user-pages-4-pinned-from-list"));

    ASSERT_NO_FATAL_FAILURE(fromRowMenu(QStringLiteral("取消置顶")));
    EXPECT_TRUE(waitUntil([&] { return pinShown() && !pinShown()->isChecked(); }, kStepMs)) << "the switch stayed on";
    EXPECT_TRUE(heldStill()) << shownAt();
}

}  // namespace
}  // namespace velora::test
