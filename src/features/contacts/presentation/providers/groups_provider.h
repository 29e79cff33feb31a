#pragma once

#include "domain/contacts/group.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_group_tips.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// The groups the signed-in user has joined, each with the user's own role.
struct GroupsState {
    QList<Group> groups;
    bool isLoading = false;
    std::optional<QString> error;  // set only by a failed load
    QString searchKeyword;

    // An absent value keeps the field; isLoading is kept, the error dropped.
    GroupsState copyWith(std::optional<QList<Group>> groups = std::nullopt,
                         std::optional<QString> searchKeyword = std::nullopt) const;
    // All groups without a keyword; else those whose shown name or id holds it (any letter case).
    QList<Group> filteredGroups() const;

    bool operator==(const GroupsState&) const = default;
};

// The joined-group list of one state container.
class GroupsNotifier : public Notifier<GroupsState> {
    Q_OBJECT
public:
    explicit GroupsNotifier(ProviderContainer& container, QObject* parent = nullptr);

    // Whether a load with `force` runs for `state`: forced, nothing held, or a
    // held group whose own role is not known.
    static bool shouldLoad(const GroupsState& state, bool force);

    // Loads the joined groups and fills in the own roles; failures end in
    // `error` with the old list kept. Every load that runs empties the
    // keyword; of overlapping loads the newest sets the list, and every call
    // (a skipped one and a superseded one too) ends only when no load runs,
    // so its caller reads the newest list.
    QCoro::Task<> loadGroups(bool force = false);
    // Applies one event's changes (name, notice, avatar, mute-all) to the listed group.
    void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes);
    void removeGroup(const QString& groupID);

    QCoro::Task<> refresh();
    void search(const QString& keyword);
    void clearSearch() { search(QString()); }
    // Quits the group in the chat service; on success drops it from the list.
    QCoro::Task<bool> quitGroup(QString groupID);

Q_SIGNALS:
    // The newest load ended (its state is set).
    void loadSettled();

private:
    // Ends once no load runs (at once when none does).
    QCoro::Task<> loadsSettled();

    ProviderContainer& container_;
    Generation loads_;
    bool loadRunning_ = false;
};

inline const ProviderOptions kGroupsProviderOptions{.keepAlive = true, .resetOnSignOut = true};

inline const Provider<GroupsNotifier> groupsProvider{
    QStringLiteral("groupsProvider"), [](ProviderContainer& container) { return new GroupsNotifier(container); },
    kGroupsProviderOptions};

// The signed-in user's chat id from the sign-in state; empty when signed out.
QString signedInChatUserID(ProviderContainer& container);

}  // namespace velora
