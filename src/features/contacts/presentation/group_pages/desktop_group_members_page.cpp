/*
 * Runs the desktop dialog that lists one group's members under their initials and either opens a
 * member's detail card or, in removal mode, removes the member after a confirmation. The flow goes
 * one way: the members notifier holds the state, and its change callback runs refresh(), which
 * picks the visible body, filters the members, sorts them into sections and hands these to the
 * list model and the index bar. Searches, retries and removals go to the notifier and do not touch
 * the rows themselves. The model flattens the sections into header and member rows, which the
 * delegate paints and activateRow() maps back to members.
 */
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"

#include "domain/contacts/pinyin_index.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/contacts/presentation/widgets/contact_list_views.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/picture_wants.h"

#include <QAction>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace velora {

namespace {

using std::chrono::milliseconds;

constexpr int kHeaderHeight = 30;
// The vertical offsets in MemberRowDelegate::paint() are laid out around the middle of a 64 pixel
// row, so a change here means checking them too.
constexpr int kRowHeight = 64;
constexpr int kAvatarSize = 44;
// Twice kAvatarSize (2 x 44), so a face still has a pixel for each device pixel on a screen with a
// scale of 2.
constexpr int kPictureSize = 88;
constexpr int kFrameMs = 16;
constexpr int kIndexMargin = 28;

struct Badge {
    QString text;
    QColor fg;
    QColor bg;
};

// An empty result makes paint() leave the badge out, and the name then gets the full width up to
// the right margin.
std::optional<Badge> badgeFor(GroupRoleType role) {
    switch (role) {
    case GroupRoleType::owner: return Badge{QStringLiteral("群主"), QColor(0x3D, 0x8F, 0xED), QColor(0xED, 0xF5, 0xFF)};
    case GroupRoleType::admin: return Badge{QStringLiteral("管理员"), QColor(0xF7, 0xB7, 0x17), QColor(0xFD, 0xF3, 0xDA)};
    default: return std::nullopt;
    }
}

// Headers as grey captions; members as avatar, name, nickname line and badge,
// or in removal mode avatar, name and the delete mark.
class MemberRowDelegate final : public QStyledItemDelegate {
public:
    MemberRowDelegate(bool removeMode, QObject* parent)
        : QStyledItemDelegate(parent), removeMode_(removeMode), faces_(new RowPictures(this)) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // A width of 0 makes no demand of its own, because a vertical list stretches its rows to
        // the viewport. The heights must follow the same header test as paint(), or rows and
        // drawing drift apart.
        return QSize(0, index.data(GroupMembersListModel::IsHeaderRole).toBool() ? kHeaderHeight : kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Font, pen, brush and clip are changed below on a painter shared with the other rows, so
        // each way out of this method has to call restore().
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const QString name = index.data(Qt::DisplayRole).toString();
        QFont font = option.font;
        if (index.data(GroupMembersListModel::IsHeaderRole).toBool()) {
            // The same row number can have been a member before a model reset, so a picture may
            // still be tied to it from then.
            faces_->drop(index);
            p->fillRect(r, QColor(0xF7, 0xF8, 0xFA));
            font.setPixelSize(13);
            font.setWeight(QFont::DemiBold);
            p->setFont(font);
            p->setPen(QColor(0x8A, 0x8F, 0x99));
            p->drawText(r.adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
            p->restore();
            return;
        }
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(0xF5, 0xF6, 0xF8));
        // Everything in a member row is placed from this middle line. For a row at y 0 it is 31,
        // which puts the 44 pixel face from y 9 to 53.
        const int midY = r.center().y();
        const QRectF face(r.left() + 20, midY - kAvatarSize / 2.0, kAvatarSize, kAvatarSize);
        // Loaded while the row shows it; the row is drawn again once it is there.
        const QImage picture =
            faces_->picture(qobject_cast<const QAbstractItemView*>(option.widget), index,
                            index.data(GroupMembersListModel::FaceUrlRole).toString(), QSize(kPictureSize, kPictureSize));
        if (!picture.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(face, 8, 8);
            p->setClipPath(clip);
            p->drawImage(face, picture);
            // The clip covers only the rounded face. Left on, it would cut away the badge, the
            // mark and the texts drawn after it.
            p->setClipping(false);
        } else {
            UserAvatar::paintFallback(*p, face, name, 8, option.font, p->device()->devicePixelRatioF());
        }

        // The right end of the space still free. The mark or the badge takes its part and moves it
        // left, and the name gets what remains between it and the face.
        int right = r.right() - 20;
        if (removeMode_) {
            // The delete mark: a red disc with a white bar.
            const QRectF mark(right - 20, midY - 10, 20, 20);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xF5, 0x4A, 0x45));
            p->drawEllipse(mark);
            p->setBrush(Qt::white);
            p->drawRoundedRect(QRectF(mark.left() + 5, mark.center().y() - 1.25, 10, 2.5), 1, 1);
            // 20 for the disc and 12 for the gap before the name.
            right -= 32;
        } else if (const auto badge = badgeFor(GroupRoleType(index.data(GroupMembersListModel::RoleRole).toInt()))) {
            font.setPixelSize(11);
            p->setFont(font);
            // Measured after the 11 pixel font is set, since the painter's metrics follow its
            // current font. A text 24 wide gives a pill of 36, and together with its gap it takes
            // 48 from the name.
            const int width = p->fontMetrics().horizontalAdvance(badge->text) + 12;
            const QRectF pill(right - width, midY - 10, width, 20);
            p->setPen(Qt::NoPen);
            p->setBrush(badge->bg);
            p->drawRoundedRect(pill, 10, 10);
            p->setPen(badge->fg);
            p->drawText(pill, Qt::AlignCenter, badge->text);
            right -= width + 12;
        }

