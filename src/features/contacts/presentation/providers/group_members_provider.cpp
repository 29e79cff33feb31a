/*
 * Loads, keeps and edits the member list of one group, and keeps a process-wide register of live
 * lists so that a remark change can reach lists outside one container. A load first checks
 * membership, then fetches the members, adds account numbers and friend remarks, sorts by role and
 * sets one complete state. The update methods edit the held list directly and do nothing while it
 * is empty. Coroutines hold a CallGuard and test it after a wait before they touch the notifier,
 * because it may have ended meanwhile.
 */
#include "features/contacts/presentation/providers/group_members_provider.h"

#include "im/im_managers/group_manager.h"
#include "im/im_managers/im_sdk.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"
#include "platform/state/copy_with.h"
#include "platform/state/provider_container.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <map>

namespace velora {

namespace {

const QString kUserNameField = QStringLiteral("UserName");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The keyword must already be in lower case, since only the field is lowered here: field "AbC"
// matches "bc" but not "BC".
bool containsLower(const QString& field, const QString& lowerKeyword) {
    return !field.isEmpty() && field.toLower().contains(lowerKeyword);
}

// The stable sort keeps members of equal role in their previous order, so one role change does not
// shuffle the rest.
void sortByRole(QList<GroupMember>& members) {
    std::stable_sort(members.begin(), members.end(), groupMemberRoleBefore);
}

// The fresh state has isLoading false, so setting it also ends a load; it drops the members, the
// own record and the keyword as well.
GroupMembersState emptyState(std::optional<QString> error = std::nullopt) {
    GroupMembersState state;
    state.error = std::move(error);
    return state;
}

// User id → public account number, from one profile query for all of them.
QCoro::Task<QHash<QString, QString>> accountNumbers(QStringList userIDs) {
    // Stays empty when the query is refused or throws. Both cases are only logged, so the member
    // list still loads, just without the numbers.
    QHash<QString, QString> numbers;
    if (userIDs.isEmpty()) co_return numbers;
    try {
        const auto profiles = co_await imSdk().base().getUsersInfo(userIDs);
        if (profiles.code == 0 && profiles.hasData()) {
            for (const SdkUserFullInfo& profile : *profiles.data) {
                const QString number = profile.customInfo.value(kUserNameField);
                if (!number.isEmpty()) numbers.insert(profile.userID, number);
            }
        } else {
            Log::w(QStringLiteral("获取群成员Velora号失败: ") + profiles.desc);
        }
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取群成员Velora号异常: ") + errorText(e));
    }
    co_return numbers;
}

QString removalErrorText(const std::exception& e) { return QStringLiteral("移除异常: ") + errorText(e); }

QList<GroupMember> withoutMember(QList<GroupMember> members, const QString& userID) {
    members.removeIf([&userID](const GroupMember& m) { return m.userID == userID; });
    return members;
}

struct ActiveEntry {
    QPointer<ProviderContainer> container;
    const QObject* holder = nullptr;  // identity only
};

// Built on first use and shared by the whole process. The map has no lock, so it must be reached
// from one thread at a time.
std::map<QString, ActiveEntry>& activeLists() {
    static std::map<QString, ActiveEntry> lists;
    return lists;
}

}  // namespace

GroupMembersState GroupMembersState::copyWith(const Changes& ch) const {
    GroupMembersState next = *this;
    copywith::apply(next.members, ch.members);
    copywith::apply(next.myMemberInfo, ch.myMemberInfo);
    copywith::apply(next.isLoading, ch.isLoading);
    copywith::apply(next.searchKeyword, ch.searchKeyword);
    return next;
}

QList<GroupMember> GroupMembersState::filteredMembers() const {
    // The early return matters for members whose searched fields are all empty: containsLower
    // rejects an empty field, so an empty keyword would hide them.
    if (searchKeyword.isEmpty()) return members;
    const QString keyword = searchKeyword.toLower();
    QList<GroupMember> found;
    for (const GroupMember& m : members)
        if (containsLower(m.nameCard, keyword) || containsLower(m.nickName, keyword) ||
            containsLower(m.veloraId.value_or(QString()), keyword) || containsLower(m.remark.value_or(QString()), keyword))
            found.append(m);
    return found;
}

GroupMembersNotifier::GroupMembersNotifier(ProviderContainer& container, QString groupID, QObject* parent)
    : Notifier<GroupMembersState>(GroupMembersState{}, parent), container_(container), groupID_(std::move(groupID)) {
    ActiveGroupMembersProviders::registerContainer(groupID_, container_, this);
}

GroupMembersNotifier::~GroupMembersNotifier() { ActiveGroupMembersProviders::unregister(groupID_, this); }

QString GroupMembersNotifier::myID() const { return signedInChatUserID(container_); }

QHash<QString, QString> GroupMembersNotifier::friendRemarks() const {
    QHash<QString, QString> remarks;
    if (!container_.exists(contactsProvider)) return remarks;
    for (const Contact& contact : container_.read(contactsProvider)->state().contacts())
        if (!contact.remark.isEmpty()) remarks.insert(contact.userID, contact.remark);
    return remarks;
}

// isLoading in the state serves as the lock: one call runs the loop, and calls that arrive
// meanwhile return at once without waiting for the result.
QCoro::Task<> GroupMembersNotifier::loadMembers(QString groupID, bool refresh) {
    if (state().isLoading) {
        // The running load may have read the list before what asks for this one.
        if (refresh) reloadAfterLoad_ = true;
        co_return;
    }
    if (!state().members.isEmpty() && !refresh) co_return;
    const CallGuard guard(this);
    do {
        // Cleared before the load, not after, so a refresh asked for during loadOnce is still seen
        // by the loop test. One that arrives during the second round causes a third.
        reloadAfterLoad_ = false;
        co_await loadOnce(groupID);
        if (!guard) co_return;
    } while (reloadAfterLoad_);
}

// One pass of the load. Each path that finishes with the notifier alive sets isLoading back to
// false; a path that left it true would make loadMembers skip later calls.
QCoro::Task<> GroupMembersNotifier::loadOnce(QString groupID) {
    const CallGuard guard(this);
    setState(state().copyWith({.isLoading = true}));

    try {
        const auto joined = co_await imSdk().groups().getJoinedGroupList();
        if (!guard) co_return;
        // A refused or empty answer counts as not being a member, so it ends in an empty list
        // without an error.
        const bool isMember = joined.code == 0 && joined.hasData() &&
                              std::any_of(joined.data->begin(), joined.data->end(),
                                          [&](const SdkGroupInfo& g) { return g.groupID == groupID; });
        if (!isMember) {
            Log::i(QStringLiteral("当前用户不在群中，不加载群成员: ") + groupID);
            setState(emptyState());
            co_return;
        }
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("校验群成员资格异常: ") + errorText(e));
        // A failed membership check drops the held members, whereas a failure further down keeps
        // them.
        if (guard) setState(emptyState(QStringLiteral("加载失败: ") + errorText(e)));
        co_return;
    }

