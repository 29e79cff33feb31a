/*
 * Lets the user pick friends and turn them into a new group. The constructor lays out the widgets
 * once and subscribes to two notifiers, one holding the friend list and one holding the picks and
 * the creation progress. Clicks and typed text are written to those notifiers, and refresh() reads
 * both states back and redraws the page from them. create() runs as a coroutine that creates the
 * group, makes sure its conversation exists, closes the page and opens the chat. The install
 * function at the end hands out factories for this page and for the group detail panel.
 */
#include "features/contacts/presentation/group_pages/select_members_page.h"

#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "shared/services/page_locations.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/create_group_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "shared/services/group_creation_dialog_slot.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/router/app_router.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/chat_page_neighbours.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

constexpr int kAvatarSize = 46;
constexpr double kAvatarRadius = 12;

// Gives the three bar buttons one height of 36. Their width follows the text and padding, except
// for the select-all button, which gets a fixed width later.
QPushButton* barButton(QWidget* parent, const QString& name, const QString& text, const QString& style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(36);
    button->setStyleSheet(style);
    return button;
}

}  // namespace

SelectMembersPage::SelectMembersPage(ProviderContainer& container, Params params, QWidget* parent)
    : QWidget(parent), container_(&container), params_(std::move(params)), myID_(signedInChatUserID(container)) {
    setObjectName(QStringLiteral("selectMembersPage"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#selectMembersPage{background:white;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 20, 0);
    back_ = new QPushButton(QStringLiteral("‹"), this);
    back_->setObjectName(QStringLiteral("selectMembersBack"));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setFixedSize(32, 32);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:24px;background:transparent;}"));
    header->addWidget(back_);
    header->addWidget(DialogParts::plainLabel(this, QStringLiteral("selectMembersTitle"), QStringLiteral("选择联系人"),
                                              QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;")),
                      1);
    col->addLayout(header);
    col->addSpacing(10);

    search_ = DialogParts::searchField(this, QStringLiteral("selectMembersSearch"), QStringLiteral("搜索"));
    // Clearing the field emits textChanged with an empty text, which also lifts the filter in the
    // notifier.
    search_->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 0);
    searchRow->addWidget(search_);
    col->addLayout(searchRow);
    col->addSpacing(8);

    // The list, or while no friend is held the spinner of the first load or "暂无好友".
    bodies_ = new QStackedWidget(this);
    list_ = DialogParts::plainList(bodies_, QStringLiteral("selectMembersList"));
    // A view does not own its delegate or model, so both get the list as parent and are deleted
    // with it.
    list_->setItemDelegate(new LetteredFriendsDelegate(list_, kAvatarSize, kAvatarRadius));
    model_ = new LetteredFriendsModel(list_);
    // The address is passed only here. refresh() refills this same set in place, so it has to stay
    // a member and cannot become a local.
    model_->setSelected(&selected_);
    list_->setModel(model_);
    loading_ = new QWidget(bodies_);
    loading_->setObjectName(QStringLiteral("selectMembersLoading"));
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, loading_), 0, Qt::AlignCenter);
    empty_ = DialogParts::plainLabel(bodies_, QStringLiteral("selectMembersEmpty"), QStringLiteral("暂无好友"),
                                     QStringLiteral("font-size:14px;color:#9E9E9E;"));
    empty_->setAlignment(Qt::AlignCenter);
    bodies_->addWidget(list_);
    bodies_->addWidget(loading_);
    bodies_->addWidget(empty_);
    col->addWidget(bodies_, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 12);
    bar->setSpacing(12);
    selectAll_ = barButton(this, QStringLiteral("selectMembersAll"), QString(),
                           QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto* allLayout = new QHBoxLayout(selectAll_);
    allLayout->setContentsMargins(0, 0, 0, 0);
    allLayout->setSpacing(8);
    selectAllMark_ = new SelectionMark(20, selectAll_);
    auto* allText = DialogParts::plainLabel(selectAll_, QStringLiteral("selectMembersAllText"), QStringLiteral("全选"),
                                            QStringLiteral("font-size:14px;color:#1A1A1A;"));
    // The label lies over the button. Letting mouse events through makes a click on the words a
    // click on the button.
    allText->setAttribute(Qt::WA_TransparentForMouseEvents);
    allLayout->addWidget(selectAllMark_);
    allLayout->addWidget(allText);
    // QPushButton takes its size hint from its own text and icon, not from a layout inside it. The
    // text is empty here, so the width is set by hand.
    selectAll_->setFixedWidth(72);
    cancel_ = barButton(this, QStringLiteral("selectMembersCancel"), QStringLiteral("取消"),
                        QStringLiteral("QPushButton{border:1px solid #E0E0E0;border-radius:8px;background:white;"
                                       "color:#1A1A1A;font-size:14px;padding:0 18px;}"));
    // The text stays empty until refresh() writes it with the number of picks.
    add_ = barButton(this, QStringLiteral("selectMembersAdd"), QString(),
                     QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;"
                                    "font-size:14px;padding:0 18px;}"
                                    "QPushButton:disabled{background:#B3DEFF;}"));
    bar->addWidget(selectAll_);
    bar->addStretch(1);
    bar->addWidget(cancel_);
    bar->addWidget(add_);
    col->addLayout(bar);

    // The band beneath the bar while the group is being created.
    band_ = new QWidget(this);
    band_->setObjectName(QStringLiteral("selectMembersCreating"));
    band_->setAttribute(Qt::WA_StyledBackground);
    band_->setStyleSheet(QStringLiteral("#selectMembersCreating{background:rgba(0,0,0,115);}"));
    band_->setFixedHeight(44);
    auto* bandLayout = new QHBoxLayout(band_);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->addWidget(new Spinner(Qt::white, 24, band_), 0, Qt::AlignCenter);
    // A hidden widget takes no room in the layout, so the bar sits at the bottom edge until
    // refresh() sees a creation running.
    band_->hide();
    col->addWidget(band_);

    // Reads params_ at click time. The check matters because calling an empty std::function
    // throws.
    const auto close = [this] {
        if (params_.close) params_.close();
    };
    connect(back_, &QPushButton::clicked, this, close);
    connect(cancel_, &QPushButton::clicked, this, close);
    connect(add_, &QPushButton::clicked, this, [this] { create(); });
    connect(selectAll_, &QPushButton::clicked, this, [this] { toggleAll(); });
    // A row for which the model has no friend is ignored.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const std::optional<Contact> c = model_->friendAt(index.row())) toggle(*c);
    });
    // Nothing is filtered in the page itself: the keyword goes to the notifier, and refresh()
    // takes the filtered list from its state.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (contacts_) contacts_->search(text);
    });

    // refresh() treats a notifier that is still null as an empty state, so it can run before both
    // of these pointers are set.
    contacts_ = container.watch(contactsProvider, this, [this](ContactsNotifier*) { refresh(); });
    creator_ = container.watch(createGroupProvider, this, [this](CreateGroupNotifier*) { refresh(); });
    // A keyword left by another view would hide friends here.
    contacts_->search(QString());
    // Runs from the event loop, after the constructor has finished. With the page as context
    // object, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (contacts_) contacts_->loadContacts();
    });
    // Gives the button text, the select-all mark and the shown body their first values without
    // waiting for a notification.
    refresh();
}

