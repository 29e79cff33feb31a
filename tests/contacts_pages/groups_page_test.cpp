/*
 * Checks the desktop groups page in its two modes: the user's own groups in sections under
 * /groups, and the groups shared with another user under /common_groups. Pure rules are tested on
 * values; the rest runs a real router in a window, with a page reached through go() and its lists
 * held by providers that outlive it. Tap guard and paging run on the fixture's virtual clock, so a
 * test has to advance it for them to move on. Coroutines that wait on a dialog are started first,
 * answered by a click, and then run to their end.
 */
#include "../groups_state/group_state_fixture.h"
#include "pages_router.h"

#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/contacts/presentation/pages/desktop_groups_page.h"
#include "features/contacts/presentation/providers/common_groups_provider.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

QStringList idsOf(const QList<Group>& groups) {
    QStringList out;
    for (const Group& g : groups) out.append(g.groupID);
    return out;
}

// Sections come in a fixed order, owned, managed, joined, and keep the order of the list inside:
// o1 stays before o2. White and unknown roles count as joined, so a group whose role is not
// recognised still appears.
TEST(GroupsPageRules, SectionsByOwnRole) {
    const QList<Group> groups{groupWith("m1", GroupRoleType::member), groupWith("o1", GroupRoleType::owner),
                              groupWith("w1", GroupRoleType::white), groupWith("u1", GroupRoleType::unknown),
                              groupWith("a1", GroupRoleType::admin), groupWith("o2", GroupRoleType::owner)};
    const auto sections = DesktopGroupsPage::buildSections(groups);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, QStringLiteral("我创建的群聊"));
    EXPECT_EQ(idsOf(sections[0].groups), (QStringList{"o1", "o2"}));
    EXPECT_EQ(sections[1].title, QStringLiteral("我管理的群聊"));
    EXPECT_EQ(idsOf(sections[1].groups), (QStringList{"a1"}));
    EXPECT_EQ(sections[2].title, QStringLiteral("我加入的群聊"));
    EXPECT_EQ(idsOf(sections[2].groups), (QStringList{"m1", "w1", "u1"}));

    // Without owned or managed groups only the last section is left.
    const auto joined = DesktopGroupsPage::buildSections({groupWith("m1", GroupRoleType::member)});
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].title, QStringLiteral("我加入的群聊"));
    EXPECT_TRUE(DesktopGroupsPage::buildSections({}).isEmpty());
}

// An empty keyword keeps the whole list. "G3" finds the group named "beta", so the id is searched
// for named groups as well as for nameless ones.
TEST(GroupsPageRules, FilterIgnoresCaseAndUsesTheIdOfANamelessGroup) {
    GroupsState state;
    state.groups = {groupWith("g1", GroupRoleType::member, "Team Alpha"), groupWith("nameless", GroupRoleType::member, ""),
                    groupWith("g3", GroupRoleType::member, "beta")};
    const struct {
        QString keyword;
        QStringList ids;
    } cases[] = {{"", {"g1", "nameless", "g3"}}, {"TEAM", {"g1"}}, {"NAMELESS", {"nameless"}}, {"G3", {"g3"}},
                 {"zzz", {}}};
    for (const auto& c : cases) {
        state.searchKeyword = c.keyword;
        EXPECT_EQ(idsOf(state.filteredGroups()), c.ids) << c.keyword.toStdString();
    }
    EXPECT_EQ(DesktopGroupsPage::shownName(groupWith("nameless", GroupRoleType::member, "")), QStringLiteral("nameless"));
}

class GroupsPageTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        window_.resize(900, 700);
        container_->setParent(&window_);
        ProviderContainer::setRoot(container_.get());
        router_ = pagesRouter(&window_, registerAllContactsRoutes);
        auto* layout = new QVBoxLayout(&window_);
        // Without margins the page gets the full 900 by 700, which the scroll positions in the
        // paging tests depend on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router_->view());
        window_.show();
    }
    void TearDown() override {
        // The router goes while the root container is still set, and the container leaves window_
        // last, before the window could delete it as its child.
        router_.reset();
        ProviderContainer::setRoot(nullptr);
        AppRouter::clearRegistrations();
        container_->setParent(nullptr);
        GroupStateFixture::TearDown();
    }
    // Gives null if the route shows another kind of page. A page from an earlier call must not be
    // used after this, as go() replaces it. Events are drained but virtual time stands still, so
    // loads that need the clock are not finished here.
    DesktopGroupsPage* go(const QString& location) {
        router_->go(location);
        drainAndDelete();
        return qobject_cast<DesktopGroupsPage*>(router_->currentPage());
    }
    // One group for each section. "joined" has no name and three members, which makes its row read
    // "joined(3)".
    void addThree() {
        addGroup("own", "alice", {{"alice", kOwner}, {"bob", kMember}}, "Own team");
        addGroup("managed", "bob", {{"bob", kOwner}, {"alice", kAdmin}}, "Managed");
        addGroup("joined", "bob", {{"bob", kOwner}, {"alice", kMember}, {"carol", kMember}}, "");
    }
    QStringList headers(DesktopGroupsPage* page) {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>("groupsSectionHeader")) out.append(l->text());
        return out;
    }
    QString toast() { return ToastUtils::currentText(&window_); }
    // Runs `task` while virtual time moves on (opening a chat waits for the
    // new conversation to settle).
    void runOnClock(QCoro::Task<> task) {
        bool done = false;
        // The wrapper owns the task and reports its end through `done`. Its arguments are
        // parameters, not captures, because the lambda is gone after this statement while the
        // coroutine may still be suspended.
        auto wrapped = [](QCoro::Task<> t, bool* d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), &done);
        // At most 100 steps of 100 ms, 10 s of virtual time, so a task that hangs cannot keep this
        // loop going.
        for (int i = 0; i < 100 && !done; ++i) {
            drainEvents();
            clock_->advance(milliseconds(100));
        }
        run(std::move(wrapped));
    }

    QWidget window_;
    std::unique_ptr<Router> router_;
};

TEST_F(GroupsPageTest, JoinedModeSectionsSearchAndHeldKeyword) {
    addThree();
    DesktopGroupsPage* page = go("/groups");
    ASSERT_TRUE(page);
    // The list loads asynchronously; the headers appear once the answer is in.
    ASSERT_TRUE(waitUntil([&] { return headers(page).size() == 3; }));
    EXPECT_EQ(headers(page), (QStringList{"我创建的群聊 (1)", "我管理的群聊 (1)", "我加入的群聊 (1)"}));
    QStringList rows;
    for (QLabel* l : page->findChildren<QLabel*>("groupRowName")) rows.append(l->text());
    EXPECT_TRUE(rows.contains("joined(3)")) << rows.join(',').toStdString();

    QTest::keyClicks(page->searchEdit(), "MANAGED");
    EXPECT_EQ(groups().state().searchKeyword, QStringLiteral("MANAGED"));
    // Sections left without a match disappear together with their header.
    EXPECT_EQ(headers(page), QStringList{"我管理的群聊 (1)"});
    EXPECT_TRUE(page->clearButton()->isVisible());
    page->searchEdit()->setText("nothing");
    // QLineEdit::setText emits no textEdited, so the test hands the keyword to the notifier
    // itself.
    groups().search("nothing");
    EXPECT_EQ(page->stateText(), QStringLiteral("未找到相关群聊"));

    // A page opened later shows the keyword that still filters the list.
    groups().search("own");
    // Leaving and coming back builds a new page with an empty field of its own. The keyword lives
    // in the notifier, so the new page has to take its text from there.
    page = go("/common_groups/bob/Bob");
    page = go("/groups");
    EXPECT_EQ(page->searchEdit()->text(), QStringLiteral("own"));
    EXPECT_TRUE(page->clearButton()->isVisible());
    // Clearing must empty both field and keyword; with one of them left, the list would be
    // filtered by a text the user cannot see, or the reverse.
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_EQ(page->searchEdit()->text(), QString());
    EXPECT_EQ(groups().state().searchKeyword, QString());
    EXPECT_EQ(headers(page).size(), 3);
}

