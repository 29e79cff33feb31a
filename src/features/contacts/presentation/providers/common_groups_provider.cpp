/*
 * Finds which of the joined groups a given user also belongs to and publishes them as a paged,
 * searchable list. A load refreshes the joined groups, then starts a scan that asks the SDK about
 * them batch by batch and collects hits in foundGroups_. The visible list is derived from
 * foundGroups_, query_ and displayCount_, so scanning, paging and searching can interleave. Each
 * load takes a new ticket, and code resuming from a wait must test its guard before touching
 * members.
 */
#include "features/contacts/presentation/providers/common_groups_provider.h"

#include "im/im_managers/im_sdk.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "platform/async/when_all.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/copy_with.h"
#include "platform/state/provider_container.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

namespace velora {

namespace {
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

CommonGroupsState CommonGroupsState::copyWith(const Changes& ch) const {
    CommonGroupsState next = *this;
    copywith::apply(next.commonGroups, ch.commonGroups);
    copywith::apply(next.isLoading, ch.isLoading);
    copywith::apply(next.isLoadingMore, ch.isLoadingMore);
    copywith::apply(next.hasMore, ch.hasMore);
    copywith::apply(next.totalCount, ch.totalCount);
    // Assigned outright instead of merged, so a change that names no error clears the previous
    // one.
    next.error = ch.error;
    return next;
}

CommonGroupsNotifier::CommonGroupsNotifier(ProviderContainer& container, QObject* parent)
    : Notifier<CommonGroupsState>(CommonGroupsState{}, parent), container_(container) {}

QCoro::Task<> CommonGroupsNotifier::loadCommonGroups(QString userID) {
    const QStringList target{userID};
    // The flag is set only once the scan starts, so a repeat call while the group list is still
    // loading is not skipped but supersedes the first.
    if (isChecking_ && targetUserIds_ == target) {
        Log::d(QStringLiteral("共同群聊正在检查中，跳过: ") + userID);
        co_return;
    }
    // Whatever ran before (a scan for somebody else, an earlier load) stops
    // at its next step and writes nothing.
    const Generation::Ticket scan = scans_.next();
    const CallGuard guard(this, scan);
    // A superseded scan returns without clearing this flag; left set, it would make the new scan
    // exit at once.
    isChecking_ = false;
    // Reloading the same user keeps the search text.
    if (targetUserIds_ != target) query_.clear();
    setState(state().copyWith({.isLoading = true}));
    foundGroups_.clear();
    scanIndex_ = 0;
    targetUserIds_ = target;
    displayCount_ = kPageSize;

    try {
        co_await container_.read(groupsProvider)->loadGroups(false);
        if (!guard) co_return;
        joinedGroups_ = container_.read(groupsProvider)->state().groups;
        setState(state().copyWith({.commonGroups = QList<Group>{}, .isLoading = false, .hasMore = true}));
        // Not awaited: the load ends here while the scan carries on and reports through the state.
        checkGroupsInBackground(scan);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("加载群聊列表失败: ") + errorText(e));
        if (!guard) co_return;
        setState(state().copyWith({.isLoading = false, .hasMore = false, .error = QStringLiteral("加载群聊列表失败")}));
    }
}

QCoro::Task<> CommonGroupsNotifier::checkGroupsInBackground(Generation::Ticket scan) {
    if (isChecking_) co_return;
    const CallGuard guard(this, scan);
    isChecking_ = true;
    SdkGroupManager* groups = &imSdk().groups();
    while (scanIndex_ < joinedGroups_.size()) {
        // The last batch may be short: with a batch size of 10, 23 groups would be checked as 10,
        // 10 and 3.
        const qsizetype end = std::min<qsizetype>(scanIndex_ + kBatchSize, joinedGroups_.size());
        const QList<Group> batch = joinedGroups_.mid(scanIndex_, end - scanIndex_);
        scanIndex_ = end;
        std::vector<QCoro::Task<bool>> checks;
        checks.reserve(batch.size());
        for (const Group& group : batch) checks.push_back(checkSingleGroup(groups, group, targetUserIds_));
        const std::vector<bool> shared = co_await whenAll(std::move(checks));
        // Gone, or replaced by a newer load: nothing of this scan is written.
        if (!guard) co_return;
        // Results are matched to groups by index, so hits keep the joined-list order whichever
        // check finishes first.
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (!shared[std::size_t(i)]) continue;
            foundGroups_.append(batch[i]);
            Log::d(QStringLiteral("找到共同群聊: %1 (%2)").arg(batch[i].groupID).arg(foundGroups_.size()));
        }
        // The final batch is left to the update after the loop, which can then report that
        // scanning is over.
        if (scanIndex_ < joinedGroups_.size()) updateDisplayedList();
    }
    // Must be cleared before the update, which reads it to compute hasMore.
    isChecking_ = false;
    updateDisplayedList();
    Log::i(QStringLiteral("共同群聊检查完成，共%1个").arg(foundGroups_.size()));
}

