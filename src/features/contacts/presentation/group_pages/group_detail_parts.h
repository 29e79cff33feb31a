#pragma once

#include "domain/contacts/group_member.h"
#include "features/contacts/presentation/group_pages/group_detail_rules.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velora {

class ProviderContainer;
class Router;
class Spinner;

// The pieces of the group detail pages that more than one layout builds.
namespace GroupDetailParts {

// A white rounded panel; `layout` receives its column.
QWidget* card(QWidget* parent, const QString& name, QVBoxLayout** layout);
// The thin grey line between the rows of a card.
QWidget* divider(QWidget* parent);
// A row with a title, an optional grey value and the "›" arrow.
QPushButton* arrowRow(QWidget* parent, const QString& name, const QString& title, const QString& value = {});
// A row with a title and a switch named `name` that shows `on`; a click calls
// `onToggle` and leaves the switch to the next redraw.
QWidget* switchRow(QWidget* parent, const QString& name, const QString& title, bool on,
                   std::function<void()> onToggle);
// A red centred label across the card, 52 high ("退出群聊", "解散群聊" …).
QPushButton* actionRow(QWidget* parent, const QString& name, const QString& title);
// The five equal cells of the member strip; the cells are named
// "memberCell<n>", "memberAdd" and "memberRemove".
QWidget* memberGrid(QWidget* parent, const QList<MemberGridCell>& cells, std::function<void()> onAdd,
                    std::function<void()> onRemove);
// The borderless one-line group-name field: 20 characters at most.
QLineEdit* groupNameEdit(QWidget* parent);
// The "保留聊天记录" tick row of the quit dialogs; `mark` receives its box.
QPushButton* keepHistoryBox(QWidget* parent, QLabel** mark);
// Ticked: a blue disc with a tick; otherwise an empty ring.
void paintKeepMark(QLabel* mark, bool ticked);
// The router of the main window that holds `widget` (the outermost one, past
// any nested navigator), or nullptr.
Router* mainRouter(const QWidget* widget);

}  // namespace GroupDetailParts

// "修改我的群昵称": one field of at most 20 characters.
class GroupNameCardDialog : public WindowCard {
    Q_OBJECT
public:
    // The trimmed text after "确定" (may be empty), nothing otherwise.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString nameCard);
    static GroupNameCardDialog* openDialog(QWidget* context) { return openIn<GroupNameCardDialog>(context); }
    QLineEdit* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    GroupNameCardDialog(QWidget* context, const QString& nameCard);
    QLineEdit* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// A centred spinner over the window that nothing but the caller closes.
class BusyCard : public WindowCard {
    Q_OBJECT
public:
    static BusyCard* show(QWidget* context);
    static BusyCard* openCard(QWidget* context) { return openIn<BusyCard>(context); }
    void close() { finish(false); }

private:
    explicit BusyCard(QWidget* context);
};

// "选择新群主": one row per candidate; a click on a row answers it.
class GroupTransferDialog : public WindowCard {
    Q_OBJECT
public:
    static QCoro::Task<std::optional<GroupMember>> ask(QWidget* context, QList<GroupMember> candidates);
    static GroupTransferDialog* openDialog(QWidget* context) { return openIn<GroupTransferDialog>(context); }
    const QList<QPushButton*>& rows() const { return rows_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    GroupTransferDialog(QWidget* context, QList<GroupMember> candidates);
    QList<GroupMember> candidates_;
    QList<QPushButton*> rows_;
    QPushButton* cancel_ = nullptr;
    std::optional<GroupMember> chosen_;
};

// The flows the group detail pages share. Each takes the view it runs for;
// once that view is gone nothing more is shown.
namespace GroupDetailFlows {

// The name-card dialog, then a modal spinner while the card is saved.
QCoro::Task<> editMyNameCard(QWidget* view, QString groupID);
// Confirms, clears the group's history on the service and then the loaded
// messages. A refusal keeps the loaded messages and says "清除失败".
QCoro::Task<> clearChatHistory(QWidget* view, QString groupID);
// Confirms and dismisses the group; true once it is dismissed.
QCoro::Task<bool> disbandGroup(QWidget* view, QString groupID, QString groupName);
// Picks a candidate, confirms and hands the group over.
QCoro::Task<> transferGroup(QWidget* view, QString groupID);

}  // namespace GroupDetailFlows

}  // namespace velora
