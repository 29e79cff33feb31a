/*
 * Checks the desktop group members dialog: first its two static rules, letter sections and who may
 * be removed, on plain lists, then the dialog itself on groups set up through the base fixture.
 * The page fixture gives it a window, opens it for browsing or removal and waits for its members
 * to load. Time comes from a test clock moved in small steps, because the search delay and the
 * index scroll are measured on it. A second fixture lays a router under the same dialog, so that
 * buttons in a member's detail card can lead to pages of the window. Teardown order matters in
 * both: the dialog goes before the container it reads from.
 */
#include "../groups_state/group_state_fixture.h"

#include "../contacts_pages/pages_router.h"
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/contact_list_views.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

GroupMember member(const QString& userID, GroupRoleType role = GroupRoleType::member, const QString& nameCard = {}) {
    GroupMember m;
    m.userID = userID;
    m.role = role;
    m.nameCard = nameCard;
    return m;
}

// Keeps the order, so comparing the result checks the sorting as well as who is in the list.
QStringList idsOf(const QList<GroupMember>& members) {
    QStringList ids;
    for (const GroupMember& m : members) ids.append(m.userID);
    return ids;
}

TEST(GroupMembersRules, InitialOfANameAndSectionOrder) {
    // Leading blanks are skipped ("  bob" gives B) and Chinese names go by their pinyin (张 is
    // Zhang, so Z). A digit, an emoji, an empty or an all-blank name falls to "#".
    const struct {
        QString name;
        QString initial;
    } cases[] = {{"张三", "Z"}, {"9lives", "#"}, {"", "#"}, {"   ", "#"}, {"alice", "A"}, {"  bob", "B"}, {"😀", "#"}};
    for (const auto& c : cases) EXPECT_EQ(MemberInitials::initialOf(c.name), c.initial) << c.name.toStdString();

    MemberInitials initials;
    // The owner's card "9lives" lands in "#", behind the letters: the role gives no place at the
    // top.
    const auto sections = DesktopGroupMembersPage::buildSections(
        {member("u1", GroupRoleType::owner, "9lives"), member("u2", GroupRoleType::member, "zed"),
         member("u3", GroupRoleType::member, "张三"), member("u4", GroupRoleType::member, "Amy"),
         member("u5", GroupRoleType::member, "abe"), member("u6", GroupRoleType::member, "Zack")},
        initials);
    QStringList letters;
    for (const MemberSection& s : sections) letters.append(s.initial);
    EXPECT_EQ(letters, (QStringList{"A", "Z", "#"}));
    // Inside a letter by lower-cased name: "abe" before "Amy", "zack" < "zed" < "张三".
    EXPECT_EQ(idsOf(sections[0].members), (QStringList{"u5", "u4"}));
    EXPECT_EQ(idsOf(sections[1].members), (QStringList{"u6", "u2", "u3"}));
}