TEST_F(GroupsPageTest, TheSearchFieldFollowsTheKeywordAfterEachLoad) {
    addThree();
    // Typed before the first load has answered: the load empties the keyword.
    auto ops = holdAlice();
    ops->hold.insert(QStringLiteral("group.getJoinedList"));
    DesktopGroupsPage* page = go("/groups");
    ASSERT_TRUE(page);
    // Waits until the request is out and held, so that the typing surely falls between the
    // question and its answer.
    ASSERT_TRUE(waitUntil([&] { return ops->heldCount(QStringLiteral("group.getJoinedList")) == 1; }));
    QTest::keyClicks(page->searchEdit(), "own");
    // The hold set is emptied before the release, which lets the refresh later in this test go
    // straight through.
    ops->hold.clear();
    ops->release();
    ASSERT_TRUE(waitUntil([&] { return groups().state().groups.size() == 3 && !groups().state().isLoading; }));
    drainAndDelete();
    // Compares field and keyword with each other; the three headers then show that the list is not
    // filtered.
    EXPECT_EQ(page->searchEdit()->text(), groups().state().searchKeyword);
    EXPECT_EQ(headers(page).size(), 3);

    // A keyword, then "刷新": list and field agree again.
    QTest::keyClicks(page->searchEdit(), "MANAGED");
    ASSERT_EQ(headers(page), QStringList{"我管理的群聊 (1)"});
    QTest::mouseClick(page->findChild<QPushButton*>("groupsRefresh"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !groups().state().isLoading; }));
    drainAndDelete();
    EXPECT_EQ(page->searchEdit()->text(), groups().state().searchKeyword);
    EXPECT_EQ(headers(page).size(), 3);
    EXPECT_FALSE(page->clearButton()->isVisible());
}

// The guard lets one action through per 500 ms. A refused tap does not start the wait again: after
// the one at 499 ms, the tap at 500 ms passes, counted from the first.
TEST_F(GroupsPageTest, TapGuardOnVirtualTime) {
    addThree();
    DesktopGroupsPage* page = go("/groups");
    EXPECT_TRUE(page->passTapGuard());
    clock_->advance(milliseconds(499));
    EXPECT_FALSE(page->passTapGuard());
    clock_->advance(milliseconds(1));
    EXPECT_TRUE(page->passTapGuard());

    // A long press, then "进入群聊" at once: the second action is refused.
    clock_->advance(milliseconds(600));
    // Opening the menu uses up the guard. The click on its button follows with no virtual time in
    // between, so it is refused and the page stays.
    page->openGroupMenu(groupWith("own", GroupRoleType::owner, "Own team"));
    auto* menu = WindowCard::openIn<WindowCard>(page);
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu->findChild<QPushButton*>("groupMenuEnter"), Qt::LeftButton);
    drainAndDelete();
    EXPECT_EQ(router_->currentPage(), page);

    // Two taps within 500 ms open only the first chat.
    clock_->advance(milliseconds(600));
    // A task runs up to its first wait when it is created, so both calls meet the guard at the
    // same virtual time, before either is run to its end. The second one finishes without opening
    // a chat.
    QCoro::Task<> first = page->openGroupChat(groupWith("own", GroupRoleType::owner));
    QCoro::Task<> second = page->openGroupChat(groupWith("managed", GroupRoleType::admin));
    runOnClock(std::move(first));
    runOnClock(std::move(second));
    drainAndDelete();
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/chat?conversationID=group_own"));
}

