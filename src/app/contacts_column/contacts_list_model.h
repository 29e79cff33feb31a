#pragma once

#include "domain/contacts/contact.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>

namespace velora {

class ContactsState;
class RowPictures;

// The three fixed rows above the friends.
enum class ContactsEntry { newFriends, groups, systemNotices };

// The rows of the contacts column: the three entry rows, then for each index
// letter its header row followed by its friends. A letter's header row is
// its place in the list (what a scroll to the letter aims at).
class ContactsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { entry, header, contact };
    struct Row {
        Kind kind = Kind::entry;
        ContactsEntry entry = ContactsEntry::newFriends;
        QString letter;  // header rows
        Contact contact;  // friend rows
    };
    static constexpr int kEntryHeight = 60;
    static constexpr int kFaceBound = 96;  // the loaded pictures' size (48 at 2×)

    explicit ContactsListModel(QObject* parent = nullptr);

    // Entry rows, then the grouped friends of `state` in index order.
    // `withFriends` false leaves the entry rows alone.
    void setState(const ContactsState& state, bool withFriends);
    void setRequestBadge(int unreadCount);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Row* rowAt(int row) const;
    std::optional<Contact> contactAt(int row) const;
    // The header row of `letter`, or -1.
    int headerRow(const QString& letter) const { return headers_.value(letter, -1); }
    QStringList letters() const { return letters_; }
    int requestBadge() const { return badge_; }
    // The entry row's label and the badge text of the new-friends row ("" when none).
    static QString entryLabel(ContactsEntry entry);
    static QString badgeText(int unreadCount);

private:
    QList<Row> rows_;
    QHash<QString, int> headers_;
    QStringList letters_;
    int badge_ = 0;
};

// Draws the rows of a ContactsListModel: entry rows with their icon and
// badge, ContactGroupHeader and ContactItem, whose face is loaded while the
// row shows it.
class ContactsListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ContactsListDelegate(QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowPictures* faces_;
};

}  // namespace velora