        const int left = int(face.right()) + 12;
        // In a very narrow row the badge can reach past the face; the floor of 0 keeps the text
        // rectangle from getting a negative width.
        const int width = std::max(0, right - left);
        font.setPixelSize(15);
        font.setWeight(QFont::Normal);
        p->setFont(font);
        p->setPen(QColor(0x1A, 0x1A, 0x1A));
        const QString shown = p->fontMetrics().elidedText(name, Qt::ElideRight, width);
        if (removeMode_) {
            // Removal mode has no nickname line, so the name is centred over the whole row height
            // instead of sitting in the upper half.
            p->drawText(QRect(left, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        } else {
            // The two lines form a block of 42 around the middle: the name takes the 22 pixels
            // from midY - 21, the nickname the 20 from midY + 1.
            p->drawText(QRect(left, midY - 21, width, 22), Qt::AlignLeft | Qt::AlignVCenter, shown);
            font.setPixelSize(12);
            p->setFont(font);
            p->setPen(QColor(0x9E, 0x9E, 0x9E));
            const QString nick = QStringLiteral("昵称：") + index.data(GroupMembersListModel::NickNameRole).toString();
            p->drawText(QRect(left, midY + 1, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(nick, Qt::ElideRight, width));
        }
        p->restore();
    }

private:
    bool removeMode_;
    RowPictures* faces_;
};

// The window's card for a member's detail: 500 wide, 90 % of the window high.
class MemberDetailCard final : public WindowCard {
public:
    MemberDetailCard(QWidget* context, ProviderContainer* container, DesktopUserDetailPage::Params params)
        : WindowCard(context, Options{.cardWidth = 500,
                                      .radius = 12,
                                      .dimAlpha = 77,
                                      .maxHeightFraction = 0.9,
                                      .cardName = QStringLiteral("memberDetailCard")}) {
        setObjectName(QStringLiteral("memberDetailDialog"));
        auto* col = new QVBoxLayout(card());
        col->setContentsMargins(0, 0, 0, 0);
        // Has to be set before params is moved into the page below. The weak pointer turns a late
        // call into nothing when the card is already gone.
        params.close = [self = QPointer<MemberDetailCard>(this)] {
            if (self) self->finish(false);
        };
        col->addWidget(new DesktopUserDetailPage(container, std::move(params), card()));
        // Measured once from the window that holds the context, which therefore must not be null:
        // a window 800 high gives a card of 720.
        card()->setFixedHeight(int(context->window()->height() * 0.9));
    }
};

}  // namespace

// ---------------------------------------------------------------- initials

QString MemberInitials::initialOf(const QString& name) {
    // Trimming comes first, so a name made only of spaces also lands under "#" and indexLetter()
    // is not called with an empty string.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("#");
    return PinyinIndex::indexLetter(trimmed);
}

// The cache is keyed by the name exactly as given, before trimming. A changed display name is
// simply a new key, so entries need no invalidation; they stay as long as this object does, which
// lets each refresh() of the page reuse them.
QString MemberInitials::operator()(const QString& name) {
    const auto found = known_.constFind(name);
    if (found != known_.constEnd()) return *found;
    const QString initial = initialOf(name);
    known_.insert(name, initial);
    return initial;
}

// ---------------------------------------------------------------- model

void GroupMembersListModel::setSections(const QList<MemberSection>& sections) {
    // The whole list is replaced, so model indexes taken before this call are no longer valid.
    // rows_ and headers_ must change together inside the reset, because headerRow() answers with
    // positions in rows_.
    beginResetModel();
    rows_.clear();
    headers_.clear();
    for (const MemberSection& section : sections) {
        // Taken before the header is appended, so the current size is the header's own row. With
        // two members under "A" and one under "B", "A" is at row 0 and "B" at row 3. Each initial
        // may occur in only one section, as a second one would overwrite the first position.
        headers_.insert(section.initial, int(rows_.size()));
        rows_.append(Row{section.initial, std::nullopt});
        for (const GroupMember& m : section.members) rows_.append(Row{QString(), m});
    }
    endResetModel();
}

std::optional<GroupMember> GroupMembersListModel::memberAt(int row) const {
    // Covers the -1 of an invalid index. A header row passes this check but holds no member, so
    // callers get an empty result for both.
    if (row < 0 || row >= rows_.size()) return std::nullopt;
    return rows_.at(row).member;
}

int GroupMembersListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GroupMembersListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
    // Both kinds of row answer the display role, which lets the delegate read its text before it
    // knows whether the row is a header.
    case Qt::DisplayRole: return row.member ? row.member->displayName() : row.initial;
    case IsHeaderRole: return !row.member.has_value();
    case UserIdRole: return row.member ? row.member->userID : QString();
    case NickNameRole: return row.member ? row.member->nickName : QString();
    // Passed as a plain int, which the delegate casts back to GroupRoleType. Headers answer
    // unknown, which has no badge.
    case RoleRole: return row.member ? int(row.member->role) : int(GroupRoleType::unknown);
    case FaceUrlRole: return row.member ? row.member->faceUrl : QString();
    default: return {};
    }
}

