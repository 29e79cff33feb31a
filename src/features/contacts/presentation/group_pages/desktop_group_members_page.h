#pragma once

#include "domain/contacts/group_member.h"
#include "domain/contacts/group_role_type.h"
#include "platform/clock/clock.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velora {

class ContactIndexBar;
class GroupMembersNotifier;
class ProviderContainer;

// One initial with its members, sorted for display.
struct MemberSection {
    QString initial;
    QList<GroupMember> members;
    bool operator==(const MemberSection&) const = default;
};

// The initials of display names, worked out once per name.
class MemberInitials {
public:
    // "#" for an empty name; otherwise the upper-case letter of the pinyin of
    // the first character of the trimmed name (read as a surname), or "#"
    // when that is no letter A-Z.
    static QString initialOf(const QString& name);
    QString operator()(const QString& name);

private:
    QHash<QString, QString> known_;
};

// The member list of the dialog: a header row per initial followed by its
// members' rows.
class GroupMembersListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, UserIdRole, NickNameRole, RoleRole, FaceUrlRole };

    explicit GroupMembersListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setSections(const QList<MemberSection>& sections);
    // The row of an initial's header, -1 when the list has no such section.
    int headerRow(const QString& initial) const { return headers_.value(initial, -1); }
    std::optional<GroupMember> memberAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        QString initial;  // set on header rows
        std::optional<GroupMember> member;
    };

    QList<Row> rows_;
    QHash<QString, int> headers_;
};

// Every member of one group in a dialog, grouped by initial with an index,
// searchable; in removal mode only the members the viewer may remove, each
// removed after a confirmation.
class DesktopGroupMembersPage : public WindowCard {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 300;
    static constexpr int kScrollMs = 220;

    static DesktopGroupMembersPage* show(QWidget* context, const QString& groupID, bool showRemoveMode);
    static DesktopGroupMembersPage* openDialog(QWidget* context) { return openIn<DesktopGroupMembersPage>(context); }

    // The members of the list, by initial: "A" to "Z", "#" last; inside an
    // initial by lower-cased display name.
    static QList<MemberSection> buildSections(const QList<GroupMember>& members, MemberInitials& initials);
    // The members the viewer may remove: never the owner or the viewer, and
    // an administrator no other administrator.
    static QList<GroupMember> removable(const QList<GroupMember>& members, const QString& viewerID,
                                        std::optional<GroupRoleType> viewerRole);

    QLabel* titleLabel() const { return title_; }
    QLineEdit* searchEdit() const { return search_; }
    QAction* clearAction() const { return clear_; }
    QListView* listView() const { return list_; }
    GroupMembersListModel* model() const { return model_; }
    ContactIndexBar* indexBar() const { return index_; }
    QLabel* countLabel() const { return count_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* retryButton() const { return retry_; }
    // Which body shows: "loading", "error" or "content".
    QString body() const;
    bool showsIndex() const;

    // Scrolls the initial's header to the top over 220 ms; nothing when the
    // list has no such section.
    void scrollToSection(const QString& initial);
    // What a tap on a row does: the detail dialog, or the removal confirmation.
    void activateRow(int row);
    QCoro::Task<> confirmRemoveMember(GroupMember member);

private:
    DesktopGroupMembersPage(QWidget* context, ProviderContainer* container, QString groupID, bool removeMode);
    void refresh();
    void openMemberDetail(const GroupMember& member);

    QPointer<ProviderContainer> container_;
    QPointer<GroupMembersNotifier> members_;
    QString groupID_;
    bool removeMode_;
    MemberInitials initials_;
    ClockTimer searchTimer_;
    ClockTimer scrollFrames_;

    QLabel* title_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* clear_ = nullptr;
    QLabel* count_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QWidget* listArea_ = nullptr;
    QListView* list_ = nullptr;
    GroupMembersListModel* model_ = nullptr;
    ContactIndexBar* index_ = nullptr;
    QLabel* empty_ = nullptr;
};

}  // namespace velora
