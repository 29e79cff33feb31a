/*
 * Keeps the picked friends and turns them into a group in two service steps: a check of which
 * friendships are mutual, then the creation itself. Each step can end the run early; the error
 * then goes both into the state for the page and into the returned result, and the selection stays
 * for another try. Success resets the state and starts a reload of the joined groups.
 */
#include "features/contacts/presentation/providers/create_group_provider.h"

#include "im/im_managers/friendship_manager.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/liveness.h"
#include "platform/state/provider_container.h"

#include <algorithm>

namespace velora {

CreateGroupState CreateGroupState::copyWith(std::optional<bool> isCreating_, std::optional<QString> error_,
                                            std::optional<QList<Contact>> selectedMembers_) const {
    // Starts from a blank state, so each field has to be filled in here; an error that is not
    // passed on is thereby cleared.
    CreateGroupState next;
    next.isCreating = isCreating_.value_or(isCreating);
    next.error = std::move(error_);
    next.selectedMembers = selectedMembers_ ? std::move(*selectedMembers_) : selectedMembers;
    return next;
}

CreateGroupNotifier::CreateGroupNotifier(ProviderContainer& container, QObject* parent)
    : Notifier<CreateGroupState>(CreateGroupState{}, parent), container_(container) {}

// Only an absent nickname is replaced; "Lin" gives "Lin创建的群聊".
QString CreateGroupNotifier::groupNameFor(const std::optional<QString>& nickname) {
    return nickname.value_or(QStringLiteral("用户")) + QStringLiteral("创建的群聊");
}

QCoro::Task<GroupCreateResult> CreateGroupNotifier::createGroup() {
    if (!state().canSubmit()) co_return GroupCreateResult{false, kNothingSelected, std::nullopt};
    const CallGuard guard(this);
    // Set before the first co_await, so a second call made during the creation finds canSubmit()
    // false and stops.
    setState(state().copyWith(true, std::nullopt));

    // The id and the name are taken out before the first co_await, so nothing after it depends on
    // this reference.
    const UserInfoState& me = container_.read(userInfoProvider)->state();
    const QString myID = me.userId.value_or(QString());
    const QString name = groupNameFor(me.nickname);
    QList<Contact> candidates;
    for (const Contact& contact : state().selectedMembers)
        if (contact.userID != myID) candidates.append(contact);
    QStringList candidateIDs;
    for (const Contact& contact : candidates) candidateIDs.append(contact.userID);

    const auto filter = co_await FriendshipManager::filterBidirectionalFriendUserIDs(candidateIDs);
    if (!guard) co_return GroupCreateResult{false, kFriendCheckFailed, std::nullopt};
    // No value means that the check itself failed, unlike an answer that lists no valid user.
    if (!filter) {
        setState(state().copyWith(false, kFriendCheckFailed));
        co_return GroupCreateResult{false, kFriendCheckFailed, std::nullopt};
    }
    // Walks the candidates rather than the answer, which keeps the order in which they were
    // picked.
    QList<Contact> members;
    for (const Contact& contact : candidates)
        if (filter->validUserIDs.contains(contact.userID)) members.append(contact);
    if (members.isEmpty()) {
        setState(state().copyWith(false, kNoValidMembers));
        co_return GroupCreateResult{false, kNoValidMembersDetail, std::nullopt};
    }

    GroupCreateResult created = co_await GroupManager::createGroup(name, members);
    // The group may exist by now although the notifier is gone, so the service's own result is
    // returned and no state is touched.
    if (!guard) co_return created;
    if (!created.success) {
        setState(state().copyWith(false, created.error));
        co_return created;
    }
    setState(CreateGroupState{});
    // Not awaited: the caller gets its result without waiting for the list.
    container_.read(groupsProvider)->loadGroups(true);
    co_return GroupCreateResult{true, std::nullopt, created.groupID};
}

void CreateGroupNotifier::setMembers(const QList<Contact>& members) {
    // The absent error clears the message of an earlier attempt, while isCreating keeps its value.
    setState(state().copyWith(std::nullopt, std::nullopt, members));
}

void CreateGroupNotifier::clearMembers() { setMembers({}); }

void CreateGroupNotifier::addMember(const Contact& contact) {
    const QList<Contact>& selected = state().selectedMembers;
    if (std::any_of(selected.begin(), selected.end(), [&](const Contact& c) { return c.userID == contact.userID; }))
        return;
    // Edits a copy, since selected refers to the list inside the current state.
    QList<Contact> next = selected;
    next.append(contact);
    setMembers(next);
}

void CreateGroupNotifier::removeMember(const QString& userID) {
    QList<Contact> next;
    for (const Contact& contact : state().selectedMembers)
        if (contact.userID != userID) next.append(contact);
    setMembers(next);
}

}  // namespace velora
