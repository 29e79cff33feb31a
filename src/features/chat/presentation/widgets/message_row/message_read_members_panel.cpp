/*
 * Shows who has read a message and who has not, as two tabs on a card over the window. Each tab
 * keeps its own members, loader and loading flag, and refreshTab is the one place that carries
 * this state into the label, the model and the visible page. A tab with more to fetch gets one
 * extra model row, which the delegate leaves blank and placeLoadMoreRow covers with a button or a
 * spinner. loadMore waits for the tab's loader and refreshes the tab, unless the panel has gone or
 * finished meanwhile. A property holding the message id keeps a second panel from opening for the
 * same message.
 */
#include "features/chat/presentation/widgets/message_row/message_read_members_panel.h"

#include "platform/async/liveness.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/picture_wants.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <exception>

namespace velora {

namespace {

const QColor kBlue{0x1E, 0x6F, 0xFF};
const QColor kGrey{0x99, 0x99, 0x99};
const char kOpenMarker[] = "veloraReadMembersPanel";
constexpr int kRowHeight = 60;
constexpr int kAvatar = 40;

// Calls its handler when the left button is released; the handler must not be empty, as it is
// called unchecked.
class TabButton : public QWidget {
public:
    TabButton(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Paints the member rows: the avatar and the shown name. Pictures come from
// the picture cache; a missing one is fetched while its row shows it and the
// view repainted.
class MemberDelegate : public QStyledItemDelegate {
public:
    explicit MemberDelegate(QListView* view)
        : QStyledItemDelegate(view), view_(view), pictures_(new RowPictures(this)) {}

    // Only the height counts. It must stay the same for each row, because the list is told that
    // its items are uniform.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant nameValue = index.data(Qt::DisplayRole);
        if (!nameValue.isValid()) return;  // the load-more row has its own widget
        const QString name = nameValue.toString();
        const QString face = index.data(Qt::UserRole).toString();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF avatar(option.rect.left() + 16, option.rect.top() + (kRowHeight - kAvatar) / 2.0, kAvatar,
                            kAvatar);
        const qreal dpr = view_ ? view_->devicePixelRatioF() : 1.0;
        // Asks for the picture in device pixels, 80 by 80 at a ratio of 2, and draws it into the
        // 40 by 40 logical square, so it stays sharp on dense screens.
        const QImage picture = pictures_->picture(view_, index, face, QSize(int(kAvatar * dpr), int(kAvatar * dpr)));
        if (!picture.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(avatar, 12, 12);
            p->setClipPath(clip);
            p->drawImage(avatar, picture);
            // Without this the rounded avatar clip would also cut away the name drawn next.
            p->setClipping(false);
        } else {
            UserAvatar::paintFallback(*p, avatar, name, 12, option.font, dpr);
        }
        QFont font = option.font;
        font.setPixelSize(15);
        p->setFont(font);
        p->setPen(QColor(0x22, 0x22, 0x22));
        // Starts 12 after the avatar and ends about 16 before the row's right edge, hence 28 off
        // the width. In a row 300 wide from x = 0 the avatar ends at 56, so the text starts at 68
        // and is 215 wide.
        const QRect text(int(avatar.right()) + 12, option.rect.top(), option.rect.right() - int(avatar.right()) - 28,
                         option.rect.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
        p->restore();
    }

private:
    QPointer<QListView> view_;
    RowPictures* pictures_;
};

}  // namespace

class ReadMemberListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Always a full reset, after which the view no longer has its index widgets. The load-more
    // widget must therefore be placed again after each call.
    void setMembers(const QList<ReadMemberInfo>& members, bool withLoadMore) {
        beginResetModel();
        members_ = members;
        loadMoreRow_ = withLoadMore;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(members_.size()) + (loadMoreRow_ ? 1 : 0);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The load-more row lies past the members and gets an invalid value, by which the delegate
        // knows it. A member with an empty name still yields a valid string and is painted.
        if (!index.isValid() || index.row() >= members_.size()) return {};
        const ReadMemberInfo& m = members_.at(index.row());
        if (role == Qt::DisplayRole) return MessageReadMembersPanel::memberDisplayName(m);
        if (role == Qt::UserRole) return m.faceUrl.value_or(QString());
        return {};
    }

private:
    QList<ReadMemberInfo> members_;
    bool loadMoreRow_ = false;
};

// An empty remark or card name falls through to the next choice, while a nickName that is set is
// taken as it stands. The user id is the last resort.
QString MessageReadMembersPanel::memberDisplayName(const ReadMemberInfo& member) {
    if (member.friendRemark && !member.friendRemark->isEmpty()) return *member.friendRemark;
    if (member.nameCard && !member.nameCard->isEmpty()) return *member.nameCard;
    if (member.nickName) return *member.nickName;
    return member.userID;
}

QString MessageReadMembersPanel::openMessageId(const QWidget* context) {
    if (!context) return {};
    return context->window()->property(kOpenMarker).toString();
}

// Returns null without a context, or when the window's marker already names this message. An empty
// message id never counts as open. A panel for another message may open on top and takes over the
// marker.
MessageReadMembersPanel* MessageReadMembersPanel::show(QWidget* context, Args args) {
    if (!context) return nullptr;
    if (!openMessageId(context).isEmpty() && openMessageId(context) == args.msgId) return nullptr;
    auto* panel = new MessageReadMembersPanel(context, std::move(args));
    panel->present();
    return panel;
}

MessageReadMembersPanel::MessageReadMembersPanel(QWidget* context, Args args)
    : WindowCard(context, Options{.radius = 16,
                                  .cardName = QStringLiteral("readMembersSheet"),
                                  .bottomSheetFraction = kHeightFraction}),
      msgId_(args.msgId) {
    parentWidget()->setProperty(kOpenMarker, msgId_);
    // However the sheet closes, the window may open it again at once.
    connect(this, &WindowCard::finished, this, [this] { clearMarker(); });
    // The lists and loaders are moved out of `args`, so from here on only the tab state holds
    // them.
    tabs_[Read].members = std::move(args.readMembers);
    tabs_[Read].hasMore = args.hasMoreRead;
    tabs_[Read].loadMore = std::move(args.loadMoreRead);
    tabs_[Unread].members = std::move(args.unreadMembers);
    tabs_[Unread].hasMore = args.hasMoreUnread;
    tabs_[Unread].loadMore = std::move(args.loadMoreUnread);

    auto* column = new QVBoxLayout(card());
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* grab = new QWidget(card());
    grab->setFixedSize(36, 4);
    grab->setAttribute(Qt::WA_StyledBackground);
    grab->setStyleSheet(QStringLiteral("background:#D0D0D0;border-radius:2px;"));
    column->addWidget(grab, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 8, 8);
    auto* title = new QLabel(QStringLiteral("消息已读状态"), card());
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#222;"));
    header->addWidget(title);
    header->addStretch();
    auto* closeButton = new QPushButton(QStringLiteral("✕"), card());
    closeButton->setObjectName(QStringLiteral("readMembersClose"));
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFixedSize(32, 32);
    closeButton->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:16px;color:#666;}"));
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);

