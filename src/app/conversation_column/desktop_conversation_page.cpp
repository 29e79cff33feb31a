/*
 * Shows the conversation list column and turns clicks, menus and scrolling into notifier calls and
 * router locations. The constructor stacks three views and watches the conversation, font size and
 * open-conversation providers, whose callbacks run applyList, applyScale and applySelection; menu
 * actions change the notifiers, and the rows follow from their state. The first load waits for a
 * frame and a delay, then ends in started(). Chats and the notices open through replaceContent,
 * which needs a Router around the page. Work that runs later holds a QPointer or CallGuard and
 * checks it before touching the page.
 */
#include "app/conversation_column/desktop_conversation_page.h"

#include "core/storage/user_storage.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/chat/presentation/widgets/message_row/message_rows_ahead.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "shared/services/page_locations.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/conversation_list_view.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/shell_assets.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

const QString kSystemType = QStringLiteral("system");
const QColor kPinIcon(0xFF, 0xB2, 0x00);
const QColor kBellIcon(0x3D, 0x8F, 0xED);
const QColor kDeleteIcon(0xF7, 0x4C, 0x30);
const QColor kHint(0x9E, 0x9E, 0x9E);

// Whether `location` is the page of the conversation: its chat, or the
// notices for the notices row.
bool isPageOf(const QString& location, const QString& conversationID) {
    const ParsedLocation parsed = parseLocation(location);
    // The notices page has a fixed path without an id, so here the path alone decides.
    if (conversationID == ConversationNotifier::systemNotificationsId)
        return parsed.path == QStringLiteral("/system_notifications");
    if (parsed.path != QStringLiteral("/chat")) return false;
    // The first conversationID in the query decides, and other parameters are passed over. A /chat
    // location without that key matches no conversation.
    for (const auto& [key, value] : parsed.query)
        if (key == QStringLiteral("conversationID")) return value == conversationID;
    return false;
}

// Whether another page lies over the open conversation's page in the
// router's stack (a search's 相关聊天记录, a profile): the pane shows that
// page, not the conversation.
bool coveredInPane(const Router* router, const QString& conversationID) {
    // For an open chat c1, a stack of its chat page with a profile on top is covered. The same
    // stack ending in the chat is not, nor is one that lacks c1's page altogether.
    if (!router || conversationID.isEmpty()) return false;
    const QStringList stack = router->stackLocations();
    if (stack.isEmpty() || isPageOf(stack.constLast(), conversationID)) return false;
    // The last location is left out because the check above already found that it is another page.
    return std::any_of(stack.cbegin(), stack.cend() - 1,
                       [&conversationID](const QString& location) { return isPageOf(location, conversationID); });
}

// There is no widget here to ask for its pixel ratio, so 2.0 is passed, where placeholderView
// passes the view's own.
QIcon tinted(const QString& asset, std::optional<QColor> tint, int side = 18) {
    return QIcon(assetPixmap(asset, QSize(side, side), 2.0, tint));
}

// A menu that opens at once and keeps 48-high entries and 16-high dividers.
QMenu* newMenu(QWidget* parent, int minimumWidth) {
    auto* menu = new QMenu(parent);
    // The menu deletes itself on closing, so the pointers that showRowMenu and showAddMenu return
    // hold only while it is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("conversationMenu"));
    // A divider's 16 px are the 7 px margin above, the 1 px line and the 8 px margin below; change
    // them together.
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:white;border:1px solid #E0E0E0;border-radius:6px;padding:0;min-width:%1px;}"
                       "QMenu::item{height:48px;padding:0 16px 0 12px;color:#1A1A1A;}"
                       "QMenu::item:selected{background:#F2F2F2;}"
                       "QMenu::icon{padding-left:12px;}"
                       "QMenu::separator{height:1px;background:#E6E6E6;margin:7px 0 8px 0;}")
            .arg(minimumWidth));
    return menu;
}

