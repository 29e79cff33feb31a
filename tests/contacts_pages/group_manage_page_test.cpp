/*
 * Drives the group management page both through its widgets and through the notifier behind it,
 * keyed by the group id "g1". The fixture stores a group owned by alice, makes its container the
 * root and shows a window before a page is opened, since page and test must read the same
 * providers. A test then either clicks controls and calls settle() so that the request, its answer
 * and the toast come through, or writes a state into the notifier and reads the widgets back.
 * Refusals come from failOp and stalled answers from holdAlice, both by the name of the operation.
 */
#include "../groups_state/group_state_fixture.h"
#include "pages_router.h"

#include "devserver/core/user_store.h"
#include "features/contacts/presentation/pages/group_manage_page.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_manage_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "platform/desktop/plain_text_guard.h"
#include "tool_tip_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

// An empty nickName falls back to the id, so a member built from an id alone still has a name to
// search and to show.
GroupMember member(const QString& id, GroupRoleType role, const QString& nameCard = {},
                   std::optional<QString> remark = {}, const QString& nickName = {}) {
    GroupMember m;
    m.userID = id;
    m.nickName = nickName.isEmpty() ? id : nickName;
    m.role = role;
    m.nameCard = nameCard;
    m.remark = remark;
    return m;
}

QStringList ids(const QList<GroupMember>& members) {
    QStringList out;
    for (const GroupMember& m : members) out.append(m.userID);
    return out;
}

// Standing excludes a member before the text is looked at: "owner" matches a name and still yields
// nothing. The search ignores case and matches part of a name, but blanks count: "ab " finds the
// name card "ab " and not the remark "AB", and "ab" does not find "a b".
TEST(GroupMemberPickerRules, FilterAndSearch) {
    const QList<GroupMember> members{
        member("owner", GroupRoleType::owner),  member("admin", GroupRoleType::admin),
        member("white", GroupRoleType::white),  member("muted", GroupRoleType::member),
        member("listed", GroupRoleType::member),  // whitelisted in the held list
        member("remarked", GroupRoleType::member, {}, QString("AB")),
        member("spaced", GroupRoleType::member, "ab "),
        member("split", GroupRoleType::member, {}, {}, "a b"),
    };
    // Both have the plain member role; being in one of these held lists is what leaves them out,
    // for either kind of pick.
    GroupManageState manage;
    manage.mutedMembers = {member("muted", GroupRoleType::member)};
    manage.whitelistMembers = {member("listed", GroupRoleType::member)};
    const struct {
        GroupMemberPick kind;
        QString search;
        QStringList expected;
    } cases[] = {
        {GroupMemberPick::Admin, "", {"remarked", "spaced", "split"}},
        {GroupMemberPick::Whitelist, "", {"remarked", "spaced", "split"}},
        {GroupMemberPick::Admin, "ab", {"remarked", "spaced"}},
        {GroupMemberPick::Whitelist, "AB", {"remarked", "spaced"}},
        {GroupMemberPick::Admin, "ab ", {"spaced"}},
        {GroupMemberPick::Admin, "owner", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(GroupMemberPickerSheet::candidates(c.kind, members, manage, c.search)), c.expected)
            << c.search.toStdString();
}

class GroupManagePageTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        for (const char* id : {"dave", "erin", "frank"})
            ASSERT_TRUE(devserver::UserStore(*core_).upsert({id, id, {}, {}, 0, {}}));
        // Alice owns g1: carol administers it, erin is whitelisted, bob,
        // dave and frank are members.
        addGroup("g1", "alice",
                 {{"alice", kOwner}, {"carol", kAdmin}, {"erin", kWhite}, {"bob", kMember}, {"dave", kMember},
                  {"frank", kMember}});
        window_.resize(900, 700);
        container_->setParent(&window_);
        ProviderContainer::setRoot(container_.get());
        window_.show();
    }
    void TearDown() override {
        // The router goes while the root container is still set. Route registrations are static
        // and outlive it, so they are cleared for the next test.
        router_.reset();
        ProviderContainer::setRoot(nullptr);
        AppRouter::clearRegistrations();
        // A QObject parent deletes its children, so window_ must let go of the container that the
        // fixture still holds.
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    // Plays 30 rounds of 50 ms, 1.5 s of virtual time. Draining before each advance lets work set
    // its timers first; a single long advance would miss the timers that later steps set.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            drainAndDelete();
            clock_->advance(milliseconds(50));
        }
    }
    GroupManageBody* openDesktop() {
        auto* page = DesktopGroupManagePage::show(&window_, "g1");
        settle();
        return page->body();
    }
    GroupManageNotifier& manage() { return *container_->read(groupManageProvider, QStringLiteral("g1")); }
    QString toast() { return ToastUtils::currentText(&window_); }
    // A failed ASSERT leaves just this helper, not the calling test, whose later checks still run.
    void confirm() {
        ConfirmDialog* dialog = DialogUtil::openDialog(&window_);
        ASSERT_TRUE(dialog);
        dialog->confirmButton()->click();
    }
    QStringList labels(QWidget* w, const QString& name) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>(name)) out.append(l->text());
        return out;
    }
    void pickFrom(GroupManageBody* body, QPushButton* add, const QString& userID) {
        add->click();
        auto* sheet = GroupMemberPickerSheet::openSheet(body);
        ASSERT_TRUE(sheet);
        for (QPushButton* row : sheet->rows())
            if (row->property("userID").toString() == userID) {
                row->click();
                settle();
                // Leaves the loop at once: settling may have closed the sheet and destroyed the
                // remaining rows.
                return;
            }
        FAIL() << "not offered: " << userID.toStdString();
    }

    QWidget window_;
    std::unique_ptr<Router> router_;
};