    auto* tabBar = new QHBoxLayout;
    tabBar->setContentsMargins(0, 0, 0, 0);
    tabBar->setSpacing(0);
    for (Tab tab : {Read, Unread}) {
        auto* button = new TabButton([this, tab] { setCurrentTab(tab); }, card());
        auto* inner = new QVBoxLayout(button);
        inner->setContentsMargins(0, 6, 0, 0);
        inner->setSpacing(6);
        tabs_[tab].label = new QLabel(button);
        tabs_[tab].label->setTextFormat(Qt::RichText);
        tabs_[tab].label->setAlignment(Qt::AlignCenter);
        inner->addWidget(tabs_[tab].label);
        tabs_[tab].indicator = new QWidget(button);
        tabs_[tab].indicator->setFixedHeight(2);
        tabs_[tab].indicator->setAttribute(Qt::WA_StyledBackground);
        inner->addWidget(tabs_[tab].indicator);
        tabBar->addWidget(button, 1);
    }
    column->addLayout(tabBar);

    pages_ = new QStackedWidget(card());
    // setCurrentTab uses the Tab value as the page index, so the pages must be added in the order
    // of the enum's values.
    for (Tab tab : {Read, Unread}) pages_->addWidget(buildPage(tab));
    column->addWidget(pages_, 1);