// With the common groups page pushed over /groups, two pages are open. Opening the chat first goes
// back to the bottom one and then pushes, so a single pop must leave nothing more to pop.
TEST_F(GroupsPageTest, OpeningAChatPopsEverythingAndPushesIt) {
    addThree();
    go("/groups");
    router_->push("/common_groups/bob/Bob");
    drainAndDelete();
    auto* page = qobject_cast<DesktopGroupsPage*>(router_->currentPage());
    ASSERT_TRUE(page);
    runOnClock(page->openGroupChat(groupWith("joined", GroupRoleType::member)));
    drainAndDelete();
    EXPECT_EQ(router_->currentLocation(), QStringLiteral("/chat?conversationID=group_joined"));
    router_->pop();  // the chat was pushed over the one page left
    drainAndDelete();
    EXPECT_FALSE(router_->canPop());
    // Going back does not reset the current conversation.
    EXPECT_EQ(container_->read(currentChatConversationProvider)->state().conversationID,
              std::optional<QString>(QStringLiteral("group_joined")));
}

TEST_F(GroupsPageTest, QuitSuccessAndFailure) {
    addThree();
    DesktopGroupsPage* page = go("/groups");
    ASSERT_TRUE(waitUntil([&] { return groups().state().groups.size() == 3; }));

    // The service answers "no", yet the toast below shows a fixed text of the page.
    failOp(*core_, "group.quit", 10007, "no");
    // The coroutine has opened its dialog by the time this returns and then waits for the answer.
    // The task must be kept, clicked through and run in this order.
    QCoro::Task<> refused = page->confirmQuit(groups().state().groups.first());
    auto* dialog = WindowCard::openIn<WindowCard>(page);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLabel*>("quitGroupText")->text().contains("<b>退出群聊</b>"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("quitGroupConfirm"), Qt::LeftButton);
    run(std::move(refused));
    EXPECT_EQ(toast(), QStringLiteral("退出失败"));
    EXPECT_EQ(groups().state().groups.size(), 3);
}

TEST_F(GroupsPageTest, QuitRemovesTheGroup) {
    addThree();
    DesktopGroupsPage* page = go("/groups");
    ASSERT_TRUE(waitUntil([&] { return groups().state().groups.size() == 3; }));
    Group joined;
    // Looked up by id because the role decides nothing here and the order of the loaded list is
    // not relied on.
    for (const Group& g : groups().state().groups)
        if (g.groupID == "joined") joined = g;
    QCoro::Task<> quitting = page->confirmQuit(joined);
    auto* dialog = WindowCard::openIn<WindowCard>(page);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLabel*>("quitGroupText")->text().contains("joined"));  // nameless: its id
    QTest::mouseClick(dialog->findChild<QPushButton*>("quitGroupConfirm"), Qt::LeftButton);
    run(std::move(quitting));
    EXPECT_EQ(toast(), QStringLiteral("已退出群聊"));
    EXPECT_EQ(idsOf(groups().state().groups), (QStringList{"own", "managed"}) ) ;
}

// Reuses the window and router of the joined mode. Tests here either let the scan of common groups
// run or overwrite its state with showCommon().
class CommonModeTest : public GroupsPageTest {
protected:
    CommonGroupsNotifier* common() { return container_->read(commonGroupsProvider); }
    // A held state: `shown` groups of `total`, the scan still running.
    void showCommon(int shown, int total, bool hasMore) {
        // Starts from a fresh state, so flags such as isLoadingMore fall back to their defaults
        // instead of carrying over from a scan. `shown` and `total` are separate so that a list
        // can be shorter than what was found.
        CommonGroupsState s;
        for (int i = 0; i < shown; ++i) s.commonGroups.append(groupWith(QStringLiteral("c%1").arg(i), GroupRoleType::member));
        s.totalCount = total;
        s.hasMore = hasMore;
        common()->setState(s);
    }
};

