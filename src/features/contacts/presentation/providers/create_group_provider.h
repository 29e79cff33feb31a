#pragma once

#include "im/im_managers/group_manager.h"
#include "domain/contacts/contact.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// The friends picked for a new group.
struct CreateGroupState {
    bool isCreating = false;
    std::optional<QString> error;
    QList<Contact> selectedMembers;  // in the order picked

    bool canSubmit() const { return !selectedMembers.isEmpty() && !isCreating; }
    // An absent isCreating or selection keeps its value; the error is always the one given.
    CreateGroupState copyWith(std::optional<bool> isCreating = std::nullopt, std::optional<QString> error = std::nullopt,
                              std::optional<QList<Contact>> selectedMembers = std::nullopt) const;

    bool operator==(const CreateGroupState&) const = default;
};

// Picks friends and creates a group from them; named after the signed-in user.
class CreateGroupNotifier : public Notifier<CreateGroupState> {
    Q_OBJECT
public:
    static inline const QString kNothingSelected = QStringLiteral("请选择至少一个群成员");
    static inline const QString kFriendCheckFailed = QStringLiteral("好友关系校验失败，请稍后重试");
    static inline const QString kNoValidMembers = QStringLiteral("没有有效的群成员");
    static inline const QString kNoValidMembersDetail = QStringLiteral("没有有效的群成员（已过滤自己和非双向好友成员）");

    explicit CreateGroupNotifier(ProviderContainer& container, QObject* parent = nullptr);

    // The nickname (or "用户" when there is none) followed by "创建的群聊".
    static QString groupNameFor(const std::optional<QString>& nickname);

    // Creates the group from the selected two-way friends other than me; on
    // success the selection empties and the joined-group list reloads.
    QCoro::Task<GroupCreateResult> createGroup();

    void setMembers(const QList<Contact>& members);
    void clearMembers();
    // Appends unless a contact with the same user id is selected.
    void addMember(const Contact& contact);
    void removeMember(const QString& userID);

private:
    ProviderContainer& container_;
};

// Not kept alive: a new selection page starts from nothing selected.
inline const Provider<CreateGroupNotifier> createGroupProvider{
    QStringLiteral("createGroupProvider"),
    [](ProviderContainer& container) { return new CreateGroupNotifier(container); },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

}  // namespace velora
