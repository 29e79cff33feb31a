/*
 * Turns a contacts state into one flat list of rows and paints them. The model's constructor lays
 * down the entry rows, and a later state change keeps these and rebuilds the letter headers and
 * friends below them. The delegate doesn't go through data roles: it fetches the row itself by
 * number and picks the height and painting from its kind. The badge count lives beside the rows in
 * the model and is read when the new-friends row is painted.
 */
#include "app/contacts_column/contacts_list_model.h"

#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/widgets/contact_list_views.h"
#include "shared/widgets/badge/badge_count.h"
#include "shared/widgets/picture_wants.h"
#include "shared/widgets/shell_assets.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velora {

namespace {

constexpr int kEntryIcon = 40;

struct EntryLook {
    const char* icon;
    QColor color;
};

EntryLook lookOf(ContactsEntry entry) {
    switch (entry) {
    case ContactsEntry::newFriends: return {"assets/icons/message_add_friend.svg", QColor(0xFA, 0x9D, 0x3B)};
    case ContactsEntry::groups: return {"assets/icons/message_start_group.svg", QColor(0x07, 0xC1, 0x60)};
    case ContactsEntry::systemNotices: return {"assets/icons/ui/megaphone.svg", QColor(0x00, 0x93, 0xFF)};
    }
    return {"", QColor()};
}

}  // namespace

// The order matters: setRequestBadge repaints row 0 for the new-friends badge, and setState keeps
// the first three rows as they stand.
ContactsListModel::ContactsListModel(QObject* parent) : QAbstractListModel(parent) {
    for (ContactsEntry e : {ContactsEntry::newFriends, ContactsEntry::groups, ContactsEntry::systemNotices})
        rows_.append(Row{Kind::entry, e, {}, {}});
}

QString ContactsListModel::entryLabel(ContactsEntry entry) {
    switch (entry) {
    case ContactsEntry::newFriends: return QStringLiteral("新的朋友");
    case ContactsEntry::groups: return QStringLiteral("群聊");
    case ContactsEntry::systemNotices: return QStringLiteral("系统通知");
    }
    return {};
}

// Counts below 1, negative ones included, give an empty text.
QString ContactsListModel::badgeText(int unreadCount) {
    return unreadCount >= 1 ? BadgeCount::textFor(unreadCount, 99) : QString();
}

// Rebuilds all friend rows inside a model reset, so indexes and row pointers taken earlier no
// longer hold. With two friends under A and one under B, the header of A is row 3, its friends are
// rows 4 and 5, the header of B is row 6 and its friend row 7.
void ContactsListModel::setState(const ContactsState& state, bool withFriends) {
    beginResetModel();
    // Cuts the list back to the entry rows the constructor added; a fourth entry needs this number
    // changed too.
    rows_.resize(3);
    headers_.clear();
    letters_.clear();
    if (withFriends) {
        const QList<ContactGroup> groups = state.groupedContacts();
        const QStringList initials = state.sortedInitials();
        for (const QString& letter : initials) {
            // The initials set the order and the groups supply the friends. A letter without a
            // group is skipped, so it gets neither a header nor a place in letters_.
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [&letter](const ContactGroup& g) { return g.letter == letter; });
            if (group == groups.end()) continue;
            // Must come before the append: the current size is the row number the header is about
            // to take.
            headers_.insert(letter, int(rows_.size()));
            letters_.append(letter);
            // The entry value in header and friend rows is filler, so a reader has to check the
            // kind before using it.
            rows_.append(Row{Kind::header, ContactsEntry::newFriends, letter, {}});
            for (const Contact& c : group->contacts) rows_.append(Row{Kind::contact, ContactsEntry::newFriends, {}, c});
        }
    }
    endResetModel();
}

void ContactsListModel::setRequestBadge(int unreadCount) {
    if (badge_ == unreadCount) return;
    badge_ = unreadCount;
    // The badge is not a data role; the signal is there to make the view repaint row 0, where the
    // delegate reads the new count.
    Q_EMIT dataChanged(index(0), index(0));
}

// A flat list has no children, so a valid parent has zero rows.
int ContactsListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// The pointer leads into rows_ and holds until the next setState. Row -1, which an invalid index
// gives, yields null like any other row out of range.
const ContactsListModel::Row* ContactsListModel::rowAt(int row) const {
    return row >= 0 && row < rows_.size() ? &rows_.at(row) : nullptr;
}