TEST_F(CommonModeTest, PagingAsksOnceNearTheEnd) {
    DesktopGroupsPage* page = go("/common_groups/bob/Bob");
    ASSERT_TRUE(page);
    int asks = 0;
    bool was = false;
    QObject::connect(common(), &NotifierBase::changed, page, [&] {
        // Counts the changes from false to true. The notifier can signal several changes during
        // one load, and those must not count as further requests.
        if (common()->state().isLoadingMore && !was) ++asks;
        was = common()->state().isLoadingMore;
    });
    showCommon(30, 30, true);
    drainAndDelete();
    QScrollBar* bar = page->listArea()->verticalScrollBar();
    // Guarantees that the positions 300 and 150 pixels before the end both exist and differ from
    // the top.
    ASSERT_GT(bar->maximum(), 400);
    // 300 pixels before the end is still too far away to ask for more; 150 is near enough.
    bar->setValue(bar->maximum() - 300);
    EXPECT_EQ(asks, 0);
    bar->setValue(bar->maximum() - 150);
    EXPECT_EQ(asks, 1);
    EXPECT_TRUE(page->pagingPending());
    bar->setValue(bar->maximum());
    // Called directly as well, so that a further scroll event during the pause is covered for
    // sure. The pending request must swallow both.
    page->onScroll();
    EXPECT_EQ(asks, 1);
    // The pause runs on virtual time, so the pending mark goes once the clock has passed it.
    clock_->advance(milliseconds(CommonGroupsNotifier::kLoadingMorePauseMs));
    drainAndDelete();
    EXPECT_FALSE(page->pagingPending());
}

TEST_F(CommonModeTest, AFirstPageThatFitsTheViewPagesOnWithoutAScroll) {
    // Pads the number to two digits, s00 to s14, so that the ids sort in the order they were made.
    for (int i = 0; i < 15; ++i)
        addGroup(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), "alice", {{"alice", kOwner}, {"bob", kMember}});
    window_.resize(900, 1500);  // ten rows leave room below them
    DesktopGroupsPage* page = go("/common_groups/bob/Bob");
    ASSERT_TRUE(page);
    const auto rows = [&] { return int(page->findChildren<QWidget*>("groupRow").size()); };
    // Rows are counted anew in each round, as the list grows page by page. The limit is 100 rounds
    // of 100 ms.
    for (int i = 0; i < 100 && rows() < 15; ++i) {
        drainAndDelete();
        clock_->advance(milliseconds(100));
    }
    EXPECT_EQ(rows(), 15);
    // With a maximum of 0 the bar cannot be moved, so no scroll can have asked for the later rows.
    EXPECT_EQ(page->listArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(common()->state().hasMore);
}

TEST_F(CommonModeTest, ANewerGroupLoadLeavesNoEmptyCommonList) {
    addGroup("shared", "alice", {{"alice", kOwner}, {"bob", kMember}}, "Shared");
    auto ops = holdAlice();
    const QString listOp = QStringLiteral("group.getJoinedList");
    ops->hold.insert(listOp);
    DesktopGroupsPage* page = go("/common_groups/bob/Bob");
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return ops->heldCount(listOp) == 1; }));
    // Meanwhile a group event has the list loaded again.
    groups().loadGroups(true);
    // The second load does not wait for the first: both are out at once, which sets up the race.
    ASSERT_EQ(ops->heldCount(listOp), 2);
    ops->hold.clear();
    ops->release(listOp);  // the older load answers first
    const auto rows = [&] { return int(page->findChildren<QWidget*>("groupRow").size()); };
    // Having one row is not enough to stop: the scan must also have ended, or a late change could
    // still empty the list after the checks.
    for (int i = 0; i < 50 && (rows() < 1 || common()->state().hasMore); ++i) {
        drainAndDelete();
        clock_->advance(milliseconds(100));
    }
    EXPECT_EQ(rows(), 1);
    // An outdated answer must not end the scan with nothing found while the newer load is on its
    // way.
    EXPECT_NE(page->stateText(), QStringLiteral("暂无共同群聊"));
    EXPECT_EQ(common()->state().totalCount, 1);
}

TEST_F(CommonModeTest, JoinedModeNeverPages) {
    for (int i = 0; i < 30; ++i) addGroup(QStringLiteral("g%1").arg(i), "alice", {{"alice", kOwner}});
    DesktopGroupsPage* page = go("/groups");
    ASSERT_TRUE(waitUntil([&] { return groups().state().groups.size() == 30; }));
    drainAndDelete();
    QScrollBar* bar = page->listArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // setValue() emits no signal when the value stays the same, so the handler is also called
    // directly. At the very end of 30 groups it must still ask for nothing.
    page->onScroll();
    EXPECT_FALSE(page->pagingPending());
    EXPECT_FALSE(common()->state().isLoadingMore);
}

