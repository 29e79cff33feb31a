// The contacts column end to end: the first demo account receives a friend
// request from a new account's own device, sees it counted on the contacts
// tab, and accepts it with a remark from "新的朋友"; the new friend is then
// listed under their letter and the other device receives the acceptance
// message.
#include "e2e_fixture.h"

#include "app/shell/desktop_tab_column.h"
#include "core/storage/user_storage.h"
#include "app/contacts_column/contacts_list_model.h"
#include "app/contacts_column/desktop_contacts_page.h"
#include "features/contacts/presentation/pages/desktop_friend_requests_page.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/widgets/badge/unread_badge.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

class ContactsE2E : public ClientE2ETest {
protected:
    // The row of the friend in the contacts column, or -1.
    static int rowOf(const DesktopContactsPage* page, const QString& userID) {
        const ContactsListModel* model = page->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (const auto c = model->contactAt(i); c && c->userID == userID) return i;
        return -1;
    }
};

TEST_F(ContactsE2E, e2eAcceptAFriendRequestFromTheContactsColumn) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    ASSERT_FALSE(me.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- A new account, signed in on its own device.
    QString newcomer;
    ASSERT_NO_FATAL_FAILURE(newAccountOnOtherDevice(QStringLiteral("13900000078"), newcomer));

    // ---- 1. Sign-in as the first demo account; the request arrives and the contacts tab counts it.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    SdkFriendAddApplication application;
    application.userID = me;
    application.addWording = QStringLiteral("你好，我是新来的");
    application.addSource = QStringLiteral("AddSource_Type_Search");
    const auto asked = run(other->sdk()->friendship().addFriend(application));
    ASSERT_EQ(asked.code, 0) << asked.desc.toStdString();
    auto* tabs = client->engine()->window()->findChild<DesktopTabColumn*>();
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(waitUntil([&] { return tabs->contactsTab()->badge()->count() == 1; }, kStepMs))
        << tabs->contactsTab()->badge()->count();

    // ---- 2. The contacts tab, "新的朋友", the entry, a remark, "同意".
    QTest::mouseClick(tabs->contactsTab(), Qt::LeftButton);
    DesktopContactsPage* contacts = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            contacts = client->engine()->window()->findChild<DesktopContactsPage*>();
            return contacts && contacts->isVisible() && contacts->bodyState() != QStringLiteral("loading");
        },
        kStepMs));
    snapshot(QStringLiteral("contacts-1-request"));
    QListView* list = contacts->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(contacts->model()->index(0)).center());
    auto* requests = qobject_cast<DesktopFriendRequestsPage*>(awaitPage(QStringLiteral("/friend_requests")));
    ASSERT_TRUE(requests);
    ASSERT_TRUE(waitUntil([&] { return !requests->entries().isEmpty(); }, kStepMs));
    clickOn(requests->entries().first());
    ASSERT_TRUE(waitUntil([&] { return requests->remarkEdit() != nullptr; }, kStepMs));
    typeInto(requests->remarkEdit(), QStringLiteral("Newbie"));
    const int mark = toasts->shown().size();
    clickOn(buttonNamed(requests, QStringLiteral("friendRequestAccept")));
    ASSERT_TRUE(awaitToast(QStringLiteral("已同意好友申请"), mark));

    // The new friend under their letter.
    int row = -1;
    ASSERT_TRUE(waitUntil([&] { return (row = rowOf(contacts, newcomer)) >= 0; }, kStepMs));
    const Contact added = *contacts->model()->contactAt(row);
    EXPECT_EQ(added.displayName(), QStringLiteral("Newbie"));
    const int header = contacts->model()->headerRow(QStringLiteral("N"));
    ASSERT_GE(header, 0);
    EXPECT_LT(header, row);
    for (int i = header + 1; i < row; ++i) EXPECT_TRUE(contacts->model()->contactAt(i)) << i;
    snapshot(QStringLiteral("contacts-2-accepted"));

    // The other device receives the acceptance message.
    const QString greeting = QStringLiteral("我通过了你的朋友验证请求，现在我们可以开始聊天了");
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto history = run(other->sdk()->messages().getHistoryMessageList(20, SDK_GET_CLOUD_OLDER_MSG, me, {}));
            if (!history.data) return false;
            for (const SdkMessage& m : *history.data)
                if (m.textElem && m.textElem->text == greeting) return true;
            return false;
        },
        kStepMs));
}

}  // namespace
}  // namespace velora::test