// ---------------------------------------------------------------- page

QList<MemberSection> DesktopGroupMembersPage::buildSections(const QList<GroupMember>& members,
                                                            MemberInitials& initials) {
    // Initials in index order: "A" to "Z", then "#".
    std::map<QString, QList<std::pair<QString, GroupMember>>, bool (*)(const QString&, const QString&)> groups(
        [](const QString& a, const QString& b) { return ContactsState::compareInitials(a, b) < 0; });
    // The lower-cased name is stored beside each member, so it is worked out once and not again in
    // each comparison of the sort.
    for (const GroupMember& m : members) {
        const QString name = m.displayName();
        groups[initials(name)].append({name.toLower(), m});
    }
    QList<MemberSection> sections;
    sections.reserve(qsizetype(groups.size()));
    for (auto& [initial, entries] : groups) {
        // Names that differ only in case, such as "Bob" and "bob", have equal keys; the stable
        // sort leaves them in the order of the members passed in. The keys compare by character
        // code, not by the rules of a language.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        MemberSection section{initial, {}};
        section.members.reserve(entries.size());
        // The members can be moved out because groups is local and is not read again after this
        // loop.
        for (auto& entry : entries) section.members.append(std::move(entry.second));
        sections.append(std::move(section));
    }
    return sections;
}

