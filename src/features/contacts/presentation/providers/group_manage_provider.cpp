/*
 * Keeps the lists behind the group management pages: administrators, muted and whitelisted
 * members, and the all-member mute. Administrators and whitelist are filtered from the member list
 * provider, the all-member mute is read from the detail provider, and the muted members come from
 * the service. For that reason loadData loads the member list before it runs the loaders. A role
 * or whitelist change goes to the service, then forces the member list to reload, then filters
 * again, so this state is not patched by hand.
 */
#include "features/contacts/presentation/providers/group_manage_provider.h"

#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_group.h"
#include "platform/logging/log_util.h"
#include "platform/state/copy_with.h"
#include "platform/state/provider_container.h"

#include <exception>

namespace velora {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Shown for a refusal and for an exception alike when a whitelist member is added.
const QString kWhitelistRefused = QStringLiteral("添加失败，暂无权限");

}  // namespace

GroupManageState GroupManageState::copyWith(const Changes& ch) const {
    GroupManageState next = *this;
    copywith::apply(next.isLoading, ch.isLoading);
    copywith::apply(next.admins, ch.admins);
    copywith::apply(next.mutedMembers, ch.mutedMembers);
    copywith::apply(next.whitelistMembers, ch.whitelistMembers);
    copywith::apply(next.isAllMuted, ch.isAllMuted);
    // Assigned without a test, unlike the fields above, so an error has to be given in the last
    // change of a sequence or the next one wipes it.
    next.error = ch.error;
    return next;
}

GroupManageNotifier::GroupManageNotifier(ProviderContainer& container, QString groupID, QObject* parent)
    : Notifier<GroupManageState>(GroupManageState{}, parent), container_(container), groupID_(std::move(groupID)) {}

// Filters what the member provider holds at this moment and requests nothing, so the result is as
// fresh as the last loadMembers. Member-list order is kept.
QList<GroupMember> GroupManageNotifier::membersWithRole(GroupRoleType role) const {
    QList<GroupMember> found;
    for (const GroupMember& m : container_.read(groupMembersProvider, groupID_)->state().members)
        if (m.role == role) found.append(m);
    return found;
}

QCoro::Task<> GroupManageNotifier::loadData() {
    const CallGuard guard(this);
    setState(state().copyWith({.isLoading = true}));
    std::optional<QString> firstError;
    try {
        // Must finish before the loaders below, because two of them filter this list; run earlier
        // they would fill in stale or empty results.
        co_await container_.read(groupMembersProvider, groupID_)->loadMembers(groupID_);
        if (!guard) co_return;
        // The muted members are the only ones that wait for the service;
        // the others are taken from the held states at once.
        QCoro::Task<std::optional<QString>> muted = loadMutedMembers();
        // The muted task is already under way here, as a QCoro task starts when it is called. The
        // braces fix the order: admins, all-member mute, whitelist.
        const std::optional<QString> errors[] = {loadAdmins(), loadAllMutedStatus(), loadWhitelistMembers()};
        const std::optional<QString> mutedError = co_await muted;
        if (!guard) co_return;
        // The first failure in this order is the one shown, with the muted list last. If the
        // whitelist and the muted list both fail, the whitelist text wins.
        for (const std::optional<QString>& e : errors)
            if (e && !firstError) firstError = e;
        if (mutedError && !firstError) firstError = mutedError;
        setState(state().copyWith({.isLoading = false}));
    } catch (const std::exception& e) {
        if (!guard) co_return;
        firstError = errorText(e);
    }
    if (firstError) {
        Log::e(QStringLiteral("加载群管理数据失败: ") + *firstError);
        // Comes after the other state changes, since any of them would clear the error. It also
        // ends the loading mark when an exception skipped the line that normally does so.
        setState(state().copyWith({.isLoading = false, .error = QStringLiteral("加载数据失败: ") + *firstError}));
    }
}

// Also clears isLoading, so the administrators can appear while loadData still waits for the muted
// members.
std::optional<QString> GroupManageNotifier::loadAdmins() {
    try {
        setState(state().copyWith({.isLoading = false, .admins = membersWithRole(GroupRoleType::admin)}));
        return std::nullopt;
    } catch (const std::exception& e) {
        return QStringLiteral("加载管理员列表失败: ") + errorText(e);
    }
}

// Failures come back as text instead of an exception, so loadData can weigh them against those of
// the other loaders.
QCoro::Task<std::optional<QString>> GroupManageNotifier::loadMutedMembers() {
    const CallGuard guard(this);
    try {
        const QList<SdkGroupMemberFullInfo> records = co_await GroupManager::getMutedMembers(groupID_);
        // The holder has ended, so there is no state to fill and no error worth reporting.
        if (!guard) co_return std::nullopt;
        QList<GroupMember> muted;
        for (const SdkGroupMemberFullInfo& record : records) muted.append(GroupMember::fromSdkGroupMemberFullInfo(record));
        setState(state().copyWith({.mutedMembers = std::move(muted)}));
        co_return std::nullopt;
    } catch (const std::exception& e) {
        co_return QStringLiteral("加载禁言列表失败: ") + errorText(e);
    }
}