// The dialog over the whole window that holds the member selection page; a
// click beside the card does not close it.
class GroupCreationDialog : public QWidget {
public:
    explicit GroupCreationDialog(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("groupCreationDialog"));
        setAttribute(Qt::WA_DeleteOnClose);
        card_ = new QWidget(this);
        card_->setObjectName(QStringLiteral("groupCreationCard"));
        card_->setAttribute(Qt::WA_StyledBackground);
        card_->setStyleSheet(QStringLiteral("#groupCreationCard{background:white;border-radius:12px;}"));
        auto* layout = new QVBoxLayout(card_);
        layout->setContentsMargins(0, 0, 0, 0);
        // No layout of the window places this widget, so it has to watch the window's resizes
        // itself to keep covering it.
        window->installEventFilter(this);
        place();
        show();
        raise();
    }

    void setContent(QWidget* content) {
        // The layout makes the card the content's parent, so the content is destroyed together
        // with the dialog. The dialog is already visible, hence the explicit show.
        card_->layout()->addWidget(content);
        content->show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        // The filter only watches: returning true would keep the resize from the window itself.
        return false;
    }
    // Qt passes an ignored press on to the parent widget; accepting it keeps clicks on the dimmed
    // area from reaching the window.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 0x80));
    }

private:
    void place() {
        auto* window = parentWidget();
        setGeometry(window->rect());
        // The card is centred in the window. For 1000x800 the size is 520x720, which puts its
        // corner at (240, 40).
        const QSize size = DesktopConversationPage::groupDialogSize(window->size());
        card_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    QWidget* card_;
};

QWidget* placeholderView(const QString& name, const QString& text, bool withIcon) {
    // Built without a parent; the caller has to hand it on, here to the stacked widget, which
    // takes ownership in addWidget.
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch();
    if (withIcon) {
        auto* icon = new QLabel(view);
        icon->setPixmap(assetPixmap(QStringLiteral("assets/icons/ui/message.svg"), QSize(48, 48),
                                    view->devicePixelRatioF(), QColor(0xCC, 0xCC, 0xCC)));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
    }
    auto* label = new QLabel(text, view);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:14px;"));
    layout->addWidget(label);
    layout->addStretch();
    return view;
}

}  // namespace


DesktopConversationPage::DesktopConversationPage(ProviderContainer& container, SearchFocusController* search,
                                                 QWidget* parent)
    : QWidget(parent), container_(&container), search_(search) {
    initShellAssets();
    setObjectName(QStringLiteral("desktopConversationPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopConversationPage{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const ListColumnAppBar bar = ListColumnAppBar::build(
        container, search, this, QStringLiteral("conversation"), QStringLiteral("Velora"), QStringLiteral("更多"),
        tinted(QStringLiteral("assets/icons/desktop/icon-add.svg"), std::nullopt, 20), false);
    add_ = bar.button;
    connect(add_, &QToolButton::clicked, this, [this]() { showAddMenu(); });
    column->addWidget(bar.bar);

    body_ = new QStackedWidget(this);
    loading_ = placeholderView(QStringLiteral("conversationLoading"), QStringLiteral("加载中..."), false);
    empty_ = placeholderView(QStringLiteral("conversationEmpty"), QStringLiteral("暂无会话，快去聊天吧"), true);
    list_ = new ConversationListView(body_);
    list_->setObjectName(QStringLiteral("conversationList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The open conversation is marked through the delegate's selected id, set in applySelection,
    // and not through Qt's own selection.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends mouse moves only while a button is held, and the rows could not
    // follow a hovering pointer.
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    // This policy is what makes the list emit customContextMenuRequested, on which the row menu
    // below depends.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click on a row leaves the keyboard focus where it was, for example in a text field.
    list_->setFocusPolicy(Qt::NoFocus);
    // The model and the delegate are children of the list because setModel and setItemDelegate do
    // not take ownership.
    model_ = new ConversationListModel(list_);
    rows_ = new DesktopConversationItem(list_);
    list_->setModel(model_);
    list_->setItemDelegate(rows_);
    body_->addWidget(loading_);
    body_->addWidget(empty_);
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    connect(rows_, &DesktopConversationItem::pictureLoaded, model_, &ConversationListModel::refreshFace);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const Conversation* c = model_->conversationAt(index.row())) openConversation(*c);
    });
    // An item view reports this position in viewport coordinates, as indexAt and showRowMenu
    // expect. A click below the last row gives an invalid index and opens nothing.
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (index.isValid()) showRowMenu(index.row(), pos);
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { onScroll(); });

    // The returned notifiers supply the first state, applied by hand below; the callbacks pass on
    // later changes.
    ConversationNotifier* conversations =
        container.watch(conversationProvider, this, [this](ConversationNotifier* n) { applyList(n->state()); });
    FontSizeNotifier* fontSize =
        container.watch(fontSizeProvider, this, [this](FontSizeNotifier* n) { applyScale(n->state()); });
    container.watch(currentChatConversationProvider, this, [this](CurrentChatConversation*) { applySelection(); });
    applyScale(fontSize->state());
    applySelection();
    applyList(conversations->state());

    // After the first frame and half a second, the first load.
    const QPointer<DesktopConversationPage> self(this);
    afterNextFrame(this, [self]() {
        if (!self || !self->container_) return;
        self->container_->read(searchProvider)->clearSearch();
        // The page can be destroyed during the delay as well as before the frame, so the pointer
        // is checked again inside.
        Clock::instance().singleShot(Clock::Ms(kStartDelayMs), self, [self]() {
            if (self) self->start();
        });
    });
}

