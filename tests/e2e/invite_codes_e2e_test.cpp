// The enterprise code end to end: the first demo account (owner of its code)
// opens the code from the profile page, then the code's users, and makes the
// second demo account a whitelist user; the role holds after a refresh.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/profile/presentation/pages/invite_code_detail_page.h"
#include "features/profile/presentation/pages/invite_codes_page.h"
#include "features/profile/presentation/pages/profile_page.h"
#include "features/profile/presentation/widgets/profile_header.h"
#include "platform/router/router.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

class InviteCodesE2E : public ClientE2ETest {};

// The role pill of the row named `name`, or nullptr.
QPushButton* pillOf(InviteCodeDetailPage* page, const QString& name) {
    const QList<QWidget*> rows = page->rows();
    for (int i = 0; i < rows.size(); ++i) {
        auto* label = rows[i]->findChild<QLabel*>(QStringLiteral("inviteUserName"));
        if (label && label->text() == name) return page->rolePill(i);
    }
    return nullptr;
}

TEST_F(InviteCodesE2E, e2eOwnerMakesAUserAWhitelistUser) {
    const QString b = QStringLiteral("演示用户B");
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    client->router()->go(QStringLiteral("/profile"));
    auto* profile = qobject_cast<ProfilePage*>(awaitPage(QStringLiteral("/profile")));
    ASSERT_TRUE(profile);
    clickOn(profile->header()->enterpriseCard());
    auto* codes = qobject_cast<InviteCodesPage*>(awaitPage(QStringLiteral("/profile/invite_codes")));
    ASSERT_TRUE(codes);
    ASSERT_TRUE(waitUntil([&] { return codes->bodyKind() == QStringLiteral("card"); }, kStepMs))
        << codes->bodyKind().toStdString();
    EXPECT_FALSE(codes->codeLabel()->text().isEmpty());
    snapshot(QStringLiteral("invite-codes-1-card"));
    QTest::mouseClick(codes->card(), Qt::LeftButton, {}, QPoint(40, codes->card()->height() - 10));

    auto* users = qobject_cast<InviteCodeDetailPage*>(awaitPage(QStringLiteral("/profile/invite_codes/detail")));
    ASSERT_TRUE(users);
    QPushButton* pill = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pill = pillOf(users, b)); }, kStepMs));
    EXPECT_TRUE(pill->text().startsWith(QStringLiteral("普通用户")));
    clickOn(pill);
    InviteUserRoleSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = WindowCard::openIn<InviteUserRoleSheet>(users)); }, kStepMs));
    snapshot(QStringLiteral("invite-codes-2-role-sheet"));
    const int mark = toasts->shown().size();
    clickOn(sheet->optionButton(QStringLiteral("MANAGER")));
    ASSERT_TRUE(awaitToast(QStringLiteral("已设置为白名单用户"), mark));
    ASSERT_TRUE(waitUntil(
        [&] { return (pill = pillOf(users, b)) && pill->text().startsWith(QStringLiteral("白名单用户")); }, kStepMs));

    // A refresh asks the server again; the role stays.
    const int before = static_cast<int>(users->rows().size());
    auto* refresh = users->findChild<QPushButton*>(QStringLiteral("inviteUsersRefresh"));
    ASSERT_TRUE(refresh);
    clickOn(refresh);
    EXPECT_FALSE(refresh->isEnabled());  // until the list has answered
    ASSERT_TRUE(waitUntil([&] { return refresh->isEnabled(); }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return (pill = pillOf(users, b)); }, kStepMs));
    EXPECT_TRUE(pill->text().startsWith(QStringLiteral("白名单用户")));
    EXPECT_EQ(users->rows().size(), before);
    snapshot(QStringLiteral("invite-codes-3-whitelisted"));
}

}  // namespace
}  // namespace velora::test