    try {
        QList<GroupMember> members = co_await GroupManager::getAllMembers(groupID);
        if (!guard) co_return;
        QStringList ids;
        for (const GroupMember& m : members) ids.append(m.userID);
        const QHash<QString, QString> numbers = co_await accountNumbers(ids);
        if (!guard) co_return;
        // Read after the last wait, so a remark changed while the requests ran is taken in its
        // newest form.
        const QHash<QString, QString> remarks = friendRemarks();
        for (GroupMember& m : members) {
            GroupMember::Changes changes;
            if (const auto r = remarks.constFind(m.userID); r != remarks.cend()) changes.remark = *r;
            if (const auto n = numbers.constFind(m.userID); n != numbers.cend()) changes.veloraId = *n;
            m = m.copyWith(changes);
        }
        sortByRole(members);

        const QString me = myID();
        const auto mine = std::find_if(members.cbegin(), members.cend(),
                                       [&](const GroupMember& m) { return !me.isEmpty() && m.userID == me; });
        // Built from nothing rather than by copyWith, so success clears isLoading, an old error
        // and also the search keyword. myMemberInfo is set even when the user is not found, then
        // with the empty record.
        GroupMembersState next;
        next.myMemberInfo = mine != members.cend() ? *mine : GroupMember::empty();
        next.members = std::move(members);
        Log::i(QStringLiteral("群成员加载完成: %1, 共%2人").arg(groupID).arg(next.members.size()));
        setState(std::move(next));
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("加载群成员异常: ") + errorText(e));
        if (!guard) co_return;
        // Members, own record and keyword survive; copyWith cannot set the error, so it is
        // assigned on the copy.
        GroupMembersState next = state().copyWith({.isLoading = false});
        next.error = QStringLiteral("加载失败: ") + errorText(e);
        setState(std::move(next));
    }
}

void GroupMembersNotifier::updateMemberRole(const QString& userID, bool isAdmin) {
    if (state().members.isEmpty()) return;
    const GroupRoleType role = isAdmin ? GroupRoleType::admin : GroupRoleType::member;
    QList<GroupMember> members = state().members;
    bool changed = false;
    for (GroupMember& m : members) {
        // Skips a member who already has the role, so a repeated event causes neither a sort nor a
        // state change.
        if (m.userID != userID || m.role == role) continue;
        m.role = role;
        changed = true;
    }
    if (!changed) return;
    sortByRole(members);
    GroupMembersState next = state().copyWith({.members = std::move(members)});
    if (next.myMemberInfo && userID == myID()) next.myMemberInfo->role = role;
    setState(std::move(next));
}