// If the notifier is already gone, the QPointer is null and there is no keyword to reset.
SelectMembersPage::~SelectMembersPage() {
    // The keyword is shared with the contacts page: leave no filter behind.
    if (contacts_) contacts_->search(QString());
}

void SelectMembersPage::refresh() {
    // Both states are copied into locals, so everything below is drawn from one snapshot.
    const ContactsState contacts = contacts_ ? contacts_->state() : ContactsState{};
    const CreateGroupState selection = creator_ ? creator_->state() : CreateGroupState{};
    listed_.clear();
    for (const Contact& c : contacts.filteredContacts())
        if (c.userID != myID_) listed_.append(c);
    // Refilled before setFriends(), so the model already sees the new picks when it receives the
    // new rows.
    selected_.clear();
    for (const Contact& c : selection.selectedMembers) selected_.insert(c.userID);
    model_->setFriends(listed_);
    // The signed-in user's own entry is no friend to pick.
    const bool noFriend =
        std::ranges::none_of(contacts.contacts(), [this](const Contact& c) { return c.userID != myID_; });
    // noFriend is judged on the unfiltered contacts. A keyword that matches nobody therefore
    // leaves an empty list on screen, not "暂无好友", and a reload while friends are held keeps the
    // list instead of the spinner.
    bodies_->setCurrentWidget(!noFriend ? static_cast<QWidget*>(list_) : contacts.isLoading ? loading_ : empty_);
    selectAllMark_->setChecked(isAllSelected());
    // Counts picks hidden by the keyword too: with three picked and one of them listed, the button
    // reads "添加(3)".
    add_->setText(QStringLiteral("添加(%1)").arg(selection.selectedMembers.size()));
    add_->setEnabled(selection.canSubmit());
    band_->setVisible(selection.isCreating);
}