TEST_F(CommonModeTest, EmptyTextBannerAndClearButton) {
    DesktopGroupsPage* page = go("/common_groups/bob/Bob");
    // The name in the title comes from the last part of the route, not from the user id "bob".
    EXPECT_EQ(page->findChild<QLabel*>("groupsTitle")->text(), QStringLiteral("与Bob的共同群聊"));

    showCommon(0, 0, true);  // still searching: only the trailing row
    EXPECT_EQ(page->stateText(), QString());
    EXPECT_TRUE(page->findChild<QWidget*>("groupsTrailingRow"));
    // Same empty list, but the scan is over: just now is it certain that there is nothing to show.
    showCommon(0, 0, false);
    EXPECT_EQ(page->stateText(), QStringLiteral("暂无共同群聊"));

    showCommon(10, 12, true);  // fewer shown than found: the clear button shows without any text
    EXPECT_EQ(page->findChild<QLabel*>("groupsBanner")->text(), QStringLiteral("共找到12个共同群聊"));
    EXPECT_TRUE(page->clearButton()->isVisible());
    // Once the 12 found are all shown, the list counts as unfiltered and the button goes.
    showCommon(12, 12, false);
    EXPECT_FALSE(page->clearButton()->isVisible());
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// Pictures of the pages for a person to look at: VELORA_SHOT_DIR names the folder.
TEST_F(GroupsPageTest, Screenshots) {
    // An unset variable also reads as empty, so ordinary runs skip this test and write no files.
    const QString dir = qEnvironmentVariable("VELORA_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "VELORA_SHOT_DIR names no folder";
    addThree();
    DesktopGroupsPage* page = go("/groups");
    ASSERT_TRUE(waitUntil([&] { return groups().state().groups.size() == 3; }));
    // A condition that stays false turns waitUntil into a plain pause, which gives the window time
    // to paint before the picture is taken.
    waitUntil([] { return false; }, 200);
    // Saving creates no folder; if the one named does not exist, the test stops here.
    ASSERT_TRUE(window_.grab().save(dir + "/groups_sections.png"));
    // Moves past the 500 ms of the tap guard so that the menu may open.
    clock_->advance(milliseconds(600));
    page->openGroupMenu(groups().state().groups.first());
    waitUntil([] { return false; }, 200);
    ASSERT_TRUE(window_.grab().save(dir + "/groups_menu.png"));
    // Closes the menu without a choice, so that the next openIn() finds the quit dialog instead.
    WindowCard::openIn<WindowCard>(page)->finish(false);
    QCoro::Task<> quitting = page->confirmQuit(groups().state().groups.first());
    waitUntil([] { return false; }, 200);
    ASSERT_TRUE(window_.grab().save(dir + "/groups_quit.png"));
    WindowCard::openIn<WindowCard>(page)->finish(false);
    // The dialog was answered with false, so the coroutine ends without quitting the group and can
    // be run to its end before the page is replaced.
    run(std::move(quitting));

    page = go("/common_groups/bob/Bob");
    // Filled in by hand to get one picture with four of six groups shown and more still loading, a
    // state that would pass quickly in a real scan.
    CommonGroupsState s;
    for (int i = 0; i < 4; ++i) s.commonGroups.append(groupWith(QStringLiteral("c%1").arg(i), GroupRoleType::member,
                                                                QStringLiteral("共同群 %1").arg(i)));
    s.totalCount = 6;
    s.hasMore = true;
    s.isLoadingMore = true;
    container_->read(commonGroupsProvider)->setState(s);
    waitUntil([] { return false; }, 200);
    ASSERT_TRUE(window_.grab().save(dir + "/common_groups.png"));
}

}  // namespace
}  // namespace velora::test