// Hands out a copy, which stays usable after the rows are rebuilt.
std::optional<Contact> ContactsListModel::contactAt(int row) const {
    const Row* r = rowAt(row);
    if (!r || r->kind != Kind::contact) return std::nullopt;
    return r->contact;
}

QVariant ContactsListModel::data(const QModelIndex& index, int role) const {
    const Row* row = rowAt(index.row());
    if (!row || role != Qt::DisplayRole) return {};
    switch (row->kind) {
    case Kind::entry: return entryLabel(row->entry);
    case Kind::header: return row->letter;
    case Kind::contact: return row->contact.displayName();
    }
    return {};
}

// ---------------------------------------------------------------- delegate

ContactsListDelegate::ContactsListDelegate(QObject* parent)
    : QStyledItemDelegate(parent), faces_(new RowPictures(this)) {}

QSize ContactsListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The cast is unchecked, here and in paint: the view's model must be a ContactsListModel
    // itself, not a proxy over one.
    const auto* model = static_cast<const ContactsListModel*>(index.model());
    const ContactsListModel::Row* row = model->rowAt(index.row());
    if (!row) return {};
    switch (row->kind) {
    case ContactsListModel::Kind::entry: return QSize(0, ContactsListModel::kEntryHeight);
    case ContactsListModel::Kind::header: return QSize(0, ContactGroupHeader::kHeight);
    case ContactsListModel::Kind::contact: return QSize(0, ContactItem::kHeight);
    }
    return {};
}

void ContactsListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const ContactsListModel*>(index.model());
    const ContactsListModel::Row* row = model->rowAt(index.row());
    if (!row) return;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    if (row->kind == ContactsListModel::Kind::header) {
        ContactGroupHeader::paint(*p, option.rect, row->letter, option.font);
        return;
    }
    if (row->kind != ContactsListModel::Kind::contact) faces_->drop(index);
    if (row->kind == ContactsListModel::Kind::contact) {
        // The picture arrives later, and the rows are drawn again.
        const QImage face =
            faces_->picture(qobject_cast<const QAbstractItemView*>(option.widget), index, row->contact.faceUrl,
                            QSize(ContactsListModel::kFaceBound, ContactsListModel::kFaceBound));
        ContactItem::paint(*p, option.rect, row->contact, face, option.font, dpr, hovered);
        return;
    }

    // The view uses one painter for its rows, so the font, pen and antialiasing set below are
    // undone by the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (hovered) p->fillRect(r, QColor(0xF5, 0xF6, 0xF8));
    const EntryLook look = lookOf(row->entry);
    // QRect::center rounds down, hence the + 1. For a row from 0 with height 60 the centre is 29,
    // so the icon starts at 30 - 20 = 10 and leaves 10 pixels above and below.
    const QRectF icon(r.left() + ContactItem::kPadding, r.center().y() + 1 - kEntryIcon / 2.0, kEntryIcon, kEntryIcon);
    QPainterPath square;
    square.addRoundedRect(icon, 8, 8);
    p->fillPath(square, look.color);
    const QPixmap glyph = assetPixmap(QString::fromLatin1(look.icon), QSize(22, 22), dpr, QColor(Qt::white));
    if (!glyph.isNull()) p->drawPixmap(QPointF(icon.center().x() - 11, icon.center().y() - 11), glyph);

    QFont font = option.font;
    font.setPixelSize(15);
    p->setFont(font);
    p->setPen(QColor(0x1A, 0x1A, 0x1A));
    const int left = int(icon.right()) + 12;
    p->drawText(QRect(left, r.top(), r.right() - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                ContactsListModel::entryLabel(row->entry));
    if (row->entry == ContactsEntry::newFriends && model->requestBadge() >= 1) {
        const QString text = ContactsListModel::badgeText(model->requestBadge());
        const QSize size = BadgeCount::sizeFor(text, 1.0, option.font);
        const QRectF badge(r.right() - ContactItem::kPadding - size.width(), r.center().y() + 1 - size.height() / 2.0,
                           size.width(), size.height());
        BadgeCount::paint(*p, badge, text, BadgeCount::kDefaultColor, 1.0, option.font);
    }
    p->restore();
}

}  // namespace velora