TEST(GroupMembersRules, WhomAViewerMayRemove) {
    // The second admin is needed to tell "not oneself" from "no fellow admin": with one admin both
    // rules would give the same list.
    const QList<GroupMember> members{member("own", GroupRoleType::owner), member("adm", GroupRoleType::admin),
                                     member("adm2", GroupRoleType::admin), member("wht", GroupRoleType::white),
                                     member("mem", GroupRoleType::member), member("unk", GroupRoleType::unknown)};
    // In each row the owner and the viewer are left out. Only the admin viewer loses more, namely
    // adm2; a white viewer, or one without a role, keeps both admins in the list.
    const struct {
        const char* viewer;
        std::optional<GroupRoleType> role;
        QStringList kept;
    } cases[] = {
        {"own", GroupRoleType::owner, {"adm", "adm2", "wht", "mem", "unk"}},
        {"adm", GroupRoleType::admin, {"wht", "mem", "unk"}},
        {"wht", GroupRoleType::white, {"adm", "adm2", "mem", "unk"}},
        {"mem", std::nullopt, {"adm", "adm2", "wht", "unk"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(DesktopGroupMembersPage::removable(members, c.viewer, c.role)), c.kept) << c.viewer;
}

class GroupMembersPageTest : public GroupStateFixture {
protected:
    void SetUp() override {
        // Has to come first, since container_ is used two lines further on.
        GroupStateFixture::SetUp();
        window_.resize(900, 800);
        // DesktopGroupMembersPage::show() takes a window and no container, so the container hangs
        // under that window while the test runs.
        container_->setParent(&window_);
        window_.show();
    }
    void TearDown() override {
        // Deleted while the container is still there. An empty page_ is fine here, as deleting
        // null does nothing.
        delete page_;
        // container_ is owned by a smart pointer; left as a child, it would also be up for
        // deletion by the window.
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    // alice owns "g"; bob and carol are administrators, dave whitelisted, and
    // members named m01… fill sections M and beyond.
    void addGroupWithMany() {
        // These four and twice twelve below make the 28 members that the titles count, in the
        // sections A, B, C, D, M and X.
        Roles roles{{"alice", kOwner}, {"bob", kAdmin}, {"carol", kAdmin}, {"dave", kWhite}};
        for (const char* prefix : {"m", "x"})
            for (int i = 1; i <= 12; ++i) {
                // Padded to two digits, giving m01 to m12 and x01 to x12. A search for "m0"
                // therefore matches exactly m01 to m09, nine members.
                const QString id = QLatin1String(prefix) + QStringLiteral("%1").arg(i, 2, 10, QChar('0'));
                ASSERT_TRUE(devserver::UserStore(*core_).upsert({id, id, {}, {}, 0, {}}));
                roles.append({id, kMember});
            }
        addGroup("g", "alice", roles);
    }
    DesktopGroupMembersPage* open(bool removeMode) {
        page_ = DesktopGroupMembersPage::show(&window_, "g", removeMode);
        // The members arrive asynchronously, so both the content view and a filled list are
        // awaited. This is EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] {
            drainEvents();
            return page_->body() == "content" && !members().state().members.isEmpty();
        }));
        return page_;
    }
    GroupMembersNotifier& members() { return *container_->read(groupMembersProvider, "g"); }
    void advance(int ms) {
        // Moves in steps of 10 ms and handles events after each, so a timer started by a handler
        // halfway still fires at its own time. One big jump would not give it that chance. A value
        // between tens is rounded up: 25 moves the clock by 30.
        for (int t = 0; t < ms; t += 10) {
            clock_->advance(milliseconds(10));
            drainEvents();
        }
    }
    QStringList shownIDs() {
        QStringList ids;
        GroupMembersListModel* model = page_->model();
        // The model also has header rows; memberAt() yields nothing for those, so only members are
        // collected.
        for (int row = 0; row < model->rowCount(); ++row)
            if (auto m = model->memberAt(row)) ids.append(m->userID);
        return ids;
    }
    // Confirms the removal of a member through the dialog.
    void removeThroughDialog(const QString& userID) {
        // Looked up by id because section headers shift the row numbers; -1 means the member is
        // not on show.
        const int row = [&] {
            for (int r = 0; r < page_->model()->rowCount(); ++r)
                if (auto m = page_->model()->memberAt(r); m && m->userID == userID) return r;
            return -1;
        }();
        ASSERT_GE(row, 0);
        page_->activateRow(row);
        drainEvents();
        ConfirmDialog* confirm = DialogUtil::openDialog(&window_);
        ASSERT_TRUE(confirm);
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        // Success and refusal both end in a toast, so this waits for either and leaves the wording
        // to the caller.
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            return !ToastUtils::currentText(&window_).isEmpty();
        }));
    }

    QWidget window_;
    // Turns null once the dialog is deleted, which lets tests ask "gone or finished" and keeps a
    // second delete in teardown harmless.
    QPointer<DesktopGroupMembersPage> page_;
};

TEST_F(GroupMembersPageTest, SearchKeepsTheTitleAndHidesTheIndexAfterTheDelay) {
    addGroupWithMany();
    open(false);
    EXPECT_EQ(page_->titleLabel()->text(), QStringLiteral("群成员 (28)"));
    EXPECT_TRUE(page_->showsIndex());
    EXPECT_EQ(page_->indexBar()->initials(), (QStringList{"A", "B", "C", "D", "M", "X"}));

    // The clock stands still while both keys are typed, so the delay is counted from this moment:
    // nothing has happened at 290 ms, and the keyword is set by 310.
    QTest::keyClicks(page_->searchEdit(), "m0");
    advance(290);
    EXPECT_TRUE(page_->showsIndex());  // not yet 300 ms after the last key
    EXPECT_EQ(members().state().searchKeyword, QString());
    advance(20);
    EXPECT_EQ(members().state().searchKeyword, QStringLiteral("m0"));
    EXPECT_FALSE(page_->showsIndex());
    EXPECT_EQ(shownIDs().size(), 9);
    EXPECT_EQ(page_->titleLabel()->text(), QStringLiteral("群成员 (28)"));
    EXPECT_TRUE(page_->clearAction()->isVisible());

    // Clearing skips the delay: the index and all 28 members are back without any advance().
    page_->clearAction()->trigger();
    EXPECT_TRUE(page_->showsIndex());
    EXPECT_EQ(page_->searchEdit()->text(), QString());
    EXPECT_EQ(shownIDs().size(), 28);

    // Text set from code goes through the same delay as typed keys, and exactly 300 ms is enough.
    page_->searchEdit()->setText("nobody");
    advance(300);
    EXPECT_EQ(page_->emptyLabel()->text(), QStringLiteral("未找到匹配的群成员"));
    EXPECT_TRUE(page_->emptyLabel()->isVisible());
}