DesktopConversationPage::~DesktopConversationPage() = default;

void DesktopConversationPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The router is looked up on show, once the page sits in its window. A show that finds none
    // leaves router_ null and the next one tries again; after a hit the connection is not made
    // twice.
    if (!router_ && (router_ = Router::ofWindow(this))) {
        // Pushing or popping a page can cover or uncover the open conversation without changing
        // its id, so the mark also follows the location.
        connect(router_, &Router::locationChanged, this, [this]() { applySelection(); });
        applySelection();
    }
    if (rowsPrepared_) return;
    rowsPrepared_ = true;
    // A chat is opened from this list: the message rows' fonts and styles are
    // loaded while the list first shows (a step the window's own appearance
    // takes anyway), so that neither the first chat opened nor a later turn
    // of the loop waits for them.
    prepareMessageRowsAhead(this);
}

double DesktopConversationPage::fontScale() const { return scale_; }

QSize DesktopConversationPage::groupDialogSize(QSize window) {
    // Wide and tall windows get the fixed 520 and 760, smaller ones a share rounded down: 500x600
    // gives 460x540.
    const int width = window.width() > 560 ? 520 : int(std::floor(window.width() * 0.92));
    const int height = window.height() > 860 ? 760 : int(std::floor(window.height() * 0.9));
    return {width, height};
}

QCoro::Task<> DesktopConversationPage::start() {
    if (!container_) co_return;
    // The page or the container may go away during the wait, so both are checked before any member
    // is used again.
    const CallGuard guard(this);
    co_await container_->read(conversationProvider)->loadConversations(false);
    if (!guard || !container_) co_return;
    prepareFocusConversation();
    // The notices load on their own, so a listener of started() may count on the conversation load
    // having ended, but not on the notices row being there.
    loadNoticesForList();  // not waited for
    Q_EMIT started();
}

QCoro::Task<> DesktopConversationPage::loadNoticesForList() {
    if (!container_) co_return;
    // A local pointer, because this coroutine can outlive the page: after the wait it touches no
    // member, only the container and what was read from it.
    const QPointer<ProviderContainer> container(container_);
    SystemNotificationNotifier* notices = container->read(systemNotificationProvider);
    co_await notices->loadNotifications();
    if (!container) co_return;
    const int unread = notices->state().unreadCount;
    // The reset has to come before the check below. With 3 unread notices a deleted row may
    // return; with 0 the flag stands and the row stays away.
    if (unread > 0) notices->resetDeletedFlag();
    if (UserStorage::instance().isSystemNotificationDeleted()) co_return;
    const auto [time, title] = notices->getLastMessageInfo();
    container->read(conversationProvider)->setSystemNotificationConversation(time, title, unread);
}

// ---------------------------------------------------------------- state

void DesktopConversationPage::applyList(const ConversationState& state) {
    // One row changed since the list shown: the model follows that row alone.
    if (state.rowEdit && shownRevision_ != 0 && state.rowEdit->base == shownRevision_)
        model_->setConversations(state.conversations, state.hasMore, {state.rowEdit->from, state.rowEdit->to});
    else
        model_->setConversations(state.conversations, state.hasMore);
    // Updated only after the comparison above. With revision 7 shown, a row edit based on 7
    // updates the single row; one based on 6 does not fit the rows on screen, so the whole list is
    // set. A shown revision of 0 also takes the whole list.
    shownRevision_ = state.revision;
    // Loading comes before the other cases, so the loading text replaces even a list that already
    // has rows.
    if (state.isLoading)
        body_->setCurrentWidget(loading_);
    else if (state.conversations.isEmpty())
        body_->setCurrentWidget(empty_);
    else
        body_->setCurrentWidget(list_);
    prepareFocusConversation();
}