// The page shown depends on the administrators held as well as on the flags: isLoading with carol
// known keeps "sections", while the same flag on a blank state gives "loading".
TEST_F(GroupManagePageTest, BodyStates) {
    GroupManageBody* body = openDesktop();
    EXPECT_EQ(body->page(), "sections");
    EXPECT_EQ(body->adminHeader()->text(), QStringLiteral("管理员 (1)"));
    EXPECT_EQ(body->whitelistHeader()->text(), QStringLiteral("白名单成员 (1)"));
    ASSERT_EQ(body->adminRows().size(), 1);
    EXPECT_EQ(body->adminRows()[0]->property("userID").toString(), "carol");
    EXPECT_EQ(body->whitelistRows()[0]->property("userID").toString(), "erin");

    // A reload with administrators known keeps the sections.
    manage().setState(manage().state().copyWith({.isLoading = true}));
    EXPECT_EQ(body->page(), "sections");
    manage().setState(GroupManageState{}.copyWith({.isLoading = true}));
    EXPECT_EQ(body->page(), "loading");
    manage().setState(GroupManageState{}.copyWith({.error = QString("加载数据失败: boom")}));
    EXPECT_EQ(body->page(), "error");
    EXPECT_TRUE(labels(body, "groupManageError").contains(QStringLiteral("加载数据失败: boom")));
    // Retry loads g1 from the store again, which replaces the states set by hand and brings carol
    // back.
    body->retryButton()->click();
    settle();
    EXPECT_EQ(body->page(), "sections");
    EXPECT_EQ(body->adminRows().size(), 1);
}

// A member row cuts the name; the mouse resting on the row shows the whole
// name exactly as its member typed it.
TEST_F(GroupManagePageTest, MemberRowToolTipsShowTheNameExactly) {
    installPlainTextGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    GroupManageBody* body = openDesktop();
    for (const QString& name : markupLikeTexts()) {
        // The nickname falls back to "carol" here, so a tooltip equal to the name also shows that
        // the name card wins over it.
        manage().setState(GroupManageState{}.copyWith({.admins = QList<GroupMember>{member("carol", GroupRoleType::admin, name)}}));
        drainAndDelete();  // the rows of the last name go
        ASSERT_EQ(body->adminRows().size(), 1);
        const std::optional<ShownToolTip> shown = hoverToolTip(body->adminRows()[0]);
        ASSERT_TRUE(shown) << name.toStdString();
        EXPECT_EQ(shown->text, name);
        // Equal text is not enough: Qt takes a tooltip that looks like markup for rich text and
        // would draw it without its tags.
        EXPECT_EQ(shown->format, Qt::PlainText) << name.toStdString();
    }
}

