// The blacklist and the account cancellation end to end: the first demo
// account blocks the second, takes it off the blacklist from the friend
// permissions page, then cancels its account, which signs it out.
#include "e2e_fixture.h"

#include "im/im_managers/friendship_manager.h"
#include "core/storage/user_storage.h"
#include "features/settings/presentation/privacy_pages/account_cancellation_page.h"
#include "features/settings/presentation/privacy_pages/contact_blacklist_page.h"
#include "features/settings/presentation/privacy_pages/friend_permissions_page.h"
#include "platform/router/router.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/controls.h"

#include <QPushButton>

namespace velora::test {
namespace {

class PrivacyPagesE2E : public ClientE2ETest {};

TEST_F(PrivacyPagesE2E, e2eUnblockAFriendThenCancelTheAccount) {
    const QString blocked = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(blocked.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    const QString token = UserStorage::instance().getLoginInfo()->token;

    // The client's chat SDK puts the second account on the block list.
    QStringList ids;
    ids.append(blocked);
    ASSERT_TRUE(run(FriendshipManager::addToBlacklist(ids)));

    // ---- "/friend_permissions" → "通讯录黑名单".
    client->router()->push(QStringLiteral("/friend_permissions"));
    auto* permissions = qobject_cast<FriendPermissionsPage*>(awaitPage(QStringLiteral("/friend_permissions")));
    ASSERT_TRUE(permissions);
    clickOn(permissions->blacklistRow());
    auto* blacklist = qobject_cast<ContactBlacklistPage*>(awaitPage(QStringLiteral("/contact_blacklist")));
    ASSERT_TRUE(blacklist);
    ASSERT_TRUE(waitUntil([&] { return blacklist->switchFor(blocked) != nullptr; }, kStepMs));
    snapshot(QStringLiteral("privacy-1-blacklist"));

    // ---- The switch off, "移出".
    clickOn(blacklist->switchFor(blocked));
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(blacklist)); }, kStepMs));
    const int mark = toasts->shown().size();
    clickOn(dialog->confirmButton());
    ASSERT_TRUE(awaitToast(QStringLiteral("已移出黑名单"), mark));
    EXPECT_FALSE(blacklist->rowFor(blocked));
    EXPECT_FALSE(UserStorage::instance().isUserBlocked(blocked));

    // ---- Opened again, the list no longer holds the user.
    client->router()->pop();
    permissions = qobject_cast<FriendPermissionsPage*>(awaitPage(QStringLiteral("/friend_permissions")));
    ASSERT_TRUE(permissions);
    clickOn(permissions->blacklistRow());
    blacklist = qobject_cast<ContactBlacklistPage*>(awaitPage(QStringLiteral("/contact_blacklist")));
    ASSERT_TRUE(blacklist);
    ASSERT_TRUE(waitUntil([&] { return !blacklist->isLoading(); }, kStepMs));
    EXPECT_FALSE(blacklist->errorText());
    EXPECT_FALSE(blacklist->rowFor(blocked));

    // ---- "/account_cancellation" → "注销账号" → "确定": signed out, the welcome page.
    client->router()->push(QStringLiteral("/account_cancellation"));
    auto* cancellation = qobject_cast<AccountCancellationPage*>(awaitPage(QStringLiteral("/account_cancellation")));
    ASSERT_TRUE(cancellation);
    snapshot(QStringLiteral("privacy-2-cancellation"));
    clickOn(cancellation->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(cancellation)); }, kStepMs));
    clickOn(dialog->confirmButton());
    ASSERT_TRUE(awaitPage(QStringLiteral("/welcome")));
    EXPECT_FALSE(auth()->state().isLoggedIn);
    EXPECT_FALSE(UserStorage::instance().getLoginInfo());
    // The server was told: the old session no longer opens the profile.
    EXPECT_FALSE(get(QStringLiteral("/customer/profile/current"), token).ok());
}

}  // namespace
}  // namespace velora::test