void DesktopConversationPage::applySelection() {
    const QString open = container_ ? container_->read(currentChatConversationProvider)->currentId() : QString();
    // Covering clears only the mark, not the current id, so the mark returns once the page on top
    // is popped. Until a router is found nothing counts as covered.
    rows_->setSelectedId(coveredInPane(router_, open) ? QString() : open);
    list_->viewport()->update();
    prepareFocusConversation();
}

void DesktopConversationPage::applyScale(double fontSize) {
    const double scale = conversationFontScale(fontSize);
    // The delegate keeps a scale of its own, so the work is skipped only when both values already
    // match.
    if (scale == scale_ && rows_->scale() == scale) return;
    scale_ = scale;
    rows_->setScale(scale);
    // The view keeps the row positions it worked out from the old sizes; a repaint alone would
    // draw the new rows at the old places.
    list_->doItemsLayout();
    list_->viewport()->update();
}

// ---------------------------------------------------------------- paging and focus

void DesktopConversationPage::onScroll() {
    if (!container_ || loadingMore_) return;
    const QScrollBar* bar = list_->verticalScrollBar();
    // With a maximum of 1000 and a distance of 200, loading starts at 800 and not yet at 799.
    if (bar->value() < bar->maximum() - kLoadMoreDistance) return;
    const ConversationState& state = container_->read(conversationProvider)->state();
    // loadingMore_ covers only loads begun by this page; the notifier's own flag also covers those
    // begun elsewhere.
    if (!state.hasMore || state.isLoadingMore) return;
    loadMore();
}

QCoro::Task<> DesktopConversationPage::loadMore() {
    // Set before the first wait, since scrolling goes on during the load and would otherwise start
    // it again. The caller has to have checked container_, as onScroll does.
    loadingMore_ = true;
    const CallGuard guard(this);
    co_await container_->read(conversationProvider)->loadMoreConversations();
    if (!guard) co_return;
    loadingMore_ = false;
}

void DesktopConversationPage::prepareFocusConversation() {
    if (!container_) return;
    const std::optional<QString> id = container_->read(currentChatConversationProvider)->state().conversationID;
    // An implicitly shared copy: the later frame works on this list even if the notifier's state
    // has moved on by then.
    const QList<Conversation> list = container_->read(conversationProvider)->state().conversations;
    const bool lengthChanged = list.size() != lastListLength_;
    lastListLength_ = list.size();
    const bool idChanged = id != lastFocusedId_;
    const QString shown = id.value_or(QString());
    // A new id always forgets the last position, a new length only while a conversation is open.
    // Going from 20 to 21 rows thus scrolls to the open row again, while a reorder of the same 20
    // rows schedules nothing and leaves the scroll position alone.
    if (idChanged) {
        lastFocusedId_ = id;
        lastFocusedIndex_.reset();
    } else if (lengthChanged && !shown.isEmpty()) {
        lastFocusedIndex_.reset();
    }
    if ((idChanged && !shown.isEmpty()) || lengthChanged) {
        const QPointer<DesktopConversationPage> self(this);
        // The wait gives the view a chance to lay out the changed rows, on which the scroll range
        // depends. With no open conversation focusConversation returns at once.
        afterNextFrame(this, [self, shown, list]() {
            if (self) self->focusConversation(shown, list);
        });
    }
}

void DesktopConversationPage::focusConversation(const QString& conversationID, const QList<Conversation>& list) {
    if (conversationID.isEmpty()) return;
    int index = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).conversationID == conversationID) {
            index = int(i);
            break;
        }
    // The conversation is not in this list; forgetting the index lets a later list that holds it
    // scroll there.
    if (index < 0) {
        lastFocusedIndex_.reset();
        return;
    }
    // An empty optional equals no index, so after a reset the scroll goes ahead even for the same
    // row.
    if (lastFocusedIndex_ == index) return;
    const QPointer<DesktopConversationPage> self(this);
    afterNextFrame(this, [self, index]() {
        if (!self) return;
        // The scroll bar limits the value to its range, so rows near the end stop at the maximum.
        // A changed value also runs onScroll and may load the next page.
        self->list_->verticalScrollBar()->setValue(int(std::lround(conversationFocusOffset(index, self->scale_))));
        // Recorded only once the scroll is done, so a request dropped on the way does not count as
        // focused.
        self->lastFocusedIndex_ = index;
    });
}

