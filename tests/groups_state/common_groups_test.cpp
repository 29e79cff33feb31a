/*
 * Checks the scan for groups shared with another user, which asks for memberships in batches of 20
 * joined groups and shows the finds ten at a time. The fixture holds each membership query at the
 * server, so a test decides when a batch is answered and can look at the state in between. A new
 * batch goes out only after the one before is answered. Tests therefore alternate waitHeld() and
 * answerBatch(), and use the record of sent queries to prove that a scan stopped.
 */
#include "group_state_fixture.h"

#include "features/contacts/presentation/providers/common_groups_provider.h"

#include <chrono>

namespace velora::test {
namespace {

using std::chrono::milliseconds;

const QString kMembersInfo = QStringLiteral("group.getMembersInfo");

// Alice has joined 60 groups, c00 to c59 (listed in that order); bob is in
// 25 of them, 8 of which fall into the first batch of 20; carol in every
// tenth. The membership queries wait until the test releases them.
class CommonGroupsTest : public GroupStateFixture {
protected:
    void SetUp() override {
        GroupStateFixture::SetUp();
        for (int i = 0; i < 60; ++i) {
            Roles roles{{"alice", kOwner}};
            if (bobIn(i)) roles.append({"bob", kMember});
            if (i % 10 == 0) roles.append({"carol", kMember});
            // Even groups share one name and odd ones carry "Odd", so a search for it separates
            // bob's finds in the first batch, all even, from his later ones, all odd.
            addGroup(groupID(i), "alice", roles, i % 2 ? QStringLiteral("Odd %1").arg(i) : QStringLiteral("Even"));
        }
        ops_ = holdAlice();
        // The hold and the record are in place before the notifier is created, so no query can
        // pass unseen.
        ops_->hold.insert(kMembersInfo);
        sent_ = std::make_shared<QStringList>();
        recordOp(*core_, kMembersInfo, sent_);
        notifier_ = container_->watch(commonGroupsProvider, &page_, nullptr);
    }
    void TearDown() override {
        // The hold is lifted before the release so that queries sent in response are not caught
        // again. Draining lets the scan settle before the base fixture is torn down.
        ops_->hold.clear();
        ops_->release();
        drainEvents();
        GroupStateFixture::TearDown();
    }
    // Pads to two digits, so 7 gives "c07" and text order equals number order.
    static QString groupID(int i) { return QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')); }
    // 0, 2, …, 14 below 20; then 21, 23, … 53.
    static bool bobIn(int i) { return i < 20 ? i % 2 == 0 && i < 16 : i % 2 == 1 && i < 55; }
    // What a scan of the first upTo groups should find for bob: 8 for 20, 18 for 40 and 25 for 60.
    static QStringList bobsGroups(int upTo) {
        QStringList ids;
        for (int i = 0; i < upTo; ++i)
            if (bobIn(i)) ids.append(groupID(i));
        return ids;
    }
    static QStringList ids(const QList<Group>& groups) {
        QStringList out;
        for (const Group& g : groups) out.append(g.groupID);
        return out;
    }
    const CommonGroupsState& state() const { return notifier_->state(); }
    // Waits for an exact count. Queries of an abandoned scan still count while they are held, so a
    // restart has to expect 40 and not 20.
    void waitHeld(int n) {
        ASSERT_TRUE(waitUntil([&] { return ops_->heldCount(kMembersInfo) == n; }))
            << ops_->heldCount(kMembersInfo) << " held";
    }
    // Answers the held batch, the last query first.
    void answerBatch() {
        // The hold itself stays on, so the next batch is caught as soon as this one is answered.
        ops_->release(kMembersInfo, true);
        drainEvents();
    }

    std::shared_ptr<HeldOps> ops_;
    std::shared_ptr<QStringList> sent_;
    QObject page_;
    CommonGroupsNotifier* notifier_ = nullptr;
};

TEST_F(CommonGroupsTest, ScansInBatchesAndPagesByTen) {
    notifier_->loadCommonGroups("bob");
    waitHeld(20);
    EXPECT_FALSE(state().isLoading);
    EXPECT_TRUE(state().hasMore);
    EXPECT_TRUE(state().commonGroups.isEmpty());

    // Nothing found yet while more may come: only the spinner, for 500 ms.
    notifier_->loadMore();
    EXPECT_TRUE(state().isLoadingMore);
    clock_->advance(milliseconds(499));
    EXPECT_TRUE(state().isLoadingMore);
    clock_->advance(milliseconds(1));
    EXPECT_FALSE(state().isLoadingMore);
    EXPECT_TRUE(state().commonGroups.isEmpty());

    answerBatch();
    waitHeld(20);
    EXPECT_EQ(ids(state().commonGroups), bobsGroups(20)) << "answers came last first; the list keeps its order";
    EXPECT_EQ(state().totalCount, 8);
    EXPECT_TRUE(state().hasMore) << "the scan still runs";

    // A search covers every found group and outlives the next batch.
    notifier_->searchGroups("ODD");
    EXPECT_TRUE(state().commonGroups.isEmpty()) << "bob's first groups are all even";
    answerBatch();
    waitHeld(20);
    EXPECT_EQ(ids(state().commonGroups), QStringList({"c21", "c23", "c25", "c27", "c29", "c31", "c33", "c35", "c37",
                                                     "c39"}));
    // The total counts every group found so far, 8 + 10, and not just the 10 that match the
    // search.
    EXPECT_EQ(state().totalCount, 18);
    notifier_->searchGroups("");
    EXPECT_EQ(ids(state().commonGroups), bobsGroups(40).mid(0, 10));

    answerBatch();
    EXPECT_EQ(sent_->size(), 60);
    EXPECT_EQ(ids(state().commonGroups), bobsGroups(60).mid(0, 10));
    EXPECT_TRUE(state().hasMore);
    EXPECT_EQ(state().totalCount, 25);
    // The shown list grows from 10 to 20 to 25. hasMore drops only when all finds are shown and
    // the scan is over, and a further call changes nothing.
    notifier_->loadMore();
    EXPECT_EQ(ids(state().commonGroups), bobsGroups(60).mid(0, 20));
    EXPECT_TRUE(state().hasMore);
    notifier_->loadMore();
    EXPECT_EQ(ids(state().commonGroups), bobsGroups(60));
    EXPECT_FALSE(state().hasMore);
    notifier_->loadMore();
    EXPECT_EQ(state().commonGroups.size(), 25);
}

TEST_F(CommonGroupsTest, AnotherUserRestartsTheScan) {
    notifier_->loadCommonGroups("bob");
    waitHeld(20);
    notifier_->loadCommonGroups("carol");
    waitHeld(40);
    notifier_->loadCommonGroups("carol");
    drainEvents();
    EXPECT_EQ(ops_->heldCount(kMembersInfo), 40) << "a running scan for the same user goes on";

    // The first round releases 40 answers, bob's outdated 20 along with carol's first 20; the next
    // two release 20 each. That makes 20 + 60 = 80 queries sent, and no group of bob's may show up
    // in carol's list.
    for (int batch = 0; batch < 3; ++batch) answerBatch();
    EXPECT_EQ(sent_->size(), 80) << "bob's scan stopped after its first batch";
    EXPECT_EQ(ids(state().commonGroups), QStringList({"c00", "c10", "c20", "c30", "c40", "c50"}));
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(state().totalCount, 6);
}

TEST_F(CommonGroupsTest, ADroppedNotifierStopsItsScan) {
    notifier_->loadCommonGroups("bob");
    waitHeld(20);
    // The page was the only watcher, so the notifier is destroyed while its 20 queries are still
    // held. Their late answers must not start a second batch.
    container_->unwatch(commonGroupsProvider, &page_);
    drainAndDelete();
    ASSERT_FALSE(container_->exists(commonGroupsProvider));
    answerBatch();
    EXPECT_EQ(sent_->size(), 20);
    EXPECT_EQ(ops_->heldCount(kMembersInfo), 0);
}

TEST_F(CommonGroupsTest, NoJoinedGroupsEndsAtOnce) {
    devserver::GroupStore store(*core_);
    // Dismissing all 60 groups leaves alice with nothing to scan. The load must then end with
    // hasMore off and no error.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(store.dismiss(groupID(i)));
    run(notifier_->loadCommonGroups("bob"));
    drainEvents();
    EXPECT_TRUE(state().commonGroups.isEmpty());
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(state().totalCount, 0);
    EXPECT_EQ(state().error, std::nullopt);
}

}  // namespace
}  // namespace velora::test
