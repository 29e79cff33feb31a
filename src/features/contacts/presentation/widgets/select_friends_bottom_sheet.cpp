/*
 * Runs a picker in which friends, grouped under letters, are ticked and handed back as a list.
 * show() presents the sheet and waits for it to finish; confirm() stores the chosen contacts
 * first, so that show() can read them afterwards. The search field only passes its keyword to the
 * contacts notifier, whose changes come back through refresh(), which rebuilds the listed friends
 * and the model's rows. Ticks go through setSelection() instead, which leaves the rows alone and
 * has the marks, the count and the buttons updated. The model reads the ticks from the sheet's own
 * set, and the delegate asks the model for them while painting.
 */
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"

#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/picture_wants.h"
#include "shared/widgets/controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace velora {

namespace {

constexpr int kLetterRowHeight = 28;
constexpr int kFriendRowHeight = 56;
constexpr int kPictureSize = 96;  // fetched once, drawn at any avatar size

QPushButton* barButton(QWidget* parent, const QString& name, const QString& text, const QString& style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(36);
    button->setStyleSheet(style);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- delegate

LetteredFriendsDelegate::LetteredFriendsDelegate(QObject* parent, int avatarSize, double radius)
    : QStyledItemDelegate(parent), avatarSize_(avatarSize), radius_(radius), faces_(new RowPictures(this)) {}

// Asks for no width of its own. A friend row keeps 10 pixels over the avatar's size but is at
// least 56 high: an avatar of 36 gives max(56, 46) = 56, one of 60 gives 70.
QSize LetteredFriendsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return QSize(0, index.data(LetteredFriendsModel::IsHeaderRole).toBool() ? kLetterRowHeight
                                                                          : std::max(kFriendRowHeight, avatarSize_ + 10));
}

// The painter goes on to other rows, so both ways out restore what save() kept. In a row that
// starts at 0 and is 420 wide, the mark spans 20 to 40, an avatar of 36 spans 52 to 88, and the
// name starts at 100 and ends about 20 short of the right edge.
void LetteredFriendsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.data(LetteredFriendsModel::IsHeaderRole).toBool()) {
        // A model reset can put a letter where a friend was, so the row pictures are told that
        // this index no longer shows one.
        faces_->drop(index);
        QFont font = option.font;
        font.setPixelSize(12);
        p->setFont(font);
        p->setPen(QColor(0x9E, 0x9E, 0x9E));
        p->drawText(r.adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(0xF5, 0xF6, 0xF8));
    const int midY = r.center().y();
    SelectionMark::paintMark(*p, QRectF(r.left() + 20, midY - 10, 20, 20),
                             index.data(LetteredFriendsModel::SelectedRole).toBool());

    const QRectF face(r.left() + 52, midY - avatarSize_ / 2.0, avatarSize_, avatarSize_);
    QPainterPath clip;
    clip.addRoundedRect(face, radius_, radius_);
    p->setClipPath(clip);
    // Loaded while the row shows it; the row is drawn again once it is there.
    const QImage picture =
        faces_->picture(qobject_cast<const QAbstractItemView*>(option.widget), index,
                        index.data(LetteredFriendsModel::FaceUrlRole).toString(), QSize(kPictureSize, kPictureSize));
    if (!picture.isNull()) {
        p->drawImage(face, picture);
    } else {
        // No picture yet, or none at all: a coloured tile with an initial, both derived from the
        // shown name.
        p->fillRect(face, UserAvatar::colorFor(text));
        QFont font = option.font;
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        p->setFont(font);
        p->setPen(Qt::white);
        p->drawText(face, Qt::AlignCenter, UserAvatar::initialFor(text));
    }
    // The name lies outside the avatar, so it would be invisible with the clip still on.
    p->setClipping(false);

    QFont font = option.font;
    font.setPixelSize(14);
    // Must be set before the name is elided, because fontMetrics() measures with the painter's
    // current font.
    p->setFont(font);
    p->setPen(QColor(0x1A, 0x1A, 0x1A));
    const QRect nameRect(int(face.right()) + 12, r.top(), r.right() - int(face.right()) - 32, r.height());
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(text, Qt::ElideRight, nameRect.width()));
    p->restore();
}

