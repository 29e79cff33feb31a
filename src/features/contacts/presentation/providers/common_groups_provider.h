#pragma once

#include "domain/contacts/group.h"
#include "platform/async/liveness.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

class ProviderContainer;
class SdkGroupManager;

// The groups the signed-in user shares with one other user, as far as they
// have been found and as many as the page shows.
struct CommonGroupsState {
    QList<Group> commonGroups;  // shown now
    bool isLoading = false;     // the joined groups are loading
    bool isLoadingMore = false;
    // Found groups wait to be shown, or the scan has not ended yet.
    bool hasMore = true;
    int totalCount = 0;  // common groups found so far
    std::optional<QString> error;

    // Each value given replaces its field; the error is cleared unless given.
    struct Changes {
        std::optional<QList<Group>> commonGroups = {};
        std::optional<bool> isLoading = {};
        std::optional<bool> isLoadingMore = {};
        std::optional<bool> hasMore = {};
        std::optional<int> totalCount = {};
        std::optional<QString> error = {};
    };
    CommonGroupsState copyWith(const Changes& changes) const;

    bool operator==(const CommonGroupsState&) const = default;
};

// Finds the common groups by asking the chat service, for each joined group,
// whether the other user is a member: 20 groups at a time, in the background.
// Found groups keep the order of the joined-group list and are shown ten
// more at a time.
class CommonGroupsNotifier : public Notifier<CommonGroupsState> {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 20;
    static constexpr int kPageSize = 10;
    static constexpr int kLoadingMorePauseMs = 500;

    explicit CommonGroupsNotifier(ProviderContainer& container, QObject* parent = nullptr);

    // Starts a scan for `userID`; a scan that runs for somebody else, or any
    // earlier load, is dropped. A scan that already runs for `userID` goes on.
    QCoro::Task<> loadCommonGroups(QString userID);
    QCoro::Task<> loadMore();
    // A non-empty query lists every found group whose name or id holds it,
    // also after later batches; the empty query brings back the paged list.
    void searchGroups(const QString& query);

private:
    QCoro::Task<> checkGroupsInBackground(Generation::Ticket scan);
    static QCoro::Task<bool> checkSingleGroup(SdkGroupManager* groups, Group group, QStringList targetUserIds);
    // Shows the search matches or the paged list, after a batch or a search change.
    void updateDisplayedList();
    QList<Group> searchMatches() const;

    ProviderContainer& container_;
    QList<Group> joinedGroups_;
    QStringList targetUserIds_;
    QList<Group> foundGroups_;
    qsizetype scanIndex_ = 0;
    qsizetype displayCount_ = kPageSize;
    bool isChecking_ = false;
    QString query_;
    Generation scans_;
};

inline const Provider<CommonGroupsNotifier> commonGroupsProvider{
    QStringLiteral("commonGroupsProvider"),
    [](ProviderContainer& container) { return new CommonGroupsNotifier(container); },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = true}};

}  // namespace velora
