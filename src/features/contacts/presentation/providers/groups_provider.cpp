/*
 * Loads the joined groups, works out the user's own role in each, and applies later changes to the
 * held list. Each load takes a new generation, so of overlapping loads only the newest writes its
 * result. The others wait for the loadSettled signal, which is sent after the state is set. Edits
 * by events, search and quitting work on the current state and do not take part in the
 * generations. Roles that could not be found out stay unknown, which makes the next unforced load
 * run again.
 */
#include "features/contacts/presentation/providers/groups_provider.h"

#include "im/im_managers/im_sdk.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/async/when_all.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group.h"
#include "platform/async/signal_awaiter.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace velora {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// One group's own role: owner by the owner field, an unknown role by asking
// the service for my member record; anything else stays.
QCoro::Task<Group> resolveGroupRole(Group group, QString myID) {
    // Tested first because it needs no request and overrides whatever role the group came with.
    if (group.owner == myID) co_return group.copyWith({.role = GroupRoleType::owner});
    if (group.role != GroupRoleType::unknown) co_return group;
    try {
        QStringList ids;  // no braced list in a coroutine (g++ 12)
        ids.append(myID);
        const auto found = co_await imSdk().groups().getGroupMembersInfo(group.groupID, ids);
        if (found.hasData() && !found.data->isEmpty())
            co_return group.copyWith({.role = Group::ownRoleFromSdk(found.data->first().role)});
    } catch (const std::exception& e) {
        // A failed lookup costs only this group's role, not the whole list.
        Log::w(QStringLiteral("获取群角色失败: ") + group.groupID + QStringLiteral(", error: ") + errorText(e));
    }
    co_return group;
}

QCoro::Task<QList<Group>> resolveGroupRoles(QList<Group> groups, QString myID) {
    // Without an own id the owner test would match any group whose owner field is empty.
    if (myID.isEmpty()) co_return groups;
    // QCoro tasks start when created, so the lookups run side by side and are only gathered by
    // whenAll.
    std::vector<QCoro::Task<Group>> tasks;
    tasks.reserve(groups.size());
    for (const Group& group : groups) tasks.push_back(resolveGroupRole(group, myID));
    const std::vector<Group> resolved = co_await whenAll(std::move(tasks));
    co_return QList<Group>(resolved.begin(), resolved.end());
}

}  // namespace

QString signedInChatUserID(ProviderContainer& container) {
    const std::optional<LoginResponse>& login = container.read(authProvider)->state().loginInfo;
    return login ? login->userId : QString();
}

GroupsState GroupsState::copyWith(std::optional<QList<Group>> groups_, std::optional<QString> searchKeyword_) const {
    GroupsState next;
    next.groups = groups_ ? std::move(*groups_) : groups;
    next.isLoading = isLoading;
    // An empty keyword is still a given value, so clearSearch replaces the old one; only an absent
    // one keeps it.
    next.searchKeyword = searchKeyword_ ? std::move(*searchKeyword_) : searchKeyword;
    return next;
}

QList<Group> GroupsState::filteredGroups() const {
    if (searchKeyword.isEmpty()) return groups;
    const QString keyword = searchKeyword.toLower();
    QList<Group> found;
    for (const Group& group : groups)
        if (group.displayName().toLower().contains(keyword) || group.groupID.toLower().contains(keyword))
            found.append(group);
    return found;
}

GroupsNotifier::GroupsNotifier(ProviderContainer& container, QObject* parent)
    : Notifier<GroupsState>(GroupsState{}, parent), container_(container) {}

bool GroupsNotifier::shouldLoad(const GroupsState& state, bool force) {
    if (force || state.groups.isEmpty()) return true;
    // One unknown role is enough: with roles owner, unknown and member the whole list is loaded
    // again.
    for (const Group& group : state.groups)
        if (group.role == GroupRoleType::unknown) return true;
    return false;
}

