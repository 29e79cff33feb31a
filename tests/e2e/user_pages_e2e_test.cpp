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

#include <QLineEdit>
#include <QPushButton>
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
    typeInto(fieldWithHint(addPage, QStringLiteral("输入手机号或用户名搜索")), phone);
    pressKey(addPage, Qt::Key_Return);
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = addPage->addButtonFor(newcomer)) && add->isVisible(); }, kStepMs));
    snapshot(QStringLiteral("user-pages-1-found"));
    clickOn(add);
    AddFriendDialog* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = AddFriendDialog::openDialog(addPage)); }, kStepMs));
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

}  // namespace
}  // namespace velora::test