// Ten administrators are the bound: with a0 to a8 the add button shows, with a9 it goes.
// isHidden() reads the button's own flag, whereas isVisible() would depend on its parents too.
TEST_F(GroupManagePageTest, AddActionUpToTenAdministratorsAndEmptySections) {
    GroupManageBody* body = openDesktop();
    QList<GroupMember> admins;
    for (int i = 0; i < 9; ++i) admins.append(member(QString("a%1").arg(i), GroupRoleType::admin));
    manage().setState(GroupManageState{}.copyWith({.admins = admins}));
    EXPECT_FALSE(body->addAdminButton()->isHidden());
    admins.append(member("a9", GroupRoleType::admin));
    manage().setState(GroupManageState{}.copyWith({.admins = admins}));
    EXPECT_TRUE(body->addAdminButton()->isHidden());
    EXPECT_EQ(body->adminHeader()->text(), QStringLiteral("管理员 (10)"));

    manage().setState(GroupManageState{});
    EXPECT_EQ(body->adminHeader()->text(), QStringLiteral("管理员 (0)"));
    EXPECT_EQ(body->whitelistHeader()->text(), QStringLiteral("白名单成员 (0)"));
    EXPECT_FALSE(body->addWhitelistButton()->isHidden());
    const QStringList empty = labels(body, "groupManageEmpty");
    EXPECT_TRUE(empty.contains(QStringLiteral("暂无管理员")));
    EXPECT_TRUE(empty.contains(QStringLiteral("暂无白名单成员")));
}

TEST_F(GroupManagePageTest, ToastsOfAdditionsAndRemovals) {
    GroupManageBody* body = openDesktop();

    pickFrom(body, body->addAdminButton(), "bob");
    EXPECT_EQ(toast(), QStringLiteral("添加成功"));
    EXPECT_EQ(ids(manage().state().admins), (QStringList{"carol", "bob"}));

    // Adding and removing an administrator both use group.setMemberRole, so this one refusal
    // covers the next two steps. After it dave is still no administrator and row 0 is still carol.
    failOp(*core_, "group.setMemberRole", 10007, "no permission");
    pickFrom(body, body->addAdminButton(), "dave");
    EXPECT_EQ(toast(), QStringLiteral("添加失败，权限不足"));
    body->adminRows()[0]->click();
    confirm();
    settle();
    EXPECT_EQ(toast(), QStringLiteral("移除失败，权限不足")) << "whatever the service said";

    // The whitelist is written through group.setMemberInfo and needs its own refusal. The
    // unchanged list at the end shows that dave was not added and erin not removed.
    failOp(*core_, "group.setMemberInfo", 10007, "field refused");
    pickFrom(body, body->addWhitelistButton(), "dave");
    EXPECT_EQ(toast(), QStringLiteral("添加失败，暂无权限"));
    body->whitelistRows()[0]->click();
    confirm();
    settle();
    EXPECT_FALSE(toast().isEmpty());
    EXPECT_NE(toast(), QStringLiteral("移除成功"));
    EXPECT_EQ(ids(manage().state().whitelistMembers), QStringList{"erin"});
}