QList<GroupMember> DesktopGroupMembersPage::removable(const QList<GroupMember>& members, const QString& viewerID,
                                                      std::optional<GroupRoleType> viewerRole) {
    QList<GroupMember> kept;
    for (const GroupMember& m : members) {
        // Take an owner, two administrators and one plain member. For the first administrator as
        // viewer only the plain member is left; for the owner both administrators stay in the list
        // as well.
        if (m.role == GroupRoleType::owner || m.userID == viewerID) continue;
        if (viewerRole == GroupRoleType::admin && m.role == GroupRoleType::admin) continue;
        kept.append(m);
    }
    return kept;
}

DesktopGroupMembersPage* DesktopGroupMembersPage::show(QWidget* context, const QString& groupID, bool showRemoveMode) {
    // Callers have to expect a null result here, as no dialog is made without a context widget.
    if (!context) return nullptr;
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) container = ProviderContainer::root();
    auto* page = new DesktopGroupMembersPage(context, container, groupID, showRemoveMode);
    page->present();
    return page;
}

DesktopGroupMembersPage::DesktopGroupMembersPage(QWidget* context, ProviderContainer* container, QString groupID,
                                                 bool removeMode)
    : WindowCard(context, Options{.cardWidth = 460,
                                  .radius = 12,
                                  .maxHeightFraction = 0.85,
                                  .cardName = QStringLiteral("groupMembersCard")}),
      container_(container),
      groupID_(std::move(groupID)),
      removeMode_(removeMode) {
    setObjectName(QStringLiteral("groupMembersDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 16, 0, 12);
    col->setSpacing(0);

    auto* close = DialogParts::closeButton(card());
    auto* titleRow = DialogParts::titleRow(card(), QString(), close);
    titleRow->setContentsMargins(20, 0, 16, 12);
    col->addLayout(titleRow);
    // titleRow() hands back only the layout, so its label has to be looked up. The first label of
    // the card is a starting value, and the loop replaces it with the one that sits in that
    // layout. The text is still empty here; refresh() fills it according to the mode.
    title_ = card()->findChild<QLabel*>();
    for (QLabel* label : card()->findChildren<QLabel*>())
        if (titleRow->indexOf(label) >= 0) title_ = label;
    title_->setObjectName(QStringLiteral("groupMembersTitle"));
    auto* divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#EEEEEE;border:none;"));
    col->addWidget(divider);

    bodies_ = new QStackedWidget(card());
    auto* loading = new QWidget(bodies_);
    loading->setObjectName(QStringLiteral("loading"));
    loading->setFixedHeight(200);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, loading), 0, Qt::AlignCenter);

    auto* failed = new QWidget(bodies_);
    failed->setObjectName(QStringLiteral("error"));
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->addStretch(1);
    auto* icon = DialogParts::plainLabel(failed, QStringLiteral("groupMembersErrorIcon"), QStringLiteral("⚠"),
                                         QStringLiteral("font-size:36px;color:#F54A45;"));
    icon->setAlignment(Qt::AlignCenter);
    error_ = DialogParts::plainLabel(failed, QStringLiteral("groupMembersError"), QString(),
                                     QStringLiteral("font-size:14px;color:#666666;"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    retry_ = new QPushButton(QStringLiteral("重试"), failed);
    retry_->setObjectName(QStringLiteral("groupMembersRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    failedLayout->addWidget(icon);
    failedLayout->addWidget(error_);
    failedLayout->addWidget(retry_, 0, Qt::AlignCenter);
    failedLayout->addStretch(1);

    auto* content = new QWidget(bodies_);
    content->setObjectName(QStringLiteral("content"));
    auto* contentCol = new QVBoxLayout(content);
    contentCol->setContentsMargins(0, 12, 0, 0);
    contentCol->setSpacing(8);
    search_ = DialogParts::searchField(content, QStringLiteral("groupMembersSearch"),
                                       removeMode_ ? QStringLiteral("搜索群成员（群昵称/昵称/Velora号）")
                                                   : QStringLiteral("搜索群成员"));
    clear_ = search_->addAction(DialogParts::clearIcon(devicePixelRatioF()), QLineEdit::TrailingPosition);
    clear_->setObjectName(QStringLiteral("groupMembersClear"));
    clear_->setVisible(false);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 0);
    searchRow->addWidget(search_);
    contentCol->addLayout(searchRow);
    count_ = DialogParts::plainLabel(content, QStringLiteral("groupMembersRemovableCount"), QString(),
                                     QStringLiteral("font-size:13px;color:#8A8F99;"));
    count_->setContentsMargins(20, 0, 20, 0);
    count_->setVisible(removeMode_);
    contentCol->addWidget(count_);

    results_ = new QStackedWidget(content);
    listArea_ = new QWidget(results_);
    auto* listRow = new QHBoxLayout(listArea_);
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->setSpacing(0);
    list_ = DialogParts::plainList(listArea_, QStringLiteral("groupMembersList"));
    // A view does not take ownership of its delegate or its model, so having list_ as parent is
    // what deletes both along with it.
    list_->setItemDelegate(new MemberRowDelegate(removeMode_, list_));
    model_ = new GroupMembersListModel(list_);
    list_->setModel(model_);
    listRow->addWidget(list_, 1);
    // The index lies over the list's right edge, which keeps a margin for it.
    index_ = new ContactIndexBar({}, [this](const QString& initial) { scrollToSection(initial); }, listArea_);
    empty_ = DialogParts::plainLabel(results_, QStringLiteral("groupMembersEmpty"), QString(),
                                     QStringLiteral("font-size:14px;color:#9E9E9E;"));
    empty_->setAlignment(Qt::AlignCenter);
    results_->addWidget(listArea_);
    results_->addWidget(empty_);
    contentCol->addWidget(results_, 1);

    // refresh() selects these by number: 0 loading, 1 failed, 2 content. A change of this order
    // must be made there too, while body() goes by object name and is not affected.
    bodies_->addWidget(loading);
    bodies_->addWidget(failed);
    bodies_->addWidget(content);
    bodies_->setMinimumHeight(420);
    col->addWidget(bodies_, 1);

    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (members_) members_->loadMembers(groupID_, true);
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Each change restarts the wait, so only the last text is searched. Typing "a", "an",
        // "ann" at 0, 100 and 200 ms gives one search for "ann" at about 500 ms.
        searchTimer_.cancel();
        searchTimer_ = Clock::instance().singleShot(milliseconds(kSearchDelayMs), this, [this, text] {
            if (members_) members_->search(text);
        });
    });
    connect(clear_, &QAction::triggered, this, [this] {
        // A search still waiting would bring the old keyword back after the clearing. The blocker
        // serves the same end: without it clear() would emit textChanged and start another delayed
        // search, while clearSearch() takes effect at once.
        searchTimer_.cancel();
        const QSignalBlocker quiet(search_);
        search_->clear();
        if (members_) members_->clearSearch();
    });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });

    if (container_) {
        // Comes after all widgets are built, since refresh() uses nearly all of them. Watching
        // before loading means that the changes of this first load already reach the callback.
        members_ = container_->watch(groupMembersProvider, groupID_, this, [this](GroupMembersNotifier*) { refresh(); });
        members_->loadMembers(groupID_, true);
    }
    // Sets the first title and body without waiting for a change. With no container it works on an
    // empty default state and shows the empty content page.
    refresh();
}