TEST_F(GroupMembersPageTest, IndexScrollsAHeaderToTheTopIn220Ms) {
    addGroupWithMany();
    open(false);
    QScrollBar* bar = page_->listView()->verticalScrollBar();
    // Without something to scroll, the positions checked below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // The contacts' index bar, all 27 letters, over the list's right margin.
    ContactIndexBar* index = page_->indexBar();
    ASSERT_TRUE(index->isVisible());
    const QRect list = page_->listView()->geometry();
    // The list stops at least 28 pixels short of its parent's right edge and the bar starts beyond
    // the list, so the two do not overlap.
    EXPECT_LE(list.right(), index->parentWidget()->width() - 28);
    EXPECT_GT(index->geometry().left(), list.right());
    EXPECT_FALSE(page_->findChild<QWidget*>("memberIndexBar"));
    const auto pointAt = [&](const QString& letter) {
        // Aims at the middle of the letter's row: index 12 with rows 16 pixels high would give 12
        // * 16 + 8 = 200.
        const int at = int(indexBarLetters().indexOf(letter));
        const double row = index->metrics().rowHeight;
        return QPoint(index->width() / 2, int(at * row + row / 2));
    };

    QTest::mousePress(index, Qt::LeftButton, {}, pointAt("Q"));  // no such section: the bubble only
    EXPECT_TRUE(index->bubble()->isVisible());
    EXPECT_EQ(index->bubble()->text(), QStringLiteral("Q"));
    QTest::mouseRelease(index, Qt::LeftButton, {}, pointAt("Q"));
    EXPECT_FALSE(index->bubble()->isVisible());
    // Longer than the 220 ms of a scroll, so one started by mistake would show in the bar's value.
    advance(300);
    EXPECT_EQ(bar->value(), 0);

    QTest::mousePress(index, Qt::LeftButton, {}, pointAt("M"));
    QTest::mouseRelease(index, Qt::LeftButton, {}, pointAt("M"));
    // 100 of the 220 ms: the header has not reached the top yet. The next 120 complete the time
    // exactly.
    advance(100);
    const int headerTop = page_->listView()->visualRect(page_->model()->index(page_->model()->headerRow("M"))).top();
    EXPECT_GT(headerTop, 0);  // on its way
    advance(120);
    // visualRect() is relative to the viewport, so 0 is its upper edge. The twelve x members below
    // M leave enough to scroll for the header to get that far.
    EXPECT_EQ(page_->listView()->visualRect(page_->model()->index(page_->model()->headerRow("M"))).top(), 0);
}

TEST_F(GroupMembersPageTest, RemovalModeOffersOnlyRemovableMembersAndRemoves) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kAdmin}, {"dave", kWhite}, {"carol", kMember}});
    // Loaded by hand, since open() waits for the members only and not for the group's detail.
    run(container_->read(groupDetailProvider, "g")->loadGroupInfo("g"));
    open(true);
    EXPECT_EQ(page_->titleLabel()->text(), QStringLiteral("移除群成员"));
    // Sorted because the question is who is offered, not in which order.
    QStringList shown = shownIDs();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"bob", "carol", "dave"}));
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("可移除群成员（3）"));

    removeThroughDialog("carol");
    EXPECT_EQ(ToastUtils::currentText(&window_), QStringLiteral("移除成功"));
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("可移除群成员（2）"));
    // The dialog stays open after a removal, so another member can be picked at once.
    EXPECT_FALSE(page_->isFinished());
    // Asks the server's own store, as a member dropped only from the shown list would pass the
    // checks above.
    EXPECT_FALSE(devserver::GroupStore(*core_).memberIDs("g").contains("carol"));

    // From here the server refuses the kick. Its message is shown unchanged, and the count stays
    // at 2 because a member leaves the list only after success.
    failOp(*core_, "group.kick", 10004, "permission denied");
    removeThroughDialog("bob");
    EXPECT_EQ(ToastUtils::currentText(&window_), QStringLiteral("permission denied"));
    EXPECT_EQ(page_->countLabel()->text(), QStringLiteral("可移除群成员（2）"));
}