// ---------------------------------------------------------------- model

void LetteredFriendsModel::setFriends(const QList<Contact>& friends) {
    // letters and groups are parallel lists, filled in the order the letters are first met.
    // Friends with the letters B, A, B give letters [B, A] and groups [[first, third], [second]].
    // If A sorts before B, order becomes [1, 0] and the rows read A, second, B, first, third.
    QList<QString> letters;
    QList<QList<Contact>> groups;
    for (const Contact& c : friends) {
        const QString letter = c.pinyin();
        const qsizetype at = letters.indexOf(letter);
        if (at < 0) {
            letters.append(letter);
            groups.append(QList<Contact>{c});
        } else {
            groups[at].append(c);
        }
    }
    QList<qsizetype> order(letters.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions rather than the letters themselves, so each letter stays paired with its
    // group. Being stable, it leaves letters that compare as equal in the order they were met.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return ContactsState::compareInitials(letters.at(a), letters.at(b)) < 0;
    });

    beginResetModel();
    rows_.clear();
    for (qsizetype g : order) {
        // The missing contact is what makes this a letter row; data() and friendAt() tell the two
        // kinds apart by that alone.
        rows_.append(Row{letters.at(g), std::nullopt});
        for (const Contact& c : groups.at(g)) rows_.append(Row{QString(), c});
    }
    endResetModel();
}

// The ticks live outside the model, so it cannot notice a change itself and has to be told. With
// no rows there is no valid first or last index to announce.
void LetteredFriendsModel::selectionChanged() {
    if (rows_.isEmpty()) return;
    Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {SelectedRole});
}

// The list is flat: a row has no children.
int LetteredFriendsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

// Any row out of range, such as the -1 of an invalid index, gives nothing, just as a letter row
// does.
std::optional<Contact> LetteredFriendsModel::friendAt(int row) const {
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    return rows_.at(row).contact;
}

QVariant LetteredFriendsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.contact ? row.contact->displayName() : row.letter;
    case IsHeaderRole: return !row.contact.has_value();
    case UserIdRole: return row.contact ? row.contact->userID : QString();
    // False for letter rows, and for every row until setSelected() has supplied a set.
    case SelectedRole: return row.contact && selected_ && selected_->contains(row.contact->userID);
    case FaceUrlRole: return row.contact ? row.contact->faceUrl : QString();
    default: return {};
    }
}

// ---------------------------------------------------------------- sheet