std::optional<QString> GroupManageNotifier::loadAllMutedStatus() {
    try {
        // Read only: the status is as fresh as a detail somebody has loaded.
        bool allMuted = false;
        if (container_.exists(groupDetailProvider, groupID_)) {
            const std::optional<Group>& group = container_.read(groupDetailProvider, groupID_)->state().group;
            // A detail without a loaded group and a group without a known mute setting both count
            // as not muted.
            allMuted = group && group->allMuted.value_or(false);
        }
        setState(state().copyWith({.isAllMuted = allMuted}));
        return std::nullopt;
    } catch (const std::exception& e) {
        return QStringLiteral("加载全员禁言状态失败: ") + errorText(e);
    }
}

std::optional<QString> GroupManageNotifier::loadWhitelistMembers() {
    try {
        setState(state().copyWith({.whitelistMembers = membersWithRole(GroupRoleType::white)}));
        return std::nullopt;
    } catch (const std::exception& e) {
        return QStringLiteral("加载白名单列表失败: ") + errorText(e);
    }
}

QCoro::Task<bool> GroupManageNotifier::reloadMembers() {
    const CallGuard guard(this);
    co_await container_.read(groupMembersProvider, groupID_)->loadMembers(groupID_, true);
    co_return guard.ok();
}

// Shared path of addAdmin and removeAdmin. A refusal by the service is returned with its own text;
// exceptionText is put in front of an exception's message only. The answer tells how the role
// change went, and the text loadAdmins may return is not passed on.
QCoro::Task<GroupActionResult> GroupManageNotifier::setRole(QString userID, int role, QString exceptionText) {
    const CallGuard guard(this);
    try {
        GroupActionResult result = co_await GroupManager::setGroupMemberRole(groupID_, role, userID);
        if (!guard || !result.first) co_return result;
        const bool alive = co_await reloadMembers();
        // The reload suspends as well, so the state may be touched only if the notifier outlived
        // it.
        if (alive) loadAdmins();
        co_return result;
    } catch (const std::exception& e) {
        co_return GroupActionResult{false, exceptionText + errorText(e)};
    }
}

QCoro::Task<GroupActionResult> GroupManageNotifier::addAdmin(QString userID) {
    // Not a coroutine itself: it hands on the task of setRole, whose frame owns the moved id and
    // the text.
    return setRole(std::move(userID), SDK_GROUP_MEMBER_ROLE_ADMIN, QStringLiteral("添加管理员失败: "));
}

QCoro::Task<GroupActionResult> GroupManageNotifier::removeAdmin(QString userID) {
    return setRole(std::move(userID), SDK_GROUP_MEMBER_ROLE_MEMBER, QStringLiteral("移除管理员失败: "));
}

// Catches nothing on purpose of its callers: addWhitelistMember and removeWhitelistMember each
// turn an exception into a text of their own.
QCoro::Task<GroupActionResult> GroupManageNotifier::setWhitelist(QString userID, bool whitelisted) {
    const CallGuard guard(this);
    GroupActionResult result = co_await GroupManager::setGroupMemberWhitelist(groupID_, whitelisted, userID);
    if (!guard || !result.first) co_return result;
    const bool alive = co_await reloadMembers();
    if (alive) loadWhitelistMembers();
    co_return result;
}

QCoro::Task<GroupActionResult> GroupManageNotifier::addWhitelistMember(QString userID) {
    try {
        const GroupActionResult result = co_await setWhitelist(std::move(userID), true);
        // Whatever the service said, the page offers one text.
        if (!result.first) co_return GroupActionResult{false, kWhitelistRefused};
        co_return result;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("添加白名单异常: ") + errorText(e));
        co_return GroupActionResult{false, kWhitelistRefused};
    }
}

QCoro::Task<GroupActionResult> GroupManageNotifier::removeWhitelistMember(QString userID) {
    try {
        // Here a refusal keeps the service's text, unlike when a member is added.
        GroupActionResult result = co_await setWhitelist(std::move(userID), false);
        co_return result;
    } catch (const std::exception& e) {
        co_return GroupActionResult{false, QStringLiteral("移除白名单失败: ") + errorText(e)};
    }
}

QCoro::Task<GroupActionResult> GroupManageNotifier::setAllMuted(bool value) {
    const CallGuard guard(this);
    try {
        GroupActionResult result = co_await GroupManager::setAllMuted(groupID_, value);
        if (!guard || !result.first) co_return result;
        // The page's own flag changes at once and doesn't wait for the detail to load.
        setState(state().copyWith({.isAllMuted = value}));
        // loadAllMutedStatus reads the flag from the detail, so that is refreshed too. The task is
        // not awaited: the answer goes out without waiting for it, and a failed load ends in the
        // detail's own error.
        container_.read(groupDetailProvider, groupID_)->loadGroupInfo(groupID_);
        co_return GroupActionResult{true, std::nullopt};
    } catch (const std::exception& e) {
        co_return GroupActionResult{false, QStringLiteral("设置全员禁言失败: ") + errorText(e)};
    }
}

}  // namespace velora