QCoro::Task<> GroupsNotifier::loadGroups(bool force) {
    if (!shouldLoad(state(), force)) {
        Log::d(QStringLiteral("群组列表已加载，跳过"));
        // A load still running brings a fresher list: its end is this call's end.
        co_await loadsSettled();
        co_return;
    }
    // Taking the next generation makes the guards of earlier loads false, while their alive()
    // still tells whether the notifier exists.
    const CallGuard guard(this, loads_.next());
    loadRunning_ = true;
    setState(GroupsState{state().groups, true, std::nullopt, QString()});
    const QString myID = signedInChatUserID(container_);
    // Filled in by each branch that passes the guard, so it holds a value at the end whenever the
    // guard still does. The handler only sets it and leaves the waiting for later, as C++ forbids
    // co_await inside a handler.
    std::optional<GroupsState> next;
    try {
        const auto joined = co_await imSdk().groups().getJoinedGroupList();
        if (guard) {
            if (!joined.hasData()) {
                Log::e(QStringLiteral("加载群组失败: ") + joined.desc);
                next = GroupsState{state().groups, false, QStringLiteral("加载失败: ") + joined.desc, QString()};
            } else {
                QList<Group> groups;
                for (const SdkGroupInfo& info : *joined.data) groups.append(Group::fromSdkGroupInfo(info));
                QList<Group> resolved = co_await resolveGroupRoles(std::move(groups), myID);
                if (guard) {
                    Log::i(QStringLiteral("群组列表加载成功，共%1个群组").arg(resolved.size()));
                    next = GroupsState{std::move(resolved), false, std::nullopt, QString()};
                }
            }
        }
    } catch (const std::exception& e) {
        if (guard) next = GroupsState{state().groups, false, QStringLiteral("加载异常: ") + errorText(e), QString()};
    }
    // Aliveness comes first, because loadsSettled uses the notifier.
    if (!guard.alive()) co_return;
    if (!guard) {
        // A newer load took over: whoever awaits this one reads the list
        // once the newest has ended, never the empty or old one in between.
        co_await loadsSettled();
        co_return;
    }
    // Cleared before the signal, as the waiters test it again when they wake. With loads 1 and 2
    // overlapping, 1 waits in loadsSettled if it ends early; if 2 ends first, 1 finds the flag
    // false and returns at once.
    loadRunning_ = false;
    setState(std::move(*next));
    Q_EMIT loadSettled();
}

QCoro::Task<> GroupsNotifier::loadsSettled() {
    // The wait is a loop, since another load may have begun by the time the waiter resumes. The
    // weak pointer is tested before each look at the flag because the notifier may have ended too.
    const QPointer<GroupsNotifier> self(this);
    while (self && self->loadRunning_)
        if (!co_await awaitSignal(self.data(), &GroupsNotifier::loadSettled)) co_return;
}

void GroupsNotifier::updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) {
    QList<Group> groups = state().groups;
    const auto at = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.groupID == groupID; });
    if (at == groups.end()) {
        Log::w(QStringLiteral("群组列表中未找到 %1，跳过更新（列表数量: %2）").arg(groupID).arg(groups.size()));
        return;
    }
    // Changes are folded in order into one copy, so an event with several of them sets the state
    // once.
    Group group = *at;
    for (const SdkGroupChangeInfo& change : changes) {
        const std::optional<QString> text =
            change.value.isEmpty() ? std::nullopt : std::optional<QString>(change.value);
        switch (change.type) {
        case SDK_GROUP_INFO_CHANGE_TYPE_NAME: group = group.copyWith({.groupName = text}); break;
        case SDK_GROUP_INFO_CHANGE_TYPE_NOTIFICATION: group = group.copyWith({.notification = text}); break;
        case SDK_GROUP_INFO_CHANGE_TYPE_FACE: group = group.copyWith({.faceUrl = text}); break;
        case SDK_GROUP_INFO_CHANGE_TYPE_SHUT_UP_ALL: group = group.copyWith({.allMuted = change.boolValue}); break;
        default: break;
        }
    }
    *at = group;
    setState(state().copyWith(std::move(groups)));
}

void GroupsNotifier::removeGroup(const QString& groupID) {
    QList<Group> kept;
    for (const Group& group : state().groups)
        if (group.groupID != groupID) kept.append(group);
    setState(state().copyWith(std::move(kept)));
}

QCoro::Task<> GroupsNotifier::refresh() { return loadGroups(true); }

void GroupsNotifier::search(const QString& keyword) { setState(state().copyWith(std::nullopt, keyword)); }

QCoro::Task<bool> GroupsNotifier::quitGroup(QString groupID) {
    const CallGuard guard(this);
    try {
        const SdkCode quit = co_await imSdk().base().quitGroup(groupID);
        if (!quit.ok()) {
            Log::e(QStringLiteral("退出群组失败: ") + quit.desc);
            co_return false;
        }
        // The list is touched only if the notifier is still there; the result reports the
        // service's answer either way.
        if (guard) removeGroup(groupID);
        co_return true;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("退出群组异常: ") + errorText(e));
        co_return false;
    }
}

}  // namespace velora
