#pragma once

#include "domain/contacts/contact.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velora {

class ContactsNotifier;
class NetworkImageCache;
class ProviderContainer;
class RowPictures;
class SelectionMark;

// The friends offered by the picker, one row per index letter followed by
// that letter's friends; the selection marks come from the picker.
class LetteredFriendsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, UserIdRole, SelectedRole, FaceUrlRole };

    explicit LetteredFriendsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // The letters in index order, each with its friends in list order.
    void setFriends(const QList<Contact>& friends);
    void setSelected(const QSet<QString>* selected) { selected_ = selected; }
    // Every row's mark is drawn again.
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The friend of a row, or nothing for a letter row.
    std::optional<Contact> friendAt(int row) const;

private:
    struct Row {
        QString letter;  // set on letter rows
        std::optional<Contact> contact;
    };

    QList<Row> rows_;
    const QSet<QString>* selected_ = nullptr;
};

// Letter rows as small grey captions; friend rows as selection mark, avatar
// (loaded while the row shows it) and name.
class LetteredFriendsDelegate final : public QStyledItemDelegate {
public:
    explicit LetteredFriendsDelegate(QObject* parent = nullptr, int avatarSize = 36, double radius = 4);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int avatarSize_;
    double radius_;
    RowPictures* faces_;
};

// The friend picker for inviting into a group: a centred card (420 wide, at
// most 80 % of the window's height) in which the user ticks friends who are
// not excluded. The selection survives searching.
class SelectFriendsBottomSheet : public WindowCard {
    Q_OBJECT
public:
    // Completes with the chosen friends, in friend-list order, or with nothing
    // when the sheet was closed without choosing. The shared search keyword
    // is empty when the sheet opens and when it closes.
    static QCoro::Task<std::optional<QList<Contact>>> show(QWidget* context, QStringList excludedIds, QString groupId);
    static SelectFriendsBottomSheet* openDialog(QWidget* context) { return openIn<SelectFriendsBottomSheet>(context); }

    QLineEdit* searchEdit() const { return search_; }
    QListView* listView() const { return list_; }
    LetteredFriendsModel* model() const { return model_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    bool isAllSelected() const;
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* closeButton() const { return close_; }
    // Which page shows: "loading", "empty" or "list".
    QString page() const;
    const QList<QString>& selectedIds() const { return selectedOrder_; }
    const QList<Contact>& listed() const { return listed_; }
    const QString& groupId() const { return groupId_; }

private:
    SelectFriendsBottomSheet(QWidget* context, ProviderContainer* container, QStringList excludedIds, QString groupId);
    void refresh();
    void updateSelectionViews();
    void toggle(const QString& userID);
    void toggleAll();
    void confirm();
    void setSelection(const QList<QString>& ids);

    QPointer<ContactsNotifier> contacts_;
    QSet<QString> excluded_;
    QString groupId_;
    QList<Contact> listed_;
    QList<QString> selectedOrder_;
    QSet<QString> selected_;
    std::optional<QList<Contact>> chosen_;

    QPushButton* close_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QListView* list_ = nullptr;
    LetteredFriendsModel* model_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    SelectionMark* selectAllMark_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace velora