// ---------------------------------------------------------------- opening and menus

void DesktopConversationPage::replaceContent(const QString& location) {
    Router* router = Router::of(this);
    if (!router) {
        Log::w(QStringLiteral("会话列表不在路由视图中，无法打开: ") + location);
        return;
    }
    // Every page stacked in the content pane goes, so back never returns to an earlier chat.
    for (qsizetype left = router->stackLocations().size(); left > 1 && router->canPop(); --left) router->pop();
    // A stack of 4 has lost at most 3 locations by now, so the new one normally lands right above
    // the first. The loop counts down from the size taken at its start, which bounds it whatever
    // each pop does.
    router->push(location);
}

void DesktopConversationPage::openConversation(const Conversation& conversation) {
    // Copied first, because the reference may point into the model, whose rows can change during
    // the calls below.
    const QString id = conversation.conversationID;
    Log::i(QStringLiteral("打开会话: ") + id);
    if (!container_) return;
    if (conversation.type == kSystemType) {
        SystemNotificationNotifier* notices = container_->read(systemNotificationProvider);
        notices->markAllAsRead();
        const auto [time, title] = notices->getLastMessageInfo();
        // Writes the row back with the same kind of text but a count of 0, so its badge clears
        // without waiting for a reload.
        container_->read(conversationProvider)->setSystemNotificationConversation(time, title, 0);
        // The notices branch sets the current id itself, and applySelection marks the row from it.
        // The chat branch below sets none here.
        container_->read(currentChatConversationProvider)
            ->setConversationId(ConversationNotifier::systemNotificationsId);
        MessageMenuManager::of(this)->closeCurrentMenu();
        replaceContent(QStringLiteral("/system_notifications"));
        return;
    }
    // The chat marks the conversation read itself, once its receipts went out.
    MessageMenuManager::of(this)->closeCurrentMenu();
    replaceContent(chatLocation(id));
}