QWidget* SelectMembersPage::shownBody() const { return bodies_->currentWidget(); }

// all_of is true for an empty range, so an empty list is ruled out first. Only listed rows count:
// if a keyword leaves two of ten friends and both are picked, the result is true.
bool SelectMembersPage::isAllSelected() const {
    return !listed_.isEmpty() &&
           std::ranges::all_of(listed_, [this](const Contact& c) { return selected_.contains(c.userID); });
}

// Friends are matched by userID. selected_ is not touched here; it changes when refresh() copies
// the notifier's picks.
void SelectMembersPage::toggle(const Contact& contact) {
    if (!creator_) return;
    if (selected_.contains(contact.userID))
        creator_->removeMember(contact.userID);
    else
        creator_->addMember(contact);
}

// With five of six listed friends picked, a click passes all six to setMembers(); only when all
// six are picked does it clear.
void SelectMembersPage::toggleAll() {
    if (!creator_) return;
    if (isAllSelected())
        creator_->clearMembers();
    else
        creator_->setMembers(listed_);
}

// Public, so it repeats the canSubmit() test that otherwise only disables the button. A QCoro task
// starts at once and keeps running when the caller drops the returned Task, as the click handler
// does.
QCoro::Task<> SelectMembersPage::create() {
    if (!creator_ || !creator_->state().canSubmit()) co_return;
    // The page can be destroyed during a co_await, so the guard is tested after each one before
    // any member is used.
    const CallGuard guard(this);
    const GroupCreateResult result = co_await creator_->createGroup();
    if (!guard) co_return;
    // A reported success without a usable group ID counts as a failure, since the conversation ID
    // is built from it.
    if (!result.success || !result.groupID || result.groupID->isEmpty()) {
        // *result.error is reached only when value_or() gave a non-empty text, so the optional
        // holds a value there.
        ToastUtils::showCenterToast(this, result.error.value_or(QString()).isEmpty() ? QStringLiteral("创建失败")
                                                                                     : *result.error);
        co_return;
    }
    // Group "42" becomes conversation "group_42". The chat history route recognises groups by the
    // same prefix.
    const QString conversationID = QStringLiteral("group_") + *result.groupID;
    // Awaited before the chat is opened on this ID. Without a container the step is skipped and
    // the chat is still opened.
    if (container_)
        co_await container_->read(conversationProvider)
            ->ensureConversationExists(conversationID, std::nullopt, /*forceRefresh=*/true);
    if (!guard) co_return;
    // Both actions may end this page: copy them first.
    const Params params = params_;
    // From here on only the local copy is used, because close() may delete the page that owns
    // params_.
    if (params.close) params.close();
    if (params.openChat) params.openChat(conversationID);
}

// Assigns both slots, so calling it again simply replaces the factories.
void installGroupPages() {
    ChatPageNeighbours::current().groupDetailPanel = [](ProviderContainer& container,
                                                        const QString& groupID) -> QWidget* {
        return new DesktopGroupDetailPage(&container, groupID);
    };
    GroupCreationDialogSlot::registered().content = [](ProviderContainer& container, std::function<void()> close,
                                                       std::function<void(const QString&)> openChat) -> QWidget* {
        // The braces fill Params in declaration order, close before openChat. The page is created
        // without a parent, so the caller has to take it over.
        return new SelectMembersPage(container, {std::move(close), std::move(openChat)});
    };
}

}  // namespace velora