// Arguments are taken by value because a newer load may replace targetUserIds_ while this is
// suspended. A failed check counts as not shared, so one bad group does not stop the batch.
QCoro::Task<bool> CommonGroupsNotifier::checkSingleGroup(SdkGroupManager* groups, Group group,
                                                         QStringList targetUserIds) {
    if (group.groupID.isEmpty()) co_return false;
    try {
        const auto answer = co_await groups->getGroupMembersInfo(group.groupID, targetUserIds);
        co_return answer.code == 0 && answer.hasData() && !answer.data->isEmpty();
    } catch (const std::exception& e) {
        Log::w(QStringLiteral("检查群成员失败: ") + group.groupID + QStringLiteral(", ") + errorText(e));
        co_return false;
    }
}

QList<Group> CommonGroupsNotifier::searchMatches() const {
    const QString query = query_.toLower();
    QList<Group> matches;
    for (const Group& group : foundGroups_)
        if (group.groupName.toLower().contains(query) || group.groupID.toLower().contains(query)) matches.append(group);
    return matches;
}

void CommonGroupsNotifier::updateDisplayedList() {
    const qsizetype found = foundGroups_.size();
    if (!query_.isEmpty()) {
        setState(state().copyWith(
            {.commonGroups = searchMatches(), .hasMore = isChecking_, .totalCount = int(found)}));
        return;
    }
    const qsizetype shown = std::min(found, displayCount_);
    // With 45 found and a display count of 20, 20 are shown and hasMore is true; at 60, all 45 are
    // shown and hasMore stays true only while the scan runs.
    setState(state().copyWith({.commonGroups = foundGroups_.mid(0, shown),
                               .hasMore = found > shown || isChecking_,
                               .totalCount = int(found)}));
}

QCoro::Task<> CommonGroupsNotifier::loadMore() {
    if (state().isLoadingMore || !state().hasMore) co_return;
    // A search already lists every match.
    if (!query_.isEmpty()) co_return;
    const qsizetype shown = state().commonGroups.size();
    if (shown < foundGroups_.size()) {
        // Counts from what is actually shown, so a short list grows by one page at most.
        displayCount_ = shown + kPageSize;
        updateDisplayedList();
        co_return;
    }
    // Everything found is shown and the scan still runs: the list grows with
    // its next batch; until then the page shows its spinner for a moment.
    const CallGuard guard(this);
    setState(state().copyWith({.isLoadingMore = true}));
    co_await Clock::instance().sleep(std::chrono::milliseconds(kLoadingMorePauseMs));
    if (!guard) co_return;
    setState(state().copyWith({.isLoadingMore = false}));
}

// Filters only what has been found so far; later batches apply the same query. Clearing it
// restores the paged list at its earlier length.
void CommonGroupsNotifier::searchGroups(const QString& query) {
    query_ = query;
    updateDisplayedList();
}

}  // namespace velora