TEST_F(GroupMembersPageTest, AMembersDetailOpensOverTheList) {
    addGroup("g", "alice", {{"alice", kOwner}, {"bob", kWhite}, {"carol", kMember}});
    open(false);
    const int row = [&] {
        for (int r = 0; r < page_->model()->rowCount(); ++r)
            if (auto m = page_->model()->memberAt(r); m && m->userID == "bob") return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    page_->activateRow(row);  // a whitelisted member opens like any other
    drainEvents();
    auto* detail = window_.findChild<WindowCard*>("memberDetailDialog");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->card()->width(), 500);
    // For the fixture's window, 800 * 0.9 gives a card 720 high.
    EXPECT_EQ(detail->card()->height(), int(window_.height() * 0.9));
    EXPECT_TRUE(detail->findChild<DesktopUserDetailPage*>());
    EXPECT_TRUE(waitUntil([&] {
        drainEvents();
        return detail->findChild<QPushButton*>("userDetailMessage") != nullptr;
    }));
    // Closing the members dialog takes the detail with it.
    page_->finish(false);
    EXPECT_TRUE(detail->isFinished());
}

// The members dialog over a window that shows a router, as the main window does.
class MembersOverRouterTest : public GroupMembersPageTest {
protected:
    void SetUp() override {
        GroupMembersPageTest::SetUp();
        // Set before the router is built, as pagesRouter() is given no container.
        ProviderContainer::setRoot(container_.get());
        router_ = pagesRouter(&window_, registerAllContactsRoutes);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router_->view());
        router_->go(QStringLiteral("/groups"));
        addGroup("g", "alice", {{"alice", kOwner}, {"bob", kMember}, {"carol", kMember}});
    }
    void TearDown() override {
        // The dialog and the router go while the root container is still set. The route
        // registrations are static and would otherwise carry over into the next test. The base
        // class then deletes page_ again, which is null by that time.
        delete page_;
        router_.reset();
        ProviderContainer::setRoot(nullptr);
        AppRouter::clearRegistrations();
        GroupMembersPageTest::TearDown();
    }
    // Bob's row clicked in the members dialog; the button `name` of his detail card clicked.
    void clickInBobsCard(const QString& name) {
        open(false);
        const int row = [&] {
            for (int r = 0; r < page_->model()->rowCount(); ++r)
                if (auto m = page_->model()->memberAt(r); m && m->userID == "bob") return r;
            return -1;
        }();
        ASSERT_GE(row, 0);
        QListView* list = page_->listView();
        // A mouse click needs a point inside the viewport, so the row is scrolled into view first.
        list->scrollTo(page_->model()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page_->model()->index(row)).center());
        detail_ = window_.findChild<WindowCard*>("memberDetailDialog");
        ASSERT_TRUE(detail_);
        QPushButton* button = nullptr;
        // The card fills in after it opens. The predicate stores the button as soon as it exists,
        // and waits on until it is also visible.
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            return (button = detail_->findChild<QPushButton*>(name)) && button->isVisible();
        }));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<Router> router_;
    QPointer<WindowCard> detail_;
};

TEST_F(MembersOverRouterTest, SendMessageOpensTheChatInTheWindowsRouter) {
    // An ASSERT inside the helper only leaves the helper. This wrapper stops the test as well,
    // which would otherwise go on without a card.
    ASSERT_NO_FATAL_FAILURE(clickInBobsCard("userDetailMessage"));
    ASSERT_TRUE(waitUntil([&] {
        // The clock has to move inside the predicate: it advances only when told to, so plain
        // waiting would never get past a delay.
        advance(50);  // opening a chat waits for the new conversation to settle
        return router_->currentPath() == "/chat";
    })) << router_->currentLocation().toStdString();
    EXPECT_EQ(router_->currentQuery().value("conversationID"), QStringLiteral("c2c_bob"));
    auto* chat = qobject_cast<QLabel*>(router_->currentPage());
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->isVisible());
    // Both cards are gone: the chat is what the user sees.
    EXPECT_TRUE(!detail_ || detail_->isFinished());
    EXPECT_TRUE(!page_ || page_->isFinished());
}

TEST_F(MembersOverRouterTest, CommonGroupsOpenAsAPageOfTheWindow) {
    ASSERT_NO_FATAL_FAILURE(clickInBobsCard("userDetailCommonGroups"));
    ASSERT_TRUE(waitUntil([&] {
        advance(50);  // opening a chat waits for the new conversation to settle
        // Only the beginning is compared; what follows the user's id in the path is left open.
        return router_->currentPath().startsWith("/common_groups/bob/");
    })) << router_->currentLocation().toStdString();
    EXPECT_TRUE(router_->currentPage()->isVisible());
    EXPECT_TRUE(!detail_ || detail_->isFinished());
    EXPECT_TRUE(!page_ || page_->isFinished());
}

}  // namespace
}  // namespace velora::test