QString DesktopGroupMembersPage::body() const { return bodies_->currentWidget()->objectName(); }

// Asks relative to listArea_, so the answer reflects the index's own setting even while the dialog
// or the content page is hidden.
bool DesktopGroupMembersPage::showsIndex() const { return index_->isVisibleTo(listArea_); }

void DesktopGroupMembersPage::refresh() {
    // members_ is a weak pointer; once the notifier is gone the page falls back to an empty state.
    const GroupMembersState state = members_ ? members_->state() : GroupMembersState{};
    // Counts the whole group, so the number in the title does not shrink during a search.
    title_->setText(removeMode_ ? QStringLiteral("移除群成员")
                                : QStringLiteral("群成员 (%1)").arg(state.members.size()));
    // Follows the keyword in the state and not the text in the field, so the clear mark appears
    // once the delayed search has run.
    clear_->setVisible(!state.searchKeyword.isEmpty());
    // The spinner and the error page are only for an empty list. When a reload runs or fails with
    // members already there, the list stays on screen.
    if (state.isLoading && state.members.isEmpty()) {
        bodies_->setCurrentIndex(0);
        return;
    }
    if (state.error && state.members.isEmpty()) {
        error_->setText(*state.error);
        bodies_->setCurrentIndex(1);
        return;
    }
    bodies_->setCurrentIndex(2);
    QList<GroupMember> shown = state.filteredMembers();
    if (removeMode_) {
        // Stays empty as long as the group detail state has no group.
        std::optional<GroupRoleType> viewerRole;
        if (container_) {
            const GroupDetailState& detail = container_->read(groupDetailProvider, groupID_)->state();
            if (detail.group) viewerRole = detail.group->role;
        }
        // Applied to the search result, so the count below it covers the matches only: if 4
        // members match and one of them is the owner, it shows 3.
        shown = removable(shown, container_ ? signedInChatUserID(*container_) : QString(), viewerRole);
        count_->setText(QStringLiteral("可移除群成员（%1）").arg(shown.size()));
    }
    if (shown.isEmpty()) {
        // A running search decides the text first, in removal mode too, because the list may be
        // empty only for lack of a match.
        empty_->setText(!state.searchKeyword.isEmpty() ? QStringLiteral("未找到匹配的群成员")
                        : removeMode_                  ? QStringLiteral("暂无可移除的成员")
                                                       : QStringLiteral("暂无群成员"));
        results_->setCurrentWidget(empty_);
    } else {
        results_->setCurrentWidget(listArea_);
    }
    // Also done when nothing is shown, so that the rows and index letters of the previous state
    // are cleared.
    const QList<MemberSection> sections = buildSections(shown, initials_);
    model_->setSections(sections);
    QStringList letters;
    for (const MemberSection& s : sections) letters.append(s.initial);
    index_->setInitials(letters);
    // With the index the list keeps its 28 at the right edge; without it the full width.
    const bool indexed = state.searchKeyword.isEmpty();
    index_->setVisible(indexed);
    listArea_->layout()->setContentsMargins(0, 0, indexed ? kIndexMargin : 0, 0);
}

