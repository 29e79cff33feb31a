#pragma once

#include "features/profile/data/models/invited_user.h"
#include "features/profile/presentation/pages/invite_user_list.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velora {

class ProviderContainer;
class SelectionMark;

// "选择用户角色": the sheet at the window's bottom offering "普通用户" and
// "白名单用户" for one user, the current role marked. chosenRole() is set when
// an option closed it.
class InviteUserRoleSheet : public WindowCard {
    Q_OBJECT
public:
    InviteUserRoleSheet(QWidget* context, const InvitedUser& user);
    QPushButton* optionButton(const QString& role) const;
    const std::optional<QString>& chosenRole() const { return chosen_; }

private:
    QList<QPushButton*> options_;
    std::optional<QString> chosen_;
};

// "邀请好友": the users bound to the code, searchable, paged as the list
// scrolls; the owner sets a user's role from the user's pill, or many at
// once in the selection mode ("管理").
class InviteCodeDetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPagingDistance = 200;

    explicit InviteCodeDetailPage(ProviderContainer* container, QWidget* parent = nullptr);

    // Whether "全选" and both buttons fit one row of `width` at `scale`.
    static int batchBarNeededWidth(double scale);

    bool isSelectionMode() const { return selectionMode_; }
    const QList<qint64>& selectedIds() const { return selected_; }
    void setSelectionMode(bool on);
    // A row's tap: toggles the user in selection mode (not the owner; the
    // mode ends with the last one), else opens the user's detail page.
    void tapUser(const InvitedUser& user);
    void toggleSelectAll();
    QCoro::Task<> chooseRole(InvitedUser user);
    QCoro::Task<> batchSetRole(QString role);
    QCoro::Task<> refresh();
    void onScroll();

    InviteUserList* list() const { return list_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* leadingButton() const { return leading_; }
    QPushButton* actionButton() const { return action_; }
    QLineEdit* searchEdit() const { return search_; }
    QPushButton* clearButton() const { return clear_; }
    QScrollArea* listArea() const { return scroll_; }
    QWidget* batchBar() const { return batchBar_; }
    QWidget* selectAllButton() const { return selectAll_; }
    SelectionMark* selectAllMark() const { return selectAllMark_; }
    QPushButton* memberButton() const { return toMember_; }
    QPushButton* managerButton() const { return toManager_; }
    // "spinner", "empty" ("暂无邀请好友") or "list".
    QString bodyKind() const;
    // The rows now shown, one per filtered user, in order.
    QList<QWidget*> rows() const { return rows_; }
    // The role pill of row `index`.
    QPushButton* rolePill(int index) const;
    bool showsPagingRow() const;
    // Whether the batch bar shows its three parts in one row.
    bool batchBarIsOneRow() const { return batchOneRow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshSelectionViews();
    void placeBatchBar();
    QWidget* userRow(const InvitedUser& user);
    double textScale() const;

    QPointer<ProviderContainer> container_;
    QPointer<InviteUserList> list_;
    bool selectionMode_ = false;
    QList<qint64> selected_;
    bool batchOneRow_ = true;

    QLabel* title_ = nullptr;
    QPushButton* leading_ = nullptr;
    QPushButton* action_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QWidget* pagingRow_ = nullptr;
    QList<QWidget*> rows_;
    QList<QPushButton*> pills_;
    QWidget* batchBar_ = nullptr;
    QGridLayout* batchGrid_ = nullptr;
    QWidget* selectAll_ = nullptr;
    SelectionMark* selectAllMark_ = nullptr;
    QPushButton* toMember_ = nullptr;
    QPushButton* toManager_ = nullptr;
};

}  // namespace velora
