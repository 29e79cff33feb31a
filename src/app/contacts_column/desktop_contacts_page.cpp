/*
 * Lays out the contacts column and turns provider changes and mouse input into what it shows and
 * where it leads. Watched providers feed the model, and one method picks between spinner, list and
 * empty message. An event filter on the list's viewport tells long presses and right clicks from
 * plain clicks, which the list itself reports. Clicks navigate through the router, while the
 * friend menu leads to a chat, the remark dialog or the delete dialog. The coroutines take a guard
 * before they wait and test it afterwards, because the page can be destroyed in between.
 */
#include "app/contacts_column/desktop_contacts_page.h"

#include "core/storage/user_storage.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "shared/services/page_locations.h"
#include "app/contacts_column/contacts_list_model.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "shared/services/page_locations.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/shell_assets.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {

const QColor kHint(0xB0, 0xB0, 0xB0);

// A magnifier struck through: nothing was found.
QPixmap searchOffPixmap(qreal dpr) {
    // The size is in device pixels: a ratio of 2 gives 96 by 96. Once the ratio is set on the
    // pixmap, the drawing below works in 48 by 48 units at any scale.
    QPixmap pixmap(QSize(48, 48) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap starts with undefined content, so it has to be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kHint, 3.5, Qt::SolidLine, Qt::RoundCap));
    // The lens is centred on (20, 20) with radius 11. The handle starts at (28, 28), about 11.3
    // from the centre, so with the 3.5 wide pen the two strokes join.
    p.drawEllipse(QRectF(9, 9, 22, 22));
    p.drawLine(QPointF(28, 28), QPointF(39, 39));
    p.drawLine(QPointF(8, 40), QPointF(40, 8));
    return pixmap;
}

}  // namespace

DesktopContactsPage::DesktopContactsPage(ProviderContainer& container, SearchFocusController* search,
                                         QWidget* parent)
    : QWidget(parent), container_(&container) {
    initShellAssets();
    setObjectName(QStringLiteral("desktopContactsPage"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopContactsPage{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    const ListColumnAppBar bar = ListColumnAppBar::build(
        container, search, this, QStringLiteral("contacts"), QStringLiteral("通讯录"), QStringLiteral("添加好友"),
        QIcon(assetPixmap(QStringLiteral("assets/icons/message_add_friend.svg"), QSize(20, 20), 2.0)), true);
    searchBar_ = bar.search;
    overlay_ = bar.overlay;
    add_ = bar.button;
    connect(add_, &QToolButton::clicked, this, [this] {
        // Looked up at the click rather than stored, as the page may not be placed under a router
        // yet while it is being constructed.
        if (Router* router = Router::of(this)) router->replace(QStringLiteral("/add_friend"));
    });
    column->addWidget(bar.bar);

    // Body: the spinner of a first load, or the list (with the empty message under the entry rows).
    body_ = new QStackedWidget(this);
    loading_ = new QWidget(body_);
    loading_->setObjectName(QStringLiteral("contactsLoading"));
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, loading_), 0, Qt::AlignCenter);

    content_ = new QWidget(body_);
    content_->setObjectName(QStringLiteral("contactsContent"));
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // Separate from the spinner of the first load: this one sits above the list, which stays in
    // view during a refresh.
    refreshSpinner_ = new Spinner(QColor(0x00, 0x93, 0xFF), 18, content_);
    refreshSpinner_->setObjectName(QStringLiteral("contactsRefreshSpinner"));
    refreshSpinner_->hide();
    contentLayout->addWidget(refreshSpinner_, 0, Qt::AlignHCenter);

    list_ = new QListView(content_);
    list_->setObjectName(QStringLiteral("contactsList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->setContextMenuPolicy(Qt::NoContextMenu);  // right clicks are handled on the viewport
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setStyleSheet(QStringLiteral("QListView{background:white;border:none;}"));
    // The view's setters take no ownership of the model or the delegate, so both get the list as
    // parent to be freed with it.
    model_ = new ContactsListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new ContactsListDelegate(list_));
    // In a scroll area the mouse events go to the viewport, so a filter on the list itself would
    // miss them.
    list_->viewport()->installEventFilter(this);
    contentLayout->addWidget(list_, 1);

    empty_ = new QWidget(content_);
    empty_->setObjectName(QStringLiteral("contactsEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon_);
    emptyText_ = new QLabel(empty_);
    emptyText_->setObjectName(QStringLiteral("contactsEmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:14px;"));
    emptyLayout->addWidget(emptyText_);
    emptyLayout->addStretch(2);
    contentLayout->addWidget(empty_, 1);

    body_->addWidget(loading_);
    body_->addWidget(content_);
    column->addWidget(body_, 1);

    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The release that ends a long press is no click.
        if (longPressed_) {
            longPressed_ = false;
            return;
        }
        activateRow(index.row());
    });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The list takes no focus, so F5 has to work from wherever the focus is in the window.
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });

    container.watch(contactsProvider, this, [this](ContactsNotifier*) { applyContacts(); });
    FriendRequests* requests = container.watch(friendRequestsProvider, this, [this](FriendRequests* n) {
        model_->setRequestBadge(n->state().unreadCount);
    });
    // The callback above serves changes; the count and contacts held already are applied here, so
    // the page starts out filled.
    model_->setRequestBadge(requests->state().unreadCount);
    applyContacts();

    // After the first frame: the friends (unless held), the requests, and no global search left over.
    const QPointer<DesktopContactsPage> self(this);
    afterNextFrame(this, [self]() {
        // The page may be gone by the next frame, so self is tested before any member is touched.
        if (!self || !self->container_) return;
        ProviderContainer& c = *self->container_;
        c.read(contactsProvider)->loadContacts(false);
        c.read(friendRequestsProvider)->loadApplications();
        c.read(searchProvider)->clearSearch();
    });
}