// One pass both promotes and demotes: with A owner and B member, a transfer to B makes B owner and
// A a plain member, not an administrator. Repeating it alters no role, since B is matched by the
// first test.
void GroupMembersNotifier::updateOwnerTransfer(const QString& newOwnerID) {
    if (state().members.isEmpty()) return;
    QList<GroupMember> members = state().members;
    for (GroupMember& m : members) {
        if (m.userID == newOwnerID)
            m.role = GroupRoleType::owner;
        else if (m.role == GroupRoleType::owner)
            m.role = GroupRoleType::member;
    }
    sortByRole(members);
    GroupMembersState next = state().copyWith({.members = std::move(members)});
    if (next.myMemberInfo) {
        const QString me = myID();
        if (!me.isEmpty() && me == newOwnerID)
            next.myMemberInfo->role = GroupRoleType::owner;
        else if (next.myMemberInfo->role == GroupRoleType::owner)
            next.myMemberInfo->role = GroupRoleType::member;
    }
    setState(std::move(next));
}

void GroupMembersNotifier::updateMemberRemark(const QString& userID, const QString& remark) {
    if (state().members.isEmpty()) return;
    // Stored as absent rather than as an empty string; the comparison below treats the two as
    // equal, so clearing a missing remark is no change.
    const std::optional<QString> value = remark.isEmpty() ? std::nullopt : std::optional<QString>(remark);
    QList<GroupMember> members = state().members;
    bool changed = false;
    for (GroupMember& m : members) {
        if (m.userID != userID || m.remark.value_or(QString()) == remark) continue;
        m.remark = value;
        changed = true;
    }
    if (changed) setState(state().copyWith({.members = std::move(members)}));
}

void GroupMembersNotifier::search(const QString& keyword) { setState(state().copyWith({.searchKeyword = keyword})); }

QCoro::Task<std::pair<bool, std::optional<QString>>> GroupMembersNotifier::removeMember(QString groupID,
                                                                                       QString userID) {
    const CallGuard guard(this);
    using Result = std::pair<bool, std::optional<QString>>;
    std::optional<QString> failure;
    try {
        const QStringList members{userID};
        const auto kicked = co_await imSdk().groups().kickGroupMember(groupID, members);
        if (kicked.code != 0) failure = kicked.desc;
    } catch (const std::exception& e) {
        failure = removalErrorText(e);
    }
    if (failure) co_return Result{false, failure};
    // The service has already removed the member, so the call still reports success when there is
    // no list left to update.
    if (!guard) co_return Result{true, std::nullopt};
    // Filters the list as it is now, not as it was before the wait, so updates made meanwhile are
    // kept.
    setState(state().copyWith({.members = withoutMember(state().members, userID)}));
    co_return Result{true, std::nullopt};
}

void ActiveGroupMembersProviders::registerContainer(const QString& groupID, ProviderContainer& container,
                                                     const QObject* holder) {
    activeLists()[groupID] = ActiveEntry{&container, holder};
}

void ActiveGroupMembersProviders::unregister(const QString& groupID, const QObject* holder) {
    auto& lists = activeLists();
    const auto at = lists.find(groupID);
    // With lists A and then B registered for one group, the end of A finds B as holder and leaves
    // the entry alone.
    if (at != lists.end() && at->second.holder == holder) lists.erase(at);
}

void ActiveGroupMembersProviders::updateUserRemarkInAllGroups(const QString& userID, const QString& remark) {
    // Copied first: an update may end or create a list.
    const std::map<QString, ActiveEntry> lists = activeLists();
    for (const auto& [groupID, entry] : lists) {
        ProviderContainer* container = entry.container.data();
        // The existence test keeps read from creating a list for a group whose notifier has
        // already gone.
        if (!container || !container->exists(groupMembersProvider, groupID)) continue;
        try {
            container->read(groupMembersProvider, groupID)->updateMemberRemark(userID, remark);
        } catch (const std::exception& e) {
            Log::w(QStringLiteral("更新群成员备注失败: ") + groupID + QStringLiteral(", ") + errorText(e));
        }
    }
}

QStringList ActiveGroupMembersProviders::groupIDs() {
    QStringList ids;
    for (const auto& entry : activeLists()) ids.append(entry.first);
    return ids;
}

}  // namespace velora