void DesktopGroupMembersPage::scrollToSection(const QString& initial) {
    const int row = model_->headerRow(initial);
    if (row < 0) return;
    QScrollBar* bar = list_->verticalScrollBar();
    const int from = bar->value();
    // visualRect() is relative to the viewport, so adding the current position gives the header's
    // place in the whole list; this takes the bar to count in pixels. From 500 with the header 300
    // below the top the target is 800, but with a maximum of 650 it stops there, so the last
    // sections may not reach the top.
    const int to = std::clamp(from + list_->visualRect(model_->index(row)).top(), bar->minimum(), bar->maximum());
    // Two running animations would pull the bar to different targets. The new one starts from
    // wherever the old one had got to.
    scrollFrames_.cancel();
    const qint64 start = Clock::instance().nowMs();
    scrollFrames_ = Clock::instance().repeat(milliseconds(kFrameMs), this, [this, from, to, start] {
        // Progress comes from the clock and not from the number of frames, so late frames do not
        // lengthen the scroll.
        const double t = std::min(1.0, double(Clock::instance().nowMs() - start) / kScrollMs);
        const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        // Going from 500 to 800, half the time (110 ms) gives an eased value of 0.875 and position
        // 763. At t = 1 the eased value is 1, so the last frame lands exactly on the target.
        list_->verticalScrollBar()->setValue(from + int(std::lround((to - from) * eased)));
        if (t >= 1.0) scrollFrames_.cancel();
    });
}

