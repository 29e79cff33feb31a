#pragma once

#include "domain/contacts/group_member.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace velora {

// A choice of the @ picker: the name to write after "@" and whom it means.
struct AtMemberResult {
    QString displayName;
    std::optional<QString> userID;  // none for everybody
    bool isAtAll = false;

    bool operator==(const AtMemberResult&) const = default;
    static AtMemberResult all() { return {QStringLiteral("所有人"), std::nullopt, true}; }
    // The member's nickname (empty when none), whatever the list shows.
    static AtMemberResult of(const GroupMember& member) { return {member.nickName, member.userID, false}; }
};

// The group's members to pick one to mention, as a sheet over the lower 0.6
// of the window, with a search over display name, group card and user id.
class AtMemberDialog : public WindowCard {
    Q_OBJECT
public:
    AtMemberDialog(QWidget* context, QList<GroupMember> members, bool canAtAll);

    // Opens the picker and completes with the choice, or nothing when it is
    // closed or dismissed.
    static QCoro::Task<std::optional<AtMemberResult>> show(bool canAtAll, QWidget* context,
                                                           QList<GroupMember> members);
    // The members whose display name, group card or user id holds `query`
    // (lower-cased, untrimmed), in their given order; all for an empty one.
    static QList<GroupMember> filter(const QList<GroupMember>& members, const QString& query);

    QLineEdit* searchBox() const { return search_; }
    // The rows shown now (the all-members row first when offered).
    QList<QWidget*> rows() const;
    QLabel* emptyNotice() const { return empty_; }
    void choose(const AtMemberResult& result);

private:
    void refreshRows();
    QWidget* buildRow(const QString& title, const QString& subtitle, QWidget* avatar, const AtMemberResult& result);

    QList<GroupMember> members_;
    bool canAtAll_ = false;
    std::shared_ptr<std::optional<AtMemberResult>> chosen_ = std::make_shared<std::optional<AtMemberResult>>();
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
};

}  // namespace velora