// The pending timer's callback uses this page, so it must not fire during or after destruction.
DesktopContactsPage::~DesktopContactsPage() { longPress_.cancel(); }

void DesktopContactsPage::setSearchFocusController(SearchFocusController* search) {
    searchBar_->setController(search);
}

// ---------------------------------------------------------------- state

void DesktopContactsPage::applyContacts() {
    if (!container_) return;
    const ContactsState& state = container_->read(contactsProvider)->state();
    // The spinner is for a load with nothing to show yet. If contacts are held, a further load
    // leaves the list in place.
    if (state.isLoading && state.contacts().isEmpty()) {
        body_->setCurrentWidget(loading_);
        return;
    }
    body_->setCurrentWidget(content_);
    // This looks at the filtered contacts, the spinner test above at the full set. With 50
    // contacts and a keyword that matches none, the page shows the not-found text; with no
    // contacts and no keyword, the text for an empty list.
    const bool none = state.filteredContacts().isEmpty();
    model_->setState(state, !none);
    empty_->setVisible(none);
    if (none) {
        // Only the entry rows are listed; the message takes the rest of the column.
        list_->setFixedHeight(3 * ContactsListModel::kEntryHeight);
        const bool searched = !state.searchKeyword.isEmpty();
        emptyText_->setText(searched ? QStringLiteral("未找到相关联系人") : QStringLiteral("暂无联系人"));
        emptyIcon_->setPixmap(searched ? searchOffPixmap(devicePixelRatioF())
                                       : assetPixmap(QStringLiteral("assets/icons/contact_default.svg"),
                                                     QSize(48, 48), devicePixelRatioF(), kHint));
    } else {
        list_->setMinimumHeight(0);
        list_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QString DesktopContactsPage::bodyState() const {
    if (body_->currentWidget() == loading_) return QStringLiteral("loading");
    // isVisible() would be false as long as the page itself is not on screen; isVisibleTo asks
    // just whether the message is hidden within the content.
    return empty_->isVisibleTo(content_) ? QStringLiteral("empty") : QStringLiteral("list");
}

QString DesktopContactsPage::emptyText() const { return empty_->isVisibleTo(content_) ? emptyText_->text() : QString(); }

QCoro::Task<> DesktopContactsPage::refresh() {
    // F5 and the list menu can both ask for a refresh; one that arrives while another is running
    // is dropped.
    if (!container_ || refreshing_) co_return;
    refreshing_ = true;
    refreshSpinner_->show();
    const CallGuard guard(this);
    co_await container_->read(contactsProvider)->refresh();
    // If the page has been destroyed during the wait, its members must not be touched, not even to
    // reset the flag.
    if (!guard) co_return;
    refreshing_ = false;
    refreshSpinner_->hide();
}

// ---------------------------------------------------------------- rows

void DesktopContactsPage::activateRow(int row) {
    const ContactsListModel::Row* r = model_->rowAt(row);
    Router* router = Router::of(this);
    // Null for a row outside the list, such as -1 from an invalid index.
    if (!r) return;
    if (r->kind == ContactsListModel::Kind::contact) {
        if (router) router->go(ContactsRoutes::routeUserDetail(r->contact.userID));
        return;
    }
    // Header rows carry newFriends as filler in their entry field, so without this check a click
    // on a letter would open the friend requests.
    if (r->kind != ContactsListModel::Kind::entry) return;
    switch (r->entry) {
    case ContactsEntry::newFriends:
        if (router) router->go(QStringLiteral("/friend_requests"));
        break;
    case ContactsEntry::groups:
        if (router) router->go(QStringLiteral("/groups"));
        break;
    case ContactsEntry::systemNotices: openSystemNotices(); break;
    }
}

bool DesktopContactsPage::eventFilter(QObject* watched, QEvent* event) {
    // Events from anything but the list's viewport go to the base class untouched.
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A point below the last row gives an invalid index and row -1, which contactAt answers
        // with no contact.
        const int row = list_->indexAt(mouse->position().toPoint()).row();
        longPress_.cancel();
        // A long press may end without a click, for example when the button is released off the
        // row. The flag would then still be set and swallow the next real click, so each press
        // clears it.
        longPressed_ = false;
        if (mouse->button() == Qt::RightButton) {
            // On a friend the right button opens the friend menu; on an entry row, a letter or
            // empty space openFriendMenu returns null and the list menu appears instead.
            if (!openFriendMenu(row)) showListMenu(mouse->position().toPoint());
            // Swallowed, so the view never sees the right press; left presses go on to it, as it
            // needs them to report clicks.
            return true;
        }
        // Entry and header rows have no contact, so holding the button on them starts no timer.
        if (mouse->button() == Qt::LeftButton && model_->contactAt(row)) {
            pressedRow_ = row;
            longPress_ = Clock::instance().singleShot(kLongPress, this, [this] {
                // Set before the menu opens, so that the click handler ignores the release that
                // follows.
                longPressed_ = true;
                openFriendMenu(pressedRow_);
            });
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Small movements within the pressed row keep the long press alive; leaving the row ends
        // it.
        if (longPress_.isActive() && list_->indexAt(mouse->position().toPoint()).row() != pressedRow_)
            longPress_.cancel();
        break;
    }
    // A release before the time is up stops the timer with longPressed_ still false, so the click
    // goes through as usual.
    case QEvent::MouseButtonRelease: longPress_.cancel(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- menus

FriendMenuSheet* DesktopContactsPage::openFriendMenu(int row) {
    const std::optional<Contact> contact = model_->contactAt(row);
    if (!contact) return nullptr;
    const QPointer<DesktopContactsPage> self(this);
    // The menu works on its own copy of the contact, so the choice still concerns the same friend
    // if the rows are rebuilt while it is open.
    const Contact c = *contact;
    return FriendMenuSheet::open(this, c, [self, c](FriendMenuAction action) {
        // The menu's callback may outlive the page, in which case the choice is dropped.
        if (self) self->onMenuChoice(c, action);
    });
}

// The chat and remark coroutines take the contact by value, so this reference need not outlast
// their first wait.
void DesktopContactsPage::onMenuChoice(const Contact& contact, FriendMenuAction action) {
    switch (action) {
    case FriendMenuAction::sendMessage: openChat(contact); break;
    case FriendMenuAction::editRemark: editRemark(contact); break;
    case FriendMenuAction::deleteFriend: DeleteFriendDialog::show(this, contact); break;
    }
}

QMenu* DesktopContactsPage::showListMenu(QPoint pointer) {
    auto* menu = new QMenu(this);
    // Nobody else deletes the menu: it removes itself on closing, so the returned pointer is good
    // only while it is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("contactsListMenu"));
    QAction* action = menu->addAction(QStringLiteral("刷新"));
    // Queued, so the refresh starts from the event loop after the menu has dealt with the click.
    connect(action, &QAction::triggered, this, [this] { refresh(); }, Qt::QueuedConnection);
    // popup() returns at once, unlike exec(). It wants global coordinates, while the pointer
    // position is relative to the viewport.
    menu->popup(list_->viewport()->mapToGlobal(pointer));
    return menu;
}

// ---------------------------------------------------------------- leaving

QCoro::Task<> DesktopContactsPage::openChat(Contact contact) {
    if (!container_) co_return;
    // A user ID of 42 gives the conversation ID c2c_42.
    const QString id = QStringLiteral("c2c_") + contact.userID;
    const CallGuard guard(this);
    co_await container_->read(conversationProvider)->ensureConversationExists(id);  // opened whatever it says
    if (!guard || !container_) co_return;
    container_->read(currentChatConversationProvider)->setConversationId(id);
    if (Router* router = Router::of(this))
        router->replace(chatLocation(id));
    else
        Log::w(QStringLiteral("通讯录不在路由视图中，无法打开聊天: ") + id);
}

// Waits twice, first for the dialog and then for the update, and tests the guard after each. A
// cancelled dialog ends it before anything is sent, and an update that returns false ends it
// without the success message.
QCoro::Task<> DesktopContactsPage::editRemark(Contact contact) {
    const CallGuard guard(this);
    const std::optional<QString> remark = co_await RemarkDialog::show(this, contact);
    if (!guard || !remark || !container_) co_return;
    const bool saved = co_await container_->read(contactsProvider)->updateRemark(contact.userID, *remark);
    if (!guard || !saved) co_return;
    ToastUtils::showCenterToast(this, QStringLiteral("备注修改成功"));
}

void DesktopContactsPage::openSystemNotices() {
    if (!container_) return;
    UserStorage::instance().setSystemNotificationDeleted(false);
    const auto [time, title] = container_->read(systemNotificationProvider)->getLastMessageInfo();
    container_->read(conversationProvider)->setSystemNotificationConversation(time, title, 0);
    container_->read(currentChatConversationProvider)->setConversationId(ConversationNotifier::systemNotificationsId);
    // The conversations tab with the notices open; this page goes with the tab.
    const QPointer<Router> router = Router::of(this);
    if (!router) return;
    // Pops down to the bottom entry: with three locations, left runs 3, 2 and stops at 1. The
    // count is taken once, so the loop ends even if a pop does not shrink the stack.
    for (qsizetype left = router->stackLocations().size(); left > 1 && router->canPop(); --left) router->pop();
    router->replace(QStringLiteral("/conversation"));
    // Pushed on top of the conversations rather than replacing them, so going back from the
    // notices lands there. The router is tested again because the replace may have removed it.
    if (router) router->push(QStringLiteral("/system_notifications"));
}

}  // namespace velora