void DesktopGroupMembersPage::activateRow(int row) {
    const std::optional<GroupMember> member = model_->memberAt(row);
    // A tap on a header row ends here.
    if (!member) return;
    if (removeMode_)
        confirmRemoveMember(*member);
    else
        openMemberDetail(*member);
}

void DesktopGroupMembersPage::openMemberDetail(const GroupMember& member) {
    DesktopUserDetailPage::Params params;
    params.userId = member.userID;
    params.from = QStringLiteral("conversation");
    params.showChatButton = true;
    params.groupId = QStringLiteral("group_") + groupID_;
    // Moving to a chat closes the detail, then this dialog.
    auto cardRef = std::make_shared<QPointer<MemberDetailCard>>();
    const QPointer<DesktopGroupMembersPage> self = this;
    // The callbacks have to be in params before the card exists, so they share a holder that is
    // filled once the card is made. The holder and self are weak pointers, and the isFinished()
    // checks keep a card from being finished twice when it was closed on its own first.
    const auto closeBoth = [cardRef, self] {
        if (*cardRef && !(*cardRef)->isFinished()) (*cardRef)->finish(false);
        if (self && !self->isFinished()) self->finish(false);
    };
    params.onBeforeOpenChat = closeBoth;
    // The common groups open as a page of the window, with both cards gone.
    params.openCommonGroups = [self, closeBoth](const QString& userId, const QString& userName) {
        // Looked up before closing, because the way to the router leads through this dialog. If
        // the dialog is already gone there is no router, and nothing is pushed.
        QPointer<Router> router = self ? Router::ofWindow(self) : nullptr;
        closeBoth();
        if (router) router->push(DesktopUserDetailPage::commonGroupsLocation(userId, userName));
    };
    auto* detail = new MemberDetailCard(this, container_, std::move(params));
    *cardRef = detail;
    // Closing the member list takes an open detail card with it. With detail as the receiver, the
    // connection ends when that card is destroyed.
    connect(this, &WindowCard::finished, detail, [cardRef] {
        if (*cardRef && !(*cardRef)->isFinished()) (*cardRef)->finish(false);
    });
    detail->present();
}

// The member is taken by value because the coroutine outlives the call: a refresh can replace the
// model's rows while the confirmation or the removal is still waiting.
QCoro::Task<> DesktopGroupMembersPage::confirmRemoveMember(GroupMember member) {
    // The dialog can be closed during either wait, so the guard is tested after each co_await
    // before a field of the page is used.
    const CallGuard guard(this);
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(
        this, QStringLiteral("移除群成员"),
        QStringLiteral("确定要将 ") + member.displayName() + QStringLiteral(" 移出群聊吗？"), QStringLiteral("移除"),
        true);
    // The guard has to be tested first, since members_ belongs to the page. A confirmation that
    // ends without an answer counts as a no.
    if (!guard || !confirmed.value_or(false) || !members_) co_return;
    QPointer<ProviderContainer> holders = container_;
    const auto [ok, error] = co_await members_->removeMember(groupID_, member.userID);
    if (!guard) co_return;
    if (!ok) {
        // A missing and an empty error both lead to the fixed text, so error is only dereferenced
        // when it holds one.
        ToastUtils::showCenterToast(this, error.value_or(QString()).isEmpty() ? QStringLiteral("移除失败") : *error);
        co_return;
    }
    ToastUtils::showCenterToast(this, QStringLiteral("移除成功"));
    // The row itself is not taken out here; the list changes when the notifier reports a new
    // state. This call only has the group's detail loaded again.
    if (holders) holders->read(groupDetailProvider, groupID_)->loadGroupInfo(groupID_);  // not waited for
}

}  // namespace velora
