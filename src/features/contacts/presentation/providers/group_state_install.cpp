/*
 * Connects chat service events to the group state held in a provider container. Three adapters
 * implement the interfaces the IM core calls; they look up the container and the notifier anew
 * when a call arrives and forward to it. Where nothing is held, an event is dropped and a load
 * request returns a finished task, except that loading the joined-group list creates it. Remark
 * changes go through the register of live member lists instead. The adapters keep no group data of
 * their own.
 */
#include "features/contacts/presentation/providers/group_state_install.h"

#include "im/im_listener/im_state_holders.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace velora {

namespace {

// An already finished task, so callers can await a load without knowing whether anything was held.
QCoro::Task<> noop() { co_return; }

// The member of `family` under `key` when it exists; events never create one.
template <typename T>
T* heldMember(const ContainerRef& ref, const ProviderFamily<T>& family, const QString& key) {
    // The exists test comes before read, because read would create the missing member. The pointer
    // is borrowed: use it within the call and do not store it, since the container may drop the
    // notifier later.
    ProviderContainer* c = ref.get();
    return c && c->exists(family, key) ? c->read(family, key) : nullptr;
}

// The list is read and loaded on demand; changes reach it only once it is held.
class GroupListHolder final : public ImGroupList {
public:
    explicit GroupListHolder(ProviderContainer* container) : container_(container) {}

    QStringList joinedGroupIDs() const override {
        ProviderContainer* c = container_.get();
        // Empty both when no group is joined and when the list is not held yet, so a caller cannot
        // tell the two apart.
        if (!c || !c->exists(groupsProvider)) return {};
        QStringList ids;
        for (const Group& group : c->read(groupsProvider)->state().groups) ids.append(group.groupID);
        return ids;
    }
    QCoro::Task<> loadGroups(bool force) override {
        ProviderContainer* c = container_.get();
        if (!c) return noop();
        // No exists test here: read creates the list on first use, which is how it comes to be
        // held for later events.
        return c->read(groupsProvider)->loadGroups(force);
    }
    void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) override {
        if (GroupsNotifier* list = held()) list->updateGroupFromGroupInfo(groupID, changes);
    }
    void removeGroup(const QString& groupID) override {
        if (GroupsNotifier* list = held()) list->removeGroup(groupID);
    }

private:
    GroupsNotifier* held() const {
        ProviderContainer* c = container_.get();
        return c && c->exists(groupsProvider) ? c->read(groupsProvider) : nullptr;
    }
    ContainerRef container_;
};

// Events reach only the details somebody has opened: an event never creates
// a holder, and every page loads its group when it opens.
class GroupDetailHolders final : public ImGroupDetails {
public:
    explicit GroupDetailHolders(ProviderContainer* container) : container_(container) {}

    void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) override {
        // The detail is keyed by its group, so the id is used for the lookup only and not passed
        // on.
        if (GroupDetailNotifier* detail = held(groupID)) detail->updateGroupFromGroupInfo(changes);
    }
    QCoro::Task<> loadGroupInfo(const QString& groupID) override {
        if (GroupDetailNotifier* detail = held(groupID)) return detail->loadGroupInfo(groupID);
        return noop();
    }
    void onGroupDismissed(const QString& groupID) override {
        if (GroupDetailNotifier* detail = held(groupID)) detail->onGroupDismissed();
    }

private:
    GroupDetailNotifier* held(const QString& groupID) const {
        return heldMember(container_, groupDetailProvider, groupID);
    }
    ContainerRef container_;
};

// Role, owner and reload calls reach only the member lists that exist; a
// remark change reaches every live list, in whichever container holds it.
class GroupMembersHolders final : public ImGroupMembers {
public:
    explicit GroupMembersHolders(ProviderContainer* container) : container_(container) {}

    QCoro::Task<> loadMembers(const QString& groupID, bool refresh) override {
        // The notifier takes the id by value, so the returned task does not depend on the caller's
        // string.
        if (GroupMembersNotifier* list = held(groupID)) return list->loadMembers(groupID, refresh);
        return noop();
    }
    void updateMemberRole(const QString& groupID, const QString& userID, bool isAdministrator) override {
        if (GroupMembersNotifier* list = held(groupID)) list->updateMemberRole(userID, isAdministrator);
    }
    void updateOwnerTransfer(const QString& groupID, const QString& newOwnerID) override {
        if (GroupMembersNotifier* list = held(groupID)) list->updateOwnerTransfer(newOwnerID);
    }
    void updateUserRemarkInAllGroups(const QString& userID, const QString& remark) override {
        ActiveGroupMembersProviders::updateUserRemarkInAllGroups(userID, remark);
    }

private:
    GroupMembersNotifier* held(const QString& groupID) const {
        return heldMember(container_, groupMembersProvider, groupID);
    }
    ContainerRef container_;
};

}  // namespace

void installGroupsState(ProviderContainer* container) {
    // Bound by reference, so the assignments below change the registered set itself. A second call
    // would replace the holders, not add to them.
    ImStateHolders& holders = ImStateHolders::registered();
    holders.groupList = std::make_shared<GroupListHolder>(container);
    holders.groupDetails = std::make_shared<GroupDetailHolders>(container);
    holders.groupMembers = std::make_shared<GroupMembersHolders>(container);
}

}  // namespace velora