SelectFriendsBottomSheet::SelectFriendsBottomSheet(QWidget* context, ProviderContainer* container,
                                                   QStringList excludedIds, QString groupId)
    : WindowCard(context, Options{.cardWidth = 420,
                                  .maxHeightFraction = 0.8,
                                  .cardName = QStringLiteral("selectFriendsCard")}),
      excluded_(excludedIds.begin(), excludedIds.end()),
      groupId_(std::move(groupId)) {
    setObjectName(QStringLiteral("selectFriendsSheet"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 18, 0, 16);
    col->setSpacing(0);

    close_ = DialogParts::closeButton(card());
    auto* title = DialogParts::titleRow(card(), QStringLiteral("选择联系人"), close_, true);
    title->setContentsMargins(20, 0, 16, 0);
    col->addLayout(title);
    col->addSpacing(14);

    search_ = DialogParts::searchField(card(), QStringLiteral("selectFriendsSearch"), QStringLiteral("搜索"));
    search_->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 0);
    searchRow->addWidget(search_);
    col->addLayout(searchRow);
    col->addSpacing(8);

    pages_ = new QStackedWidget(card());
    auto* loading = new QWidget(pages_);
    loading->setObjectName(QStringLiteral("loading"));
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, loading), 0, Qt::AlignCenter);
    auto* empty = DialogParts::plainLabel(pages_, QStringLiteral("empty"), QStringLiteral("暂无好友"),
                                          QStringLiteral("font-size:14px;color:#9E9E9E;"));
    empty->setAlignment(Qt::AlignCenter);
    list_ = DialogParts::plainList(pages_, QStringLiteral("list"));
    // Letter rows and friend rows differ in height, so the view must ask for each row's size
    // instead of reusing the first one.
    list_->setUniformItemSizes(false);
    list_->setItemDelegate(new LetteredFriendsDelegate(list_));
    model_ = new LetteredFriendsModel(list_);
    // The model keeps this pointer, so changes to the selection must be assigned into selected_
    // itself; each one then needs selectionChanged() to be seen.
    model_->setSelected(&selected_);
    list_->setModel(model_);
    // refresh() picks pages by number, so the order matters: 0 loading, 1 empty, 2 list. page()
    // reports the object name of the current one.
    pages_->addWidget(loading);
    pages_->addWidget(empty);
    pages_->addWidget(list_);
    pages_->setMinimumHeight(320);
    col->addWidget(pages_, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 0);
    bar->setSpacing(12);
    selectAll_ = barButton(card(), QStringLiteral("selectFriendsAll"), QString(),
                           QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto* allLayout = new QHBoxLayout(selectAll_);
    allLayout->setContentsMargins(0, 0, 0, 0);
    allLayout->setSpacing(8);
    selectAllMark_ = new SelectionMark(20, selectAll_);
    auto* allText = DialogParts::plainLabel(selectAll_, QStringLiteral("selectFriendsAllText"), QStringLiteral("全选"),
                                            QStringLiteral("font-size:14px;color:#1A1A1A;"));
    // Lets a click on the words reach the button beneath.
    allText->setAttribute(Qt::WA_TransparentForMouseEvents);
    allLayout->addWidget(selectAllMark_);
    allLayout->addWidget(allText);
    // The button's own text is empty, so its size hint knows nothing of the mark and label inside.
    // Of the 72 pixels, the mark takes 20 and the gap 8, which leaves 44 for the words.
    selectAll_->setFixedWidth(72);
    cancel_ = barButton(card(), QStringLiteral("selectFriendsCancel"), QStringLiteral("取消"),
                        QStringLiteral("QPushButton{border:1px solid #E0E0E0;border-radius:8px;background:white;"
                                       "color:#1A1A1A;font-size:14px;padding:0 18px;}"));
    // Has no text yet; updateSelectionViews() writes it together with the count.
    confirm_ = barButton(card(), QStringLiteral("selectFriendsConfirm"), QString(),
                         QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;"
                                        "font-size:14px;padding:0 18px;}"
                                        "QPushButton:disabled{background:#B3DEFF;}"));
    bar->addWidget(selectAll_);
    bar->addStretch(1);
    bar->addWidget(cancel_);
    bar->addWidget(confirm_);
    col->addLayout(bar);

    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(selectAll_, &QPushButton::clicked, this, [this] { toggleAll(); });
    // A click on a letter row finds no friend and does nothing.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const std::optional<Contact> c = model_->friendAt(index.row())) toggle(c->userID);
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (contacts_) contacts_->search(text);
    });

    // Comes after all widgets are built, because a change in the contacts calls refresh(), which
    // uses the model, the pages and the buttons. The keyword is cleared before loading so that the
    // sheet does not open with a filter left from elsewhere.
    if (container) {
        contacts_ = container->watch(contactsProvider, this, [this](ContactsNotifier*) { refresh(); });
        contacts_->search(QString());
        contacts_->loadContacts();
    }
    // Sets the first page, the rows and the button states even when there is no container and so
    // no notifier to call back.
    refresh();
}

QString SelectFriendsBottomSheet::page() const { return pages_->currentWidget()->objectName(); }

// Rebuilds the sheet from the notifier's current state, or from a default state when there is
// none. The selection is left as it is, so a friend filtered out by a search stays ticked.
void SelectFriendsBottomSheet::refresh() {
    const ContactsState state = contacts_ ? contacts_->state() : ContactsState{};
    listed_.clear();
    for (const Contact& c : state.filteredContacts())
        if (!excluded_.contains(c.userID)) listed_.append(c);
    model_->setFriends(listed_);
    // Loading wins over the other pages. The empty page depends on all contacts, not on listed_: a
    // search without a match, or a list whose friends are all excluded, shows the list page
    // without rows.
    if (state.isLoading)
        pages_->setCurrentIndex(0);
    else if (state.contacts().isEmpty())
        pages_->setCurrentIndex(1);
    else
        pages_->setCurrentIndex(2);
    // What is listed decides whether everything listed is ticked, so the select-all mark may
    // change although the selection did not.
    updateSelectionViews();
}