QMenu* DesktopConversationPage::showRowMenu(int row, QPoint pointer) {
    const Conversation* found = model_->conversationAt(row);
    if (!found) return nullptr;
    // A copy, because the list may change while the menu is open and the model's pointer would not
    // survive that.
    const Conversation c = *found;
    const QList<ConversationRowMenuEntry> entries = conversationRowMenuEntries(c);
    QMenu* menu = newMenu(this, kConversationRowMenuWidth);
    const QPointer<DesktopConversationPage> self(this);
    for (const ConversationRowMenuEntry& entry : entries) {
        using Kind = ConversationRowMenuEntry::Kind;
        if (entry.kind == Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QIcon icon;
        std::function<void()> run;
        if (entry.kind == Kind::pin) {
            icon = tinted(c.isPinned ? QStringLiteral("assets/icons/ui/pin_outline.svg")
                                     : QStringLiteral("assets/icons/ui/pin.svg"),
                          kPinIcon);
            // The wanted state is fixed when the menu opens: an unpinned row asks to be pinned
            // even if it changed in the meantime.
            run = [self, c]() {
                if (self && self->container_)
                    self->container_->read(conversationProvider)->pinConversation(c.conversationID, !c.isPinned);
            };
        } else if (entry.kind == Kind::mute) {
            icon = tinted(
                c.isMuted ? QStringLiteral("assets/icons/ui/bell.svg") : QStringLiteral("assets/icons/ui/bell_off.svg"),
                kBellIcon);
            // Passes the mute state as seen, not the wanted one, unlike the pin entry above.
            run = [self, c]() {
                if (self && self->container_)
                    self->container_->read(conversationProvider)->toggleMute(c.conversationID, c.isMuted);
            };
        } else {
            // Whatever is not a divider, pin or mute ends up as delete, so a new entry kind needs
            // a branch of its own before this one.
            icon = tinted(QStringLiteral("assets/icons/ui/delete.svg"), kDeleteIcon);
            run = [self, c]() {
                if (self) self->deleteConversation(c);
            };
        }
        QAction* action = menu->addAction(icon, entry.label);
        // The menu has closed by the time the action runs.
        connect(action, &QAction::triggered, this, run, Qt::QueuedConnection);
    }
    QWidget* window = this->window();
    // The position is worked out in window coordinates, since the window's size goes into it, and
    // turned into global ones only for popup.
    const QPoint at = list_->viewport()->mapTo(window, pointer);
    const QPoint place = conversationRowMenuPosition(at, window->size(), entries);
    menu->popup(window->mapToGlobal(place));
    return menu;
}

QMenu* DesktopConversationPage::showAddMenu() {
    QMenu* menu = newMenu(this, 0);
    // The width grows with the font scale: a width of 160 at scale 1.25 gives 200.
    menu->setFixedWidth(int(std::lround(kAddMenuWidth * scale_)));
    const QPointer<DesktopConversationPage> self(this);
    struct Entry {
        const char* value;
        QString label;
        const char* icon;
        std::function<void()> run;
    };
    const Entry entries[] = {
        {"add_friend", QStringLiteral("添加好友"), "assets/icons/message_add_friend.svg",
         [self]() {
             // Pushed on top of the current stack, so back returns to the open chat, whereas
             // replaceContent would clear it.
             if (Router* router = self ? Router::of(self) : nullptr) router->push(QStringLiteral("/add_friend"));
         }},
        {"create_group", QStringLiteral("发起群聊"), "assets/icons/message_start_group.svg",
         [self]() {
             if (self) self->openGroupDialog();
         }},
        {"mark_all_read", QStringLiteral("全部已读"), "assets/icons/message_all_read.svg",
         [self]() {
             if (self && self->container_) self->container_->read(conversationProvider)->markAllAsRead();
         }},
    };
    for (const Entry& entry : entries) {
        QAction* action = menu->addAction(tinted(QString::fromLatin1(entry.icon), std::nullopt), entry.label);
        // The value names the entry independently of its visible label.
        action->setData(QString::fromLatin1(entry.value));
        connect(action, &QAction::triggered, this, entry.run, Qt::QueuedConnection);
    }
    menu->popup(add_->mapToGlobal(QPoint(0, kAddMenuOffset)));
    return menu;
}

void DesktopConversationPage::openGroupDialog() {
    // The member selection page comes from a registered slot. The check stands before the dialog
    // is built, so a missing slot never leaves an empty card on screen.
    const auto& slot = GroupCreationDialogSlot::registered();
    if (!slot.content || !container_) {
        Log::w(QStringLiteral("发起群聊: 成员选择页尚未提供"));
        return;
    }
    auto* dialog = new GroupCreationDialog(window());
    // The dialog deletes itself on closing, while the content's callback may still be called
    // later.
    const QPointer<QWidget> guard(dialog);
    const QPointer<DesktopConversationPage> self(this);
    QWidget* content = slot.content(
        *container_,
        [guard]() {
            if (guard) guard->close();
        },
        [self](const QString& conversationID) {
            // Only opens the new group's chat; closing the dialog is left to the first callback.
            if (self) self->replaceContent(chatLocation(conversationID));
        });
    if (content)
        dialog->setContent(content);
    else
        dialog->close();
}

// The conversation is taken by value because the coroutine waits for the dialog; a reference could
// dangle by the time the answer comes.
QCoro::Task<> DesktopConversationPage::deleteConversation(Conversation conversation) {
    const CallGuard guard(this);
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(
        this, QStringLiteral("确认删除"),
        QStringLiteral("确定要删除与 \"") + conversation.showName + QStringLiteral("\" 的会话吗？"),
        QStringLiteral("删除"), true);
    // A dialog that ends without an answer counts as a refusal.
    if (!guard || !confirmed.value_or(false) || !container_) co_return;
    ConversationNotifier* list = container_->read(conversationProvider);
    if (conversation.type == kSystemType) {
        // The row stays away until the notices bring it back.
        container_->read(systemNotificationProvider)->markAllAsRead();
        // The stored flag is what loadNoticesForList checks: without it the next load would put
        // the row back even with 0 unread notices.
        UserStorage::instance().setSystemNotificationDeleted(true);
        list->removeSystemNotificationConversation();
        co_return;
    }
    list->deleteConversation(conversation.conversationID);  // the result is not shown
}

}  // namespace velora
