#pragma once

#include "domain/contacts/group_member.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velora {

class GroupManageNotifier;
class GroupDetailNotifier;
class GroupMembersNotifier;
class ProviderContainer;
class ToggleSwitch;
struct GroupManageState;

// The management body both layouts share: the switches, the administrators
// and the whitelisted members of one group. It checks no role; the service
// refuses what the viewer may not do.
class GroupManageBody : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Desktop, Mobile };
    static constexpr int kMaxAdmins = 10;

    GroupManageBody(ProviderContainer* container, QString groupID, Layout layout, QWidget* parent = nullptr);

    // "loading", "error" or "sections".
    QString page() const;
    ToggleSwitch* muteSwitch() const { return mute_; }
    QLabel* muteLabel() const { return muteLabel_; }
    ToggleSwitch* banSwitch() const { return ban_; }  // null on the narrow layout
    QPushButton* retryButton() const { return retry_; }
    QPushButton* addAdminButton() const { return addAdmin_; }
    QPushButton* addWhitelistButton() const { return addWhitelist_; }
    QLabel* adminHeader() const { return adminHeader_; }
    QLabel* whitelistHeader() const { return whitelistHeader_; }
    // The rows of a section, in order: a tap asks to remove that member.
    QList<QPushButton*> adminRows() const;
    QList<QPushButton*> whitelistRows() const;

    QCoro::Task<> removeAdmin(GroupMember member);
    QCoro::Task<> removeWhitelistMember(GroupMember member);

private:
    void refresh();
    void fillSection(QWidget* card, const QList<GroupMember>& members, const QString& emptyText, bool admins);
    QCoro::Task<> setAllMuted(bool value);
    QCoro::Task<> remove(GroupMember member, bool admin);

    QPointer<ProviderContainer> container_;
    QString groupID_;
    Layout layout_;
    GroupManageNotifier* manage_ = nullptr;
    GroupDetailNotifier* detail_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* retry_ = nullptr;
    ToggleSwitch* mute_ = nullptr;
    QLabel* muteLabel_ = nullptr;
    ToggleSwitch* ban_ = nullptr;
    QLabel* adminHeader_ = nullptr;
    QLabel* whitelistHeader_ = nullptr;
    QPushButton* addAdmin_ = nullptr;
    QPushButton* addWhitelist_ = nullptr;
    QWidget* adminCard_ = nullptr;
    QWidget* whitelistCard_ = nullptr;
};

// Who a picker offers.
enum class GroupMemberPick { Admin, Whitelist };

// The member picker of the management pages, on the shared bottom sheet: 70 %
// of the window high, its handle drags the top edge between 50 % and 90 %.
class GroupMemberPickerSheet : public WindowCard {
    Q_OBJECT
public:
    static constexpr double kStartFraction = 0.7;
    static constexpr double kMinFraction = 0.5;
    static constexpr double kMaxFraction = 0.9;

    static GroupMemberPickerSheet* show(QWidget* context, QString groupID, GroupMemberPick kind);
    static GroupMemberPickerSheet* openSheet(QWidget* context) { return openIn<GroupMemberPickerSheet>(context); }

    // The members the picker offers, in member-list order: the picker's
    // filter, then the search text (not trimmed, case ignored) against the
    // name card, nickname, Velora ID and remark.
    static QList<GroupMember> candidates(GroupMemberPick kind, const QList<GroupMember>& members,
                                         const GroupManageState& manage, const QString& search);

    QLineEdit* searchEdit() const { return search_; }
    QString page() const;  // "loading", "empty" or "list"
    QList<QPushButton*> rows() const;
    QWidget* handle() const { return handle_; }
    double fraction() const { return sheetFraction(); }
    void dragTo(double fraction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GroupMemberPickerSheet(QWidget* context, ProviderContainer* container, QString groupID, GroupMemberPick kind);
    void refresh();
    QCoro::Task<> pick(QString userID);

    QPointer<ProviderContainer> container_;
    QString groupID_;
    GroupMemberPick kind_;
    QWidget* handle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* listHost_ = nullptr;
    int dragStartY_ = -1;
    double dragStartFraction_ = 0;
};

// The management dialog of the desktop group panel: 420 wide, at most 80 %
// of the window high; a click outside closes it.
class DesktopGroupManagePage : public WindowCard {
    Q_OBJECT
public:
    static DesktopGroupManagePage* show(QWidget* context, QString groupID);
    static DesktopGroupManagePage* openDialog(QWidget* context) { return openIn<DesktopGroupManagePage>(context); }
    GroupManageBody* body() const { return body_; }

private:
    DesktopGroupManagePage(QWidget* context, QString groupID);
    GroupManageBody* body_ = nullptr;
};

// The management page of the narrow layout, with its app bar.
class MobileGroupManagePage : public QWidget {
    Q_OBJECT
public:
    MobileGroupManagePage(ProviderContainer* container, QString groupID, QWidget* parent = nullptr);
    GroupManageBody* body() const { return body_; }

private:
    GroupManageBody* body_ = nullptr;
};

}  // namespace velora