// An empty list does not count as fully selected, though all_of alone would say so. Only listed
// friends matter: with a and b listed and a, b and c ticked, the answer is true.
bool SelectFriendsBottomSheet::isAllSelected() const {
    return !listed_.isEmpty() &&
           std::ranges::all_of(listed_, [this](const Contact& c) { return selected_.contains(c.userID); });
}

void SelectFriendsBottomSheet::updateSelectionViews() {
    selectAllMark_->setChecked(isAllSelected());
    // Counts every ticked friend, including those a search hides: three ticked with one in view
    // still reads 3.
    confirm_->setText(QStringLiteral("添加(%1)").arg(selectedOrder_.size()));
    confirm_->setEnabled(!selectedOrder_.isEmpty());
    model_->selectionChanged();
}

// The one place that writes the selection. The list gives the count and the order of ticking, the
// set gives quick lookups for the marks, and the two must hold the same ids.
void SelectFriendsBottomSheet::setSelection(const QList<QString>& ids) {
    selectedOrder_ = ids;
    selected_ = QSet<QString>(ids.begin(), ids.end());
    updateSelectionViews();
}

void SelectFriendsBottomSheet::toggle(const QString& userID) {
    // Works on a copy and hands it to setSelection(). removeOne() tells whether the id was there:
    // from [a, b], toggling a gives [b] and toggling c gives [a, b, c].
    QList<QString> ids = selectedOrder_;
    if (!ids.removeOne(userID)) ids.append(userID);
    setSelection(ids);
}

// Replaces the whole selection rather than adding to it: with a and b listed, the result is [a,
// b], or nothing when both were ticked already.
void SelectFriendsBottomSheet::toggleAll() {
    if (isAllSelected()) {
        setSelection({});
        return;
    }
    QList<QString> ids;
    for (const Contact& c : listed_) ids.append(c.userID);
    setSelection(ids);
}

void SelectFriendsBottomSheet::confirm() {
    // Nothing ticked, or a sheet that has already finished, leaves the result untouched.
    if (selectedOrder_.isEmpty() || isFinished()) return;
    // Walks all contacts rather than listed_, so ticked friends hidden by a search are included.
    // The result follows the contacts' order, not the order of ticking, and an id no longer among
    // the contacts drops out.
    QList<Contact> chosen;
    if (contacts_)
        for (const Contact& c : contacts_->state().contacts())
            if (selected_.contains(c.userID)) chosen.append(c);
    // Must be stored before finish(), since show() reads it once the sheet has finished.
    chosen_ = std::move(chosen);
    finish(true);
}

QCoro::Task<std::optional<QList<Contact>>> SelectFriendsBottomSheet::show(QWidget* context, QStringList excludedIds,
                                                                          QString groupId) {
    if (!context) co_return std::nullopt;
    ProviderContainer* container = ProviderContainer::of(context);
    QPointer<SelectFriendsBottomSheet> sheet =
        new SelectFriendsBottomSheet(context, container, std::move(excludedIds), std::move(groupId));
    // Held apart from the sheet, which may be gone after the wait while the keyword still has to
    // be cleared.
    QPointer<ContactsNotifier> contacts = sheet->contacts_;
    sheet->present();
    sheet->search_->setFocus();
    // The answer may hold no value; that counts as closed without choosing, and so does a sheet
    // that no longer exists.
    const auto answer = co_await awaitSignal(sheet.data(), &WindowCard::finished);
    std::optional<QList<Contact>> chosen;
    if (answer.value_or(false) && sheet) chosen = sheet->chosen_;
    // The keyword is shared with the contacts page: leave no filter behind.
    if (contacts) contacts->search(QString());
    co_return chosen;
}

}  // namespace velora