TEST_F(GroupManagePageTest, PickerSheetDragsBetweenHalfAndNineTenths) {
    GroupManageBody* body = openDesktop();
    body->addWhitelistButton()->click();
    auto* sheet = GroupMemberPickerSheet::openSheet(body);
    ASSERT_TRUE(sheet);
    EXPECT_DOUBLE_EQ(sheet->fraction(), 0.7);
    // int() cuts instead of rounding: 700 * 0.7 lies just below 490 in double arithmetic, so a
    // window 700 high gives 489.
    EXPECT_EQ(sheet->card()->height(), int(window_.height() * 0.7));
    QWidget* handle = sheet->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 5));
    // Built by hand so that the move carries the left button as held. It goes up 700 pixels, the
    // height of the window, far past the upper bound.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5 - 700), handle->mapToGlobal(QPointF(10, 5 - 700)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_DOUBLE_EQ(sheet->fraction(), 0.9);
    sheet->dragTo(0.1);
    EXPECT_DOUBLE_EQ(sheet->fraction(), 0.5);

    // bob, dave and frank are offered; the search narrows them.
    drainAndDelete();
    EXPECT_EQ(sheet->rows().size(), 3);
    sheet->searchEdit()->setText("DAV");
    drainAndDelete();
    ASSERT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->rows()[0]->property("userID").toString(), "dave");
    sheet->searchEdit()->setText("nobody");
    EXPECT_EQ(sheet->page(), "empty");
}

TEST_F(GroupManagePageTest, RefusedSwitchesKeepTheirPosition) {
    GroupManageBody* body = openDesktop();
    ASSERT_TRUE(body->banSwitch());
    // This refusal meets both switches. The mute toast passes on the service's own message, unlike
    // the fixed texts for adding and removing members.
    failOp(*core_, "group.setInfo", 10007, "not allowed");
    body->muteSwitch()->click();
    settle();
    EXPECT_FALSE(body->muteSwitch()->isChecked());
    EXPECT_EQ(body->muteLabel()->text(), QStringLiteral("未开启全员禁言"));
    EXPECT_EQ(toast(), QStringLiteral("not allowed"));

    body->banSwitch()->click();
    settle();
    EXPECT_FALSE(body->banSwitch()->isChecked());
}

TEST_F(GroupManagePageTest, MuteSwitchOnAndBanSwitch) {
    GroupManageBody* body = openDesktop();
    body->muteSwitch()->click();
    settle();
    EXPECT_TRUE(body->muteSwitch()->isChecked());
    EXPECT_EQ(body->muteLabel()->text(), QStringLiteral("已开启全员禁言"));
    EXPECT_EQ(toast(), QStringLiteral("设置成功"));
    body->banSwitch()->click();
    settle();
    EXPECT_TRUE(body->banSwitch()->isChecked());
}

TEST_F(GroupManagePageTest, NarrowRouteHasNoBanSwitchAndShowsProgressOnRemoval) {
    // Nothing is held yet, so the page loads as usual; the role change joins the hold set later,
    // which stalls just the removal.
    auto ops = holdAlice();
    auto* layout = new QVBoxLayout(&window_);
    router_ = pagesRouter(&window_, registerAllContactsRoutes);
    layout->addWidget(router_->view());
    router_->go("/group_manage/g1");
    settle();
    // The cast gives null unless the route opened the mobile page. Its body has the same type as
    // on the desktop, but banSwitch() is null there and must be checked before use.
    auto* page = qobject_cast<MobileGroupManagePage*>(router_->currentPage());
    ASSERT_TRUE(page);
    GroupManageBody* body = page->body();
    EXPECT_EQ(body->banSwitch(), nullptr);
    EXPECT_TRUE(labels(body, "groupManageMuteHeader").contains(QStringLiteral("全员禁言")));
    ASSERT_EQ(body->adminRows().size(), 1);

    ops->hold.insert("group.setMemberRole");
    body->adminRows()[0]->click();
    confirm();
    settle();
    // Still there after 1.5 s of virtual time: the progress widget waits for the answer, not for a
    // timer.
    EXPECT_TRUE(window_.findChild<QWidget*>("groupManageProgress"));
    // Emptied before the release so that requests following the answer are not held in turn.
    ops->hold.clear();
    ops->release();
    settle();
    EXPECT_FALSE(window_.findChild<QWidget*>("groupManageProgress"));
    EXPECT_EQ(toast(), QStringLiteral("移除成功"));
    EXPECT_EQ(body->adminRows().size(), 0);
}

}  // namespace
}  // namespace velora::test