    // Both refreshes need the labels, lists and models made above, and setCurrentTab needs the
    // pages and indicators, so these calls come last.
    refreshTab(Read);
    refreshTab(Unread);
    setCurrentTab(Read);
}

// Covers a panel destroyed without having finished. After a normal close the marker is already
// gone and this changes nothing.
MessageReadMembersPanel::~MessageReadMembersPanel() {
    clearMarker();
}

// Clears the marker only while it still names this panel's message. If a panel for m2 opened over
// one for m1, closing the m1 panel leaves the m2 marker in place.
void MessageReadMembersPanel::clearMarker() {
    if (parentWidget() && parentWidget()->property(kOpenMarker).toString() == msgId_)
        parentWidget()->setProperty(kOpenMarker, QVariant());
}

QWidget* MessageReadMembersPanel::buildPage(Tab tab) {
    TabState& t = tabs_[tab];
    // Has no parent yet; the constructor hands it to pages_, which takes it over.
    auto* page = new QStackedWidget;
    t.list = new QListView(page);
    t.list->setFrameShape(QFrame::NoFrame);
    t.list->setSelectionMode(QAbstractItemView::NoSelection);
    t.list->setFocusPolicy(Qt::NoFocus);
    t.list->setUniformItemSizes(true);
    t.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    t.model = new ReadMemberListModel(t.list);
    t.list->setModel(t.model);
    t.list->setItemDelegate(new MemberDelegate(t.list));

    t.emptyView = new QWidget(page);
    auto* emptyColumn = new QVBoxLayout(t.emptyView);
    emptyColumn->addStretch();
    auto* icon = new QLabel(tab == Read ? QStringLiteral("✓✓") : QStringLiteral("✉"), t.emptyView);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size:48px;color:#C8C8C8;"));
    emptyColumn->addWidget(icon);
    t.empty = new QLabel(tab == Read ? QStringLiteral("暂无已读成员") : QStringLiteral("全部已读"), t.emptyView);
    t.empty->setAlignment(Qt::AlignCenter);
    t.empty->setStyleSheet(QStringLiteral("font-size:14px;color:#999;"));
    emptyColumn->addWidget(t.empty);
    emptyColumn->addStretch();

    page->addWidget(t.list);
    page->addWidget(t.emptyView);
    return page;
}

// The model's extra row and the widget laid over it both depend on this answer, so they appear
// together. An empty tab offers no loading even if more is flagged, because it shows the empty
// view in place of the list.
bool MessageReadMembersPanel::showsLoadMore(Tab tab) const {
    return !tabs_[tab].members.isEmpty() && tabs_[tab].hasMore;
}

QString MessageReadMembersPanel::tabLabelText(Tab tab) const {
    return QStringLiteral("%1 %2").arg(tabs_[tab].members.size()).arg(tab == Read ? QStringLiteral("已读")
                                                                                   : QStringLiteral("未读"));
}

// Only the indicator line marks the current tab. The label colours belong to the tabs themselves,
// blue for read and grey for unread, and do not change here.
void MessageReadMembersPanel::setCurrentTab(Tab tab) {
    current_ = tab;
    pages_->setCurrentIndex(tab);
    for (Tab t : {Read, Unread})
        tabs_[t].indicator->setStyleSheet(t == tab ? QStringLiteral("background:%1;").arg(kBlue.name())
                                                   : QStringLiteral("background:transparent;"));
}

// Call it after any change to a tab's members, hasMore or loading flag. The model is filled before
// the load-more widget is placed, since that widget needs the new last row and the reset drops the
// earlier one.
void MessageReadMembersPanel::refreshTab(Tab tab) {
    TabState& t = tabs_[tab];
    t.label->setText(QStringLiteral("<span style=\"font-size:20px;font-weight:700;color:%1\">%2</span>"
                                    "<span style=\"font-size:12px;color:%1\"> %3</span>")
                         .arg((tab == Read ? kBlue : kGrey).name())
                         .arg(t.members.size())
                         .arg(tab == Read ? QStringLiteral("已读") : QStringLiteral("未读")));
    t.model->setMembers(t.members, showsLoadMore(tab));
    // The cast relies on buildPage having added the list directly to a QStackedWidget; a wrapper
    // widget between the two would break it.
    auto* page = static_cast<QStackedWidget*>(t.list->parentWidget());
    page->setCurrentWidget(t.members.isEmpty() ? t.emptyView : static_cast<QWidget*>(t.list));
    placeLoadMoreRow(tab);
}

void MessageReadMembersPanel::placeLoadMoreRow(Tab tab) {
    TabState& t = tabs_[tab];
    if (!showsLoadMore(tab)) return;
    // showsLoadMore held when the model was last filled, so the last row is the extra one and not
    // a member. Changing members or hasMore without refreshTab would put the button over a person.
    const QModelIndex last = t.model->index(t.model->rowCount() - 1);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("loadMoreRow"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    if (t.loading) {
        row->addWidget(new Spinner(kBlue, 20, holder));
    } else {
        auto* button = new QPushButton(QStringLiteral("加载更多"), holder);
        button->setObjectName(QStringLiteral("loadMoreButton"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;font-size:14px;}").arg(kBlue.name()));
        connect(button, &QPushButton::clicked, this, [this, tab] { loadMore(tab); });
        row->addWidget(button);
    }
    row->addStretch();
    // The view takes the holder over and discards the one it replaces. That is how the button
    // turns into a spinner when a load starts.
    t.list->setIndexWidget(last, holder);
}

// Does nothing while this tab is already loading or when it has no loader; the other tab can load
// at the same time. The flag is set before the row is placed again, so the spinner is up before
// the wait begins. The click handler drops the returned task, and the coroutine runs on by itself.
QCoro::Task<> MessageReadMembersPanel::loadMore(Tab tab) {
    TabState& t = tabs_[tab];
    if (t.loading || !t.loadMore) co_return;
    t.loading = true;
    placeLoadMoreRow(tab);
    const CallGuard guard(this);
    std::optional<LoadMoreResult> result;
    try {
        // The loader is given the members shown now and must answer with the full list, as its
        // answer replaces them. With 20 shown and 15 more found it returns 35; returning just the
        // 15 would lose the first 20.
        result = co_await t.loadMore(t.members);
    } catch (const std::exception&) {
        // The tab keeps what it shows; the button comes back for another try.
    } catch (...) {
    }
    // The panel may have been destroyed or closed during the wait, so no member may be touched
    // before this check.
    if (!guard || isFinished()) co_return;
    TabState& now = tabs_[tab];
    // Reset on failure too, otherwise the spinner would stay and the first check would turn down
    // every later try.
    now.loading = false;
    if (result) {
        now.members = std::move(result->members);
        now.hasMore = result->hasMore;
    }
    // Runs with or without a result: after a failure it rebuilds the same rows and puts the button
    // back in place of the spinner.
    refreshTab(tab);
}

}  // namespace velora
