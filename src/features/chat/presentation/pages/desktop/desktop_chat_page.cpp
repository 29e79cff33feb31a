/*
 * Builds the desktop page of one conversation and carries it from opening to leaving. Opening it
 * or changing its parameters queues a setup that loads the messages and then the draft; switching
 * conversations first saves the old draft, clears the local state and drops the watches. The
 * quote, the mentions, the dropped files and the bar's content are what is being composed:
 * handleSendMessage moves them into a ComposedSend, while currentDraft writes the bar, files and
 * quote into a draft. Coroutines that touch the page after a wait check a CallGuard first, as the
 * page may be gone or have moved on.
 */
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/im_sdk.h"
#include "domain/chat/quote_text.h"
#include "features/chat/presentation/pages/desktop/at_member_dialog.h"
#include "features/chat/presentation/pages/desktop/chat_draft.h"
#include "features/chat/presentation/pages/desktop/chat_more_panel.h"
#include "features/chat/presentation/pages/desktop/chat_send_plan.h"
#include "features/chat/presentation/pages/desktop/drop_files_view.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "domain/conversation/quill_draft.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "shared/preferences/chat_background_view.h"
#include "platform/async/next_frame.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/timeout.h"
#include "platform/clock/clock.h"
#include "shared/media/file_upload_util.h"
#include "shared/media/upload_limit_config.h"
#include "shared/services/chat_page_neighbours.h"
#include "shared/services/global_audio_player.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/dialogs/window_card.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/sidebar_navigator.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "shared/widgets/squeeze_sidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QUrl>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// A conversation id is a prefix and the other side's id: "group_" and the group id, or "c2c_" and
// the user id. The methods below cut the prefix off to get the bare id.
const QString kGroupPrefix = QStringLiteral("group_");
const QString kC2cPrefix = QStringLiteral("c2c_");
const QString kConversationID = QStringLiteral("conversationID");
const QString kLocateMessageId = QStringLiteral("locateMessageId");
const QString kSearchKeyword = QStringLiteral("searchKeyword");

// A missing value and an empty one count alike, as a route parameter may be present without
// content.
bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }

// Without margins and spacing the place takes no height while its child is hidden, so the quote
// and file places leave no gap between list and input.
QWidget* emptyPlace(const QString& name, QWidget* parent) {
    auto* place = new QWidget(parent);
    place->setObjectName(name);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return place;
}
// "消息过长了，发送失败" with one button that closes it.
class MessageTooLongDialog : public WindowCard {
public:
    explicit MessageTooLongDialog(QWidget* context)
        : WindowCard(context, Options{.cardWidth = 300, .cardName = QStringLiteral("messageTooLongCard")}) {
        setObjectName(QStringLiteral("messageTooLongDialog"));
        auto* col = new QVBoxLayout(card());
        col->setContentsMargins(24, 28, 24, 20);
        col->setSpacing(20);
        auto* text = new QLabel(QStringLiteral("消息过长了，发送失败"), card());
        text->setObjectName(QStringLiteral("messageTooLongText"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
        col->addWidget(text);
        auto* ok = new QPushButton(QStringLiteral("我知道了"), card());
        ok->setObjectName(QStringLiteral("messageTooLongOk"));
        ok->setCursor(Qt::PointingHandCursor);
        ok->setStyleSheet(QStringLiteral("QPushButton{border:none;color:white;background:#6750A4;border-radius:8px;"
                                         "padding:10px 24px;font-size:14px;}"));
        col->addWidget(ok);
        // The result passed to finish is not read: showMessageTooLongDialog only presents the
        // dialog.
        connect(ok, &QPushButton::clicked, this, [this]() { finish(true); });
    }
};
}  // namespace

// The widgets are built before the watches and refreshes, which write to them, and the loading is
// left to the scheduled setup. The sidebar key contains the page's address, so two pages alive at
// once never open or close each other's sidebar.
DesktopChatPage::DesktopChatPage(ProviderContainer* container, QString conversationID,
                                 std::optional<QString> locateMessageId, std::optional<QString> searchKeyword,
                                 QWidget* parent)
    : QWidget(parent),
      container_(container),
      conversationID_(std::move(conversationID)),
      locateMessageId_(std::move(locateMessageId)),
      searchKeyword_(std::move(searchKeyword)),
      sidebarKey_(QStringLiteral("chatSidebar-%1").arg(quintptr(this), 0, 16)) {
    setObjectName(QStringLiteral("desktopChatPage"));
    // Without this Qt delivers none of the drag and drop events handled at the end of the class.
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    // The pinned-message and group-notice banners of a group go here.
    bannerPlace_ = emptyPlace(QStringLiteral("chatBannerPlace"), this);
    column->addWidget(bannerPlace_);
    bannerPlace_->layout()->addWidget(buildBannersRow());
    bannerDivider_ = new QFrame(this);
    bannerDivider_->setObjectName(QStringLiteral("chatBannerDivider"));
    bannerDivider_->setFixedHeight(1);
    bannerDivider_->setStyleSheet(QStringLiteral("background:#EDEDED;"));
    column->addWidget(bannerDivider_);

    // Created before the message area and the input area, which both take background_ as their
    // parent.
    background_ = new ChatBackgroundView(container_, this);
    auto* body = new QVBoxLayout(background_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    messageArea_ = buildMessageArea();
    // Only the list stretches: when a quote, the file panel or the muted notice appears, the list
    // gives up the height.
    body->addWidget(messageArea_, 1);
    // The quote preview and the dropped files go between the list and the input.
    auto* quotePlace = emptyPlace(QStringLiteral("chatQuotePlace"), background_);
    auto* filesPlace = emptyPlace(QStringLiteral("chatFilesPlace"), background_);
    body->addWidget(quotePlace);
    quotePlace->layout()->addWidget(buildQuotePreview(quotePlace));
    body->addWidget(filesPlace);
    dropPanel_ = new DropFilesPanel(filesPlace);
    dropPanel_->hide();
    filesPlace->layout()->addWidget(dropPanel_);
    // Clearing and removing go through setDroppedFiles, so the panel, the bar's send state and the
    // draft copy follow the list.
    connect(dropPanel_, &DropFilesPanel::clearRequested, this, [this]() { setDroppedFiles({}); });
    connect(dropPanel_, &DropFilesPanel::removeRequested, this, [this](int index) {
        // The index comes from the panel; one outside the present list is ignored.
        if (index < 0 || index >= droppedFiles_.size()) return;
        QList<FilePreviewData> files = droppedFiles_;
        files.removeAt(index);
        setDroppedFiles(std::move(files));
    });
    // A child of the message area, so the overlay stays within the list and does not reach over
    // the input.
    dragOverlay_ = new DragOverlay(messageArea_);
    inputArea_ = buildInputArea();
    body->addWidget(inputArea_);
    mutedNotice_ = buildMutedNotice();
    body->addWidget(mutedNotice_);

    sidePanel_ = new QWidget;
    sidePanel_->setObjectName(QStringLiteral("chatSidePanel"));
    sidePanel_->setStyleSheet(QStringLiteral("#chatSidePanel{background:white;border-left:1px solid #EDEDED;}"));
    auto* panelColumn = new QVBoxLayout(sidePanel_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    sidebar_ = new SqueezeSidebar(sidePanel_, background_, sidebarKey_, this);
    column->addWidget(sidebar_, 1);

    buildSidebarContent();
    // The chat and group holders are watched per conversation and exchanged on a switch, unlike
    // the three watches below, which last as long as the page.
    watchConversation();
    if (container_) {
        // Registered once: the listeners read the page's conversation when called.
        container_->watch(conversationProvider, this, [this](ConversationNotifier*) { onConversationListChanged(); });
        container_->watch(contactsProvider, this, [this](ContactsNotifier*) { refreshHeader(); });
        container_->watch(currentChatConversationProvider, this, [this](CurrentChatConversation*) { refreshHeader(); });
    }
    refreshHeader();
    refreshInputArea();
    scheduleConversationSetup();
}

DesktopChatPage::~DesktopChatPage() {
    // The children's teardown moves the focus; the page is no longer there to watch it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // A voice message stops when its chat goes away.
    GlobalAudioPlayer::stop();
}

// ---- parts of the page ----

QWidget* DesktopChatPage::buildAppBar() {
    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("chatAppBar"));
    appBar_->setFixedHeight(56);
    appBar_->setStyleSheet(QStringLiteral("#chatAppBar{background:white;border-bottom:1px solid #EDEDED;}"));
    auto* row = new QHBoxLayout(appBar_);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(8);

    // A long remark or group name is cut with an ellipsis: the button beside it stays.
    title_ = new ElidedLabel(QString(), appBar_);
    title_->setObjectName(QStringLiteral("chatTitle"));
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title_->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    row->addWidget(title_, 1);

    // Shares the row with title_. refreshHeader shows one of the two at a time, so each can take
    // the whole stretch.
    selectionTitle_ = new QLabel(appBar_);
    selectionTitle_->setObjectName(QStringLiteral("chatSelectionTitle"));
    selectionTitle_->setTextFormat(Qt::PlainText);
    selectionTitle_->setStyleSheet(title_->styleSheet());
    selectionTitle_->hide();
    row->addWidget(selectionTitle_, 1);

    more_ = new QToolButton(appBar_);
    more_->setObjectName(QStringLiteral("chatMoreButton"));
    more_->setText(QStringLiteral("⋯"));
    more_->setToolTip(QStringLiteral("更多"));
    more_->setAutoRaise(true);
    more_->setCursor(Qt::PointingHandCursor);
    more_->setStyleSheet(QStringLiteral("QToolButton{font-size:20px;color:#333333;border:none;padding:4px 8px;}"
                                        "QToolButton:hover{background:#F0F0F0;border-radius:4px;}"));
    // The button toggles the sidebar rather than opening a menu.
    connect(more_, &QToolButton::clicked, this, &DesktopChatPage::showMoreOptions);
    row->addWidget(more_);
    return appBar_;
}

QWidget* DesktopChatPage::buildMessageArea() {
    messageList_ = new DesktopMessageList(container_, conversationID_, background_);
    messageList_->setBubbleDecorator(
        [this](const ChatMessage& message, MessageBubble::Inputs& in) { decorateBubble(message, in); });
    // A message to locate that is gone shows its pinned text when it was pinned.
    messageList_->setLocateFailureHandler([this](const QString& id) { return showPinnedTextOf(id); });
    return messageList_;
}

void DesktopChatPage::decorateBubble(const ChatMessage& message, MessageBubble::Inputs& in) {
    // taps and callbacks
    decorateBubbleCallbacks(message, in);

    // menu: its entries follow the message, my group role and the clock at the moment it opens
    QPointer<DesktopChatPage> self(this);
    // The entries are worked out when the menu opens, not when the bubble is drawn. The closure
    // holds the page through a QPointer, so a bubble's inputs that outlive the page give an empty
    // menu.
    in.menuItemsAtOpen = [self](const ChatMessage& shown) {
        return self ? self->getMessageMenuItems(shown) : QList<MessageActionMenuItem>();
    };

    // selection
    decorateSelection(message, in);
}

// ---- multi-select and forwarding: chat_selection.cpp ----

QWidget* DesktopChatPage::buildInputArea() {
    QWidget* area = emptyPlace(QStringLiteral("chatInputArea"), background_);
    area->setMinimumHeight(160);
    area->setStyleSheet(QStringLiteral("#chatInputArea{background:white;border-top:1px solid #EDEDED;}"));
    area->setAttribute(Qt::WA_StyledBackground);
    // Set here although the constructor assigns the result again: rebuildInputBar, called next,
    // parents the bar to inputArea_ and adds it to that layout.
    inputArea_ = area;
    rebuildInputBar();
    return area;
}

// The group and self-chat flags are handed over when a bar is built, so a change of conversation
// needs a new bar. deleteLater keeps the old one alive until control is back in the event loop, so
// a handler of its own may still be running; hide takes it off the screen at once.
void DesktopChatPage::rebuildInputBar() {
    if (inputBar_) {
        inputBar_->hide();
        inputBar_->deleteLater();
    }
    DesktopChatInputBarParams params;
    // The text is taken by value because handleSendMessage clears the bar while it is still
    // working with that text.
    params.onSend = [this](QString text) { return handleSendMessage(std::move(text)); };
    params.enableAtMention = isGroupChat();
    params.onAtInput = [this]() { handleAtInput(); };
    params.isGroup = isGroupChat();
    params.isSelfChat = ConversationManager::isSelfConversationID(conversationID_);
    // Asked when needed instead of copied. refreshComposeExtras calls refreshSendState after the
    // list changes, so the bar asks again.
    params.hasPendingFiles = [this]() { return !droppedFiles_.isEmpty(); };
    params.onPageKey = [this](int pages) { messageList_->scrollByPage(pages); };
    params.onPasteFile = [this](QString path, QString name, qint64 size, QString type, std::optional<QString> thumb) {
        addPastedFile({std::move(path), std::move(name), size, std::move(type), std::move(thumb)});
    };
    wireMorePanel(this, params);
    inputBar_ = new DesktopChatInputBar(std::move(params), inputArea_);
    inputBar_->setObjectName(QStringLiteral("chatInputBar"));
    // The document also changes when a stored draft is loaded into the bar. scheduleTypingSave
    // ignores that, because draftLoaded_ is still false then.
    connect(inputBar_->editor()->document(), &QTextDocument::contentsChanged, this,
            [this]() { scheduleTypingSave(); });
    inputArea_->layout()->addWidget(inputBar_);
}

QWidget* DesktopChatPage::buildMutedNotice() {
    auto* notice = new QWidget(background_);
    notice->setObjectName(QStringLiteral("chatMutedNotice"));
    notice->setAttribute(Qt::WA_StyledBackground);
    notice->setStyleSheet(QStringLiteral("#chatMutedNotice{background:#F5F5F5;border-top:1px solid #EDEDED;}"));
    notice->setFixedHeight(56);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto* icon = new QLabel(notice);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(18, 18));
    row->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("该群组已开启全员禁言，无法发送消息"), notice);
    text->setObjectName(QStringLiteral("chatMutedText"));
    text->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    row->addWidget(text);
    row->addStretch(1);
    // Hidden until refreshInputArea finds the person muted; it then stands in for the input area.
    notice->hide();
    return notice;
}

// Replaces the whole navigator, so pages pushed for the previous conversation go with it. A
// group's panel is pushed at once and a contact's panel is only marked as due; without a panel to
// show, an empty place becomes the first page.
void DesktopChatPage::buildSidebarContent() {
    if (navigator_) {
        navigator_->hide();
        navigator_->deleteLater();
    }
    navigator_ = new SidebarNavigator(sidePanel_);
    sidePanel_->layout()->addWidget(navigator_);
    connect(navigator_, &SidebarNavigator::closeRequested, this, &DesktopChatPage::closeSidebar);

    contactSidebarDue_ = false;
    QWidget* first = nullptr;
    if (container_ && isGroupChat())
        first = ChatPageNeighbours::current().buildGroupDetailPanel(*container_, groupID());
    if (container_ && !isGroupChat() && conversationID_.startsWith(QStringLiteral("c2c_"))) {
        // The contact's cards ask the service for the contact and its chat
        // settings: not before the person opens the sidebar, so that opening
        // the chat waits for none of it.
        contactSidebarDue_ = true;
        // The navigator stays without a page until buildDueContactSidebar runs.
        return;
    }
    if (!first) first = emptyPlace(QStringLiteral("chatSidebarFirstPage"), nullptr);
    navigator_->push(first);
}

// Runs just before the sidebar opens. Clearing the flag makes later openings show the panel
// already built, until buildSidebarContent sets it again for another contact.
void DesktopChatPage::buildDueContactSidebar() {
    if (!contactSidebarDue_ || !container_ || !navigator_) return;
    contactSidebarDue_ = false;
    ChatContactSidebar::Params params;
    // "c2c_" has four characters: "c2c_u42" gives "u42".
    params.userID = conversationID_.mid(4);
    params.onClose = [this] { closeSidebar(); };
    // The callback is set only when a chat history page can be shown. It looks the function up
    // again when called, so it follows what is installed at that moment.
    if (ChatPageNeighbours::current().chatHistory) {
        params.openChatHistory = [this](const QString& conversationID, bool isGroup, const QString& name) {
            if (const auto& show = ChatPageNeighbours::current().chatHistory) show(this, conversationID, isGroup, name);
        };
    }
    navigator_->push(new ChatContactSidebar(container_, std::move(params)));
}

// ---- holders ----

QString DesktopChatPage::groupID() const { return isGroupChat() ? conversationID_.mid(kGroupPrefix.size()) : QString(); }

// The ids being watched are kept apart from conversationID_, so unwatchConversation drops exactly
// what was registered here. Every call needs that counterpart before the next one, or the page
// would go on hearing from the old conversation.
void DesktopChatPage::watchConversation() {
    if (!container_) return;
    watchedConversationID_ = conversationID_;
    container_->watch(chatProvider, watchedConversationID_, this, [this](ChatNotifier*) { onChatStateChanged(); });
    // A failure already in the state when the watch starts is taken as seen; only a later one is
    // reported.
    lastPinnedNotFound_ = container_->read(chatProvider, watchedConversationID_)->state().pinnedMessageNotFound;
    watchedGroupID_ = groupID();
    // A one-to-one chat has no group holders to watch.
    if (watchedGroupID_.isEmpty()) return;
    const auto redraw = [this](auto*) { groupRedraw_.request(); };
    container_->watch(groupDetailProvider, watchedGroupID_, this, redraw);
    container_->watch(groupMembersProvider, watchedGroupID_, this, redraw);
}

void DesktopChatPage::unwatchConversation() {
    if (!container_) return;
    container_->unwatch(chatProvider, watchedConversationID_, this);
    if (!watchedGroupID_.isEmpty()) {
        container_->unwatch(groupDetailProvider, watchedGroupID_, this);
        container_->unwatch(groupMembersProvider, watchedGroupID_, this);
    }
    // Cleared so that no watched id is left over once the watches are gone.
    watchedConversationID_.clear();
    watchedGroupID_.clear();
}

// Runs on every change of the conversation list. As long as the row is there only the header is
// refreshed, since a new show name may have come; a page off the stack must not navigate any more.
void DesktopChatPage::onConversationListChanged() {
    if (!onStack_ || !container_) return;
    // The chat was deleted or left: back to the list.
    for (const Conversation& c : container_->read(conversationProvider)->state().conversations)
        if (c.conversationID == conversationID_) {
            refreshHeader();
            return;
        }
    if (Router* router = Router::of(this)) router->go(QStringLiteral("/conversation"));
}

void DesktopChatPage::onChatStateChanged() {
    refreshHeader();
    if (!container_) return;
    ChatNotifier* chat = container_->read(chatProvider, conversationID_);
    const std::optional<QString> notFound = chat->state().pinnedMessageNotFound;
    // This runs on every change of the chat state, so the id is compared with the last one seen;
    // otherwise one failure would be reported again and again.
    const bool fresh = notFound && notFound != lastPinnedNotFound_;
    // Stored before the failure is cleared below. Once the cleared state comes through here the
    // field is empty again, and the same message can be reported another time.
    lastPinnedNotFound_ = notFound;
    if (!fresh) return;
    if (!showPinnedTextOf(*notFound)) ToastUtils::showCenterToast(this, QStringLiteral("该消息不存在或已被删除"));
    // Clearing follows the report, whether the pinned text or the toast was shown.
    chat->clearPinnedMessageFailure();
}

// ---- header, input area, sidebar ----

QString DesktopChatPage::resolveShowName() const {
    // For a contact the remark comes first, then the show name of the conversation's row, and last
    // the name held by the chat state, for a chat that has no row in the list.
    if (!container_) return {};
    if (conversationID_.startsWith(kC2cPrefix)) {
        const QString peer = conversationID_.mid(kC2cPrefix.size());
        for (const Contact& contact : container_->read(contactsProvider)->state().contacts()) {
            if (contact.userID != peer) continue;
            const QString remark = FriendRemarkUtil::resolveFullRemark(contact.friendCustomInfo, contact.remark);
            if (!remark.isEmpty()) return remark;
            // The contact is found but has no remark, so the conversation's name below decides.
            break;
        }
    }
    for (const Conversation& c : container_->read(conversationProvider)->state().conversations)
        if (c.conversationID == conversationID_) return c.showName;
    const QString chatName = container_->read(chatProvider, conversationID_)->state().showName;
    return chatName;
}

// While selecting, the count replaces the title and the more button is hidden; the early return
// leaves title_ with its old text, which is set anew when the header is refreshed after selecting.
void DesktopChatPage::refreshHeader() {
    if (!container_) return;
    title_->setVisible(!isSelectionMode_);
    selectionTitle_->setVisible(isSelectionMode_);
    if (isSelectionMode_) {
        selectionTitle_->setText(QStringLiteral("已选 %1 条").arg(selectedMessageIds_.size()));
        more_->hide();
        return;
    }
    QString text = resolveShowName();
    bool showMore = true;
    if (isGroupChat()) {
        // Counts the members the holder has loaded: "Team" with 12 of them reads "Team (12)".
        const auto count = container_->read(groupMembersProvider, groupID())->state().members.size();
        text += QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
        // Someone who is not a member of the group gets no more button, and so no way into its
        // details from here.
        showMore = container_->read(groupDetailProvider, groupID())->state().isMember;
    }
    title_->setFullText(text);
    more_->setVisible(showMore);
}

// Decides which of three views stands at the bottom: the toolbar while selecting, the notice when
// muted, else the input area. It has to run again after each change of selection mode, group or
// own role.
void DesktopChatPage::refreshInputArea() {
    bool muted = false;
    if (container_ && isGroupChat()) {
        // Muting everybody binds plain members only; an owner or admin keeps the input. A group
        // not loaded yet, or one without the allMuted value, counts as not muted.
        const auto& group = container_->read(groupDetailProvider, groupID())->state().group;
        const auto& me = container_->read(groupMembersProvider, groupID())->state().myMemberInfo;
        // Until my own entry is known the input stays.
        muted = group && group->allMuted.value_or(false) && me && me->role == GroupRoleType::member;
    }
    bannerPlace_->setVisible(isGroupChat());
    refreshBanners();
    bannerDivider_->setVisible(isGroupChat());
    inputArea_->setVisible(!isSelectionMode_ && !muted);
    mutedNotice_->setVisible(!isSelectionMode_ && muted);
    if (selectionToolbar_) selectionToolbar_->setVisible(isSelectionMode_);
}

void DesktopChatPage::showMoreOptions() {
    sidebarOpen_ = !sidebarOpen_;
    if (sidebarOpen_) {
        // The due panel is pushed before the opening, so the sidebar does not open empty.
        buildDueContactSidebar();
        SqueezeSidebarController::open(sidebarKey_);
    } else {
        SqueezeSidebarController::close(sidebarKey_);
    }
}

// Also reached from the close buttons inside the sidebar. Resetting the flag matters: otherwise
// the next click on the more button would only close what is closed already.
void DesktopChatPage::closeSidebar() {
    sidebarOpen_ = false;
    SqueezeSidebarController::close(sidebarKey_);
}

// The content is exchanged and the flag reset at once, while the closing itself waits for the next
// frame and is skipped if the page has left the stack by then. conversationID_ must already name
// the new conversation, as buildSidebarContent reads it.
void DesktopChatPage::closeSidebarAfterConversationChanged() {
    sidebarOpen_ = false;
    buildSidebarContent();
    QPointer<DesktopChatPage> self(this);
    afterNextFrame(this, [self]() {
        if (self && self->onStack_) SqueezeSidebarController::close(self->sidebarKey_);
    });
}

// ---- life on the router's stack ----

void DesktopChatPage::routeStateChanged(const RouteState& state) {
    // A route without the conversation parameter gives an empty id, while the other two stay
    // unset, which is not the same as empty when compared with the fields.
    QString conversationID = state.queryParameterOr(kConversationID, QString());
    std::optional<QString> locate = state.queryParameter(kLocateMessageId);
    std::optional<QString> keyword = state.queryParameter(kSearchKeyword);
    // The same hit opened again locates it again (the search page emptied the chat for it).
    const bool again = conversationID == conversationID_ && locate == locateMessageId_ && keyword == searchKeyword_ &&
                       !isBlank(locate);
    // The comparison above has to come first, since this call overwrites the fields and takes the
    // values. With equal parameters it only moves the focus and returns, so the repeated hit
    // schedules its own setup below.
    setParameters(std::move(conversationID), std::move(locate), std::move(keyword));
    if (again) {
        messageList_->clearScrollTarget();
        scheduleConversationSetup();
    }
}

void DesktopChatPage::setParameters(QString conversationID, std::optional<QString> locateMessageId,
                                    std::optional<QString> searchKeyword) {
    if (conversationID == conversationID_ && locateMessageId == locateMessageId_ && searchKeyword == searchKeyword_) {
        // The chat shown opened again: the keys go to its input bar.
        if (inputBar_) inputBar_->requestFocus();
        return;
    }
    const bool conversationChanged = conversationID != conversationID_;
    if (conversationChanged) {
        const QString old = conversationID_;
        // The order is fixed: the draft is built from the quote, the files and the bar, which
        // resetConversationLocalState empties, and the watches go while the old conversation is
        // still the current one.
        leaveConversation(old);
        resetConversationLocalState();
        unwatchConversation();
    }
    conversationID_ = std::move(conversationID);
    locateMessageId_ = std::move(locateMessageId);
    searchKeyword_ = std::move(searchKeyword);
    if (conversationChanged) {
        // These four calls read conversationID_, so they come after its assignment. A change of
        // only the located message or the keyword skips them and keeps the bar and what is being
        // composed.
        closeSidebarAfterConversationChanged();
        watchConversation();
        rebuildInputBar();
        messageList_->setConversation(conversationID_);
    }
    // Reached for a new conversation and for a new hit in the same one; the setup scheduled below
    // then locates the message or reloads.
    messageList_->clearScrollTarget();
    refreshHeader();
    refreshInputArea();
    scheduleConversationSetup();
}

void DesktopChatPage::leftStack() {
    // A second call does nothing, so the draft is not saved twice for one departure.
    if (!onStack_) return;
    onStack_ = false;
    messageList_->setActive(false);
    // Ends a setup still waiting for messages or the draft: its guard fails at the next check and
    // it no longer touches the page.
    setupGeneration_.invalidate();
    leaveConversation(conversationID_);
}

// Shared by leaving the stack and by switching conversations, which is why the id is a parameter.
// It must run while the bar, the quote and the files still belong to that conversation.
void DesktopChatPage::leaveConversation(const QString& conversationID) {
    if (!container_) return;
    // A pending save reads conversationID_ when it fires, and by then that may name the next
    // conversation.
    typingSave_.cancel();
    // A draft not read in yet is not written over with an empty bar; after a
    // sign-out there is no session to write it to (it was written before).
    const QString draft = currentDraft();
    if ((draftLoaded_ || !draft.isEmpty()) && !draftOwner().isEmpty()) {
        // Kept on this device until the conversation's draft has landed.
        if (draft != keptDraft_) LocalDraftCopy::save(draftOwner(), conversationID, draft, Clock::instance().nowMs());
        // Written without waiting: the next page may open before it lands.
        saveConversationDraft(conversationID, draft, currentDraft(ChatDraft::Keeper::service));
    }
    // Done on leaving even when no draft was written.
    container_->read(chatProvider, conversationID)->clearUnreadState();
    clearCurrentConversationAfterPop(conversationID);
}

// Writes the draft of a page that stays open, and unlike leaveConversation lets the caller wait
// for the conversation's draft to be stored.
QCoro::Task<> DesktopChatPage::writeDraftNow() {
    const QString draft = currentDraft();
    // A session already ended (kicked out, expired) takes no draft; the copy
    // kept while typing brings it back at the next sign-in.
    if (!onStack_ || !container_ || conversationID_.isEmpty() || draftOwner().isEmpty() ||
        (!draftLoaded_ && draft.isEmpty()))
        co_return;
    typingSave_.cancel();
    // keptDraft_ moves on only when the copy was really saved; after a failure the next save still
    // sees a difference and tries again.
    if (draft != keptDraft_ && LocalDraftCopy::save(draftOwner(), conversationID_, draft, Clock::instance().nowMs()))
        keptDraft_ = draft;
    // Two forms of one draft are passed: the full one, for settling the copy on this device, and
    // the one built for the conversation itself.
    auto saving = saveConversationDraft(conversationID_, draft, currentDraft(ChatDraft::Keeper::service));
    co_await saving;
}

// The pages are collected first and written one after another. Any of them may close during a
// wait, so they are held by QPointer and checked again before use.
QCoro::Task<> DesktopChatPage::writeOpenDrafts() {
    QList<QPointer<DesktopChatPage>> pages;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (DesktopChatPage* page : window->findChildren<DesktopChatPage*>())
            if (page->onStack_) pages.append(page);
    for (const QPointer<DesktopChatPage>& page : std::as_const(pages)) {
        if (!page) continue;
        auto writing = page->writeDraftNow();
        co_await writing;
    }
}

void DesktopChatPage::clearCurrentConversationAfterPop(const QString& conversationID) {
    // The page may be gone by then; the state container stays.
    QPointer<ProviderContainer> container = container_;
    afterNextFrame(container, [container, conversationID]() {
        if (!container) return;
        CurrentChatConversation* current = container->read(currentChatConversationProvider);
        // Another chat may have become current meanwhile.
        if (current->currentId() == conversationID) current->clear();
    });
}

void DesktopChatPage::resetConversationLocalState() {
    typingSave_.cancel();
    // Reset before clearContent below: emptying the bar changes its document, and with the flag
    // still set that would schedule a save of an empty draft.
    draftLoaded_ = false;
    keptDraft_.clear();
    isSelectionMode_ = false;
    selectedMessageIds_.clear();
    setDragging(false);
    quoteMessage_.reset();
    atUserIds_.clear();
    atNameToUserId_.clear();
    // Cleared directly, not through setDroppedFiles; the single refreshComposeExtras below updates
    // the panel and the quote preview together.
    droppedFiles_.clear();
    if (inputBar_) inputBar_->clearContent();
    refreshComposeExtras();
    messageList_->resetLocalState();
}

// ---- conversation setup ----

void DesktopChatPage::scheduleConversationSetup() {
    // Each call takes a new ticket, which outdates the one before. When the page goes from A to B
    // to C in quick succession, the setups of A and B stop at their guard and only C is loaded.
    Generation::Ticket ticket = setupGeneration_.next();
    QPointer<DesktopChatPage> self(this);
    afterNextFrame(this, [self, ticket, id = conversationID_, locate = locateMessageId_, keyword = searchKeyword_]() {
        if (self) self->runConversationSetup(ticket, id, locate, keyword);
    });
}

// The parameters are values because the coroutine outlives the frame callback that starts it, and
// with it the captured strings.
QCoro::Task<> DesktopChatPage::runConversationSetup(Generation::Ticket ticket, QString conversationID,
                                                    std::optional<QString> locateMessageId,
                                                    std::optional<QString> searchKeyword) {
    const CallGuard guard(this, ticket);
    if (!guard || !onStack_ || !container_) co_return;
    // Keys typed from now on land in the input bar's editor.
    if (inputBar_) inputBar_->requestFocus();

    ChatNotifier* chat = container_->read(chatProvider, conversationID);
    // An ordinary opening drops the highlight left by an earlier search hit; a setup that locates
    // something keeps it.
    if (isBlank(locateMessageId) && isBlank(searchKeyword) && !isBlank(chat->state().targetMessageId))
        chat->clearHighlight();
    container_->read(currentChatConversationProvider)->setConversationId(conversationID);
    ConversationNotifier* list = container_->read(conversationProvider);
    list->clearLocalAt(conversationID);
    // The unread count and the read position are handed over before the loading starts, as they
    // tell where the unread messages begin. A conversation without unread messages or without a
    // row sets nothing.
    for (const Conversation& c : list->state().conversations) {
        if (c.conversationID != conversationID) continue;
        if (c.unreadCount >= 1) chat->setUnreadInfo(c.unreadCount, c.readTimestamp, c.readSequence);
        break;
    }
    // The first load, or a search hit's window, marks the conversation read
    // once what it listed reaches back to the oldest unread message and
    // their receipts went out, up to the newest of them: marked before, the
    // service would count read what the person never had listed.
    container_->read(userInfoProvider)->fetchCurrentUserInfo();
    chat->startHeartbeat();
    if (conversationID.startsWith(kGroupPrefix)) {
        const QString group = conversationID.mid(kGroupPrefix.size());
        // Not awaited: the messages need not wait for the members. handleAtInput waits for this
        // load when the picker is wanted earlier.
        container_->read(groupMembersProvider, group)->loadMembers(group, true);
        GroupDetailNotifier* detail = container_->read(groupDetailProvider, group);
        // Group information already held is not requested again.
        if (!detail->state().group) detail->loadGroupInfo(group);
    }

    // Either the window around the located message is loaded or the newest messages, never both.
    if (!isBlank(locateMessageId)) {
        QCoro::Task<> locate = messageList_->handleLocateMessage(*locateMessageId, searchKeyword);
        co_await std::move(locate);
    } else {
        QCoro::Task<> reload = chat->reloadMessages();
        co_await std::move(reload);
    }
    // The person may have left or switched during the wait; going on would load the draft into
    // another conversation's bar.
    if (!guard || !onStack_) co_return;
    // Read once per conversation shown: a later setup of the same one (a
    // search hit in it) keeps what is being composed.
    if (!draftLoaded_) {
        // The draft comes after the messages because applyDraft looks among them for the quoted
        // message.
        auto loadingDraft = loadConversationDraft(ticket, conversationID);
        co_await loadingDraft;
        if (!guard || !onStack_) co_return;
    }
    messageList_->buildJumpQueue();
    // Emitted only by a setup that ran to its end; an outdated one finishes silently.
    Q_EMIT setupFinished(conversationID);
}

// ---- composing and sending ----

std::shared_ptr<ChatSendTarget> DesktopChatPage::sendTarget() {
    // A target set on the page takes precedence. Otherwise each send gets its own, bound to the
    // conversation shown now, so a switch during the send does not redirect it.
    if (sendTarget_) return sendTarget_;
    if (!container_) return nullptr;
    return std::make_shared<ChatNotifierSendTarget>(container_->read(chatProvider, conversationID_));
}

// Both setting and removing a quote pass here, so the preview and the draft copy stay in step.
void DesktopChatPage::setQuoteMessage(std::optional<ChatMessage> message) {
    quoteMessage_ = std::move(message);
    refreshComposeExtras();
    scheduleTypingSave();
}

void DesktopChatPage::addMention(const QString& name, const QString& userID) {
    // With Ann and Bob mentioned, choosing everybody leaves only the marker in the ids and only
    // its name in the map.
    if (userID == QLatin1String(SDK_AT_ALL_MARKER)) {
        // Everybody replaces the single mentions, names included.
        atUserIds_ = {userID};
        atNameToUserId_.clear();
    } else if (!atUserIds_.contains(userID)) {
        atUserIds_.append(userID);
    }
    // Recorded even when the id is listed already, as the same person may stand in the text under
    // two names. The name must be exactly what is inserted after "@", since filterAtUserIdsByText
    // searches for it.
    atNameToUserId_.insert(name, userID);
}

// Answers an "@" typed in a group: waits for the members, lets the person pick one, then records
// the mention and writes the name.
QCoro::Task<> DesktopChatPage::handleAtInput() {
    if (!isGroupChat() || !container_) co_return;
    const CallGuard guard(this);
    const QString conversationID = conversationID_;
    const QString group = groupID();
    QPointer<GroupMembersNotifier> holder = container_->read(groupMembersProvider, group);
    auto loading = holder->loadMembers(group, false);
    co_await loading;
    // A load already running (the chat's setup starts one) answers at once:
    // the picker waits for its members rather than opening empty.
    while (guard && holder && holder->state().isLoading) {
        // Each wait lasts at most 15 seconds. Without a change in that time the loop ends and the
        // picker opens with the members there are.
        auto changed = withTimeout(awaitSignalLater(holder.data(), &NotifierBase::changed), Clock::Ms(15000));
        const std::optional<bool> settled = co_await std::move(changed);
        if (!settled.value_or(false)) break;
    }
    // The guard follows the page, not the conversation, so the id is compared as well: the page
    // may show another chat by now.
    if (!guard || !onStack_ || !container_ || conversationID != conversationID_) co_return;
    const QList<GroupMember> members = container_->read(groupMembersProvider, group)->state().members;
    const std::optional<QString> me = container_->read(userInfoProvider)->state().userId;
    // Starts as a plain member, so someone whose own entry is not loaded is not offered the
    // mention of everybody.
    GroupRoleType role = GroupRoleType::member;
    for (const GroupMember& m : members)
        if (me && m.userID == *me) role = m.role;
    const bool canAtAll = role == GroupRoleType::owner || role == GroupRoleType::admin;
    auto picking = AtMemberDialog::show(canAtAll, this, members);
    const std::optional<AtMemberResult> picked = co_await picking;
    // The same checks once more, as the dialog may have stayed open for long; a cancelled pick
    // ends here and leaves the typed "@" alone.
    if (!guard || !onStack_ || !picked || conversationID != conversationID_) co_return;
    QString name = picked->displayName;
    if (picked->isAtAll) {
        addMention(name, QString::fromLatin1(SDK_AT_ALL_MARKER));
    } else if (picked->userID) {
        // A member without a nickname is written by user id.
        if (name.isEmpty()) name = *picked->userID;
        addMention(name, *picked->userID);
    }
    // The name alone, because the "@" that opened the picker is in the bar already;
    // handleAvatarLongPress has to add its own.
    if (inputBar_) inputBar_->insertAtText(name);
}

// Mentions the sender without a picker. The name is the group member's display name if loaded,
// else the nickname in the message, else the sender id.
void DesktopChatPage::handleAvatarLongPress(const ChatMessage& message) {
    if (!message.senderID() || message.senderID()->isEmpty() || !container_) return;
    const QString sender = *message.senderID();
    QString name = message.senderNickname().value_or(QString());
    if (name.isEmpty()) name = sender;
    for (const GroupMember& m : container_->read(groupMembersProvider, groupID())->state().members)
        if (m.userID == sender) name = m.displayName();
    addMention(name, sender);
    if (inputBar_) inputBar_->insertAtText(QLatin1Char('@') + name);
}

// Takes the complete new list, so adding, removing and clearing work the same way and each
// schedules a save.
void DesktopChatPage::setDroppedFiles(QList<FilePreviewData> files) {
    droppedFiles_ = std::move(files);
    refreshComposeExtras();
    scheduleTypingSave();
}

// Brings the send state, the file panel and the quote preview in line with the fields. It changes
// none of them and schedules no save, so it can also run while the page is being reset.
void DesktopChatPage::refreshComposeExtras() {
    if (inputBar_) inputBar_->refreshSendState();
    if (dropPanel_) {
        dropPanel_->setVisible(!droppedFiles_.isEmpty());
        if (!droppedFiles_.isEmpty()) dropPanel_->setFiles(droppedFiles_);
    }
    if (quotePreview_) {
        quotePreview_->setVisible(quoteMessage_.has_value());
        if (quoteMessage_) {
            const std::optional<QString>& sender = quoteMessage_->senderNickname();
            quoteSender_->setVisible(sender && !sender->isEmpty());
            quoteSender_->setText(sender.value_or(QString()));
            // At most two lines, cut with an ellipsis.
            const int width = std::max(quoteText_->width(), 200);
            // elidedText measures a single line, so two lines count as one run of twice the width
            // less 24: a label of 300 allows 576, and one not laid out yet counts as 200 and
            // allows 376. simplified turns line breaks into spaces, which would otherwise add
            // lines.
            quoteText_->setText(quoteText_->fontMetrics().elidedText(quoteText(*quoteMessage_).simplified(),
                                                                     Qt::ElideRight, width * 2 - 24));
        }
    }
}

QString DesktopChatPage::quoteText(const ChatMessage& message) { return quoteTextOf(message, std::nullopt); }

QWidget* DesktopChatPage::buildQuotePreview(QWidget* place) {
    quotePreview_ = new QFrame(place);
    quotePreview_->setObjectName(QStringLiteral("chatQuotePreview"));
    quotePreview_->setStyleSheet(QStringLiteral("#chatQuotePreview{background:#F5F5F5;border-top:1px solid #EDEDED;}"));
    auto* row = new QHBoxLayout(quotePreview_);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    auto* stripe = new QFrame(quotePreview_);
    stripe->setFixedWidth(3);
    stripe->setStyleSheet(QStringLiteral("background:#6750A4;border-radius:1px;"));
    row->addWidget(stripe);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    quoteSender_ = new QLabel(quotePreview_);
    quoteSender_->setObjectName(QStringLiteral("chatQuoteSender"));
    // A nickname or message that contains markup is shown as written; by default a label may
    // render it as rich text.
    quoteSender_->setTextFormat(Qt::PlainText);
    quoteSender_->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:#6750A4;"));
    quoteText_ = new QLabel(quotePreview_);
    quoteText_->setObjectName(QStringLiteral("chatQuoteText"));
    quoteText_->setTextFormat(Qt::PlainText);
    quoteText_->setWordWrap(true);
    quoteText_->setMaximumHeight(quoteText_->fontMetrics().lineSpacing() * 2 + 2);
    quoteText_->setStyleSheet(QStringLiteral("font-size:13px;color:#666666;"));
    column->addWidget(quoteSender_);
    column->addWidget(quoteText_);
    row->addLayout(column, 1);
    auto* close = new QToolButton(quotePreview_);
    close->setObjectName(QStringLiteral("chatQuoteClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("取消引用"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // Goes through setQuoteMessage, so the removal also reaches the draft copy.
    connect(close, &QToolButton::clicked, this, [this]() { setQuoteMessage(std::nullopt); });
    row->addWidget(close, 0, Qt::AlignTop);
    quotePreview_->hide();
    return quotePreview_;
}

// ---- drafts ----

QString DesktopChatPage::currentDraft(ChatDraft::Keeper keeper) const {
    // The result serves as the measure of change too: callers compare it with keptDraft_ to see
    // whether anything needs saving. Mentions are not passed in, so a draft does not bring them
    // back.
    return ChatDraft::build(inputBar_ ? inputBar_->getDraftPieces() : QList<QuillDraftPiece>(), droppedFiles_,
                            quoteMessage_, keeper);
}

QString DesktopChatPage::draftOwner() { return imSdk().base().getLoginUser(); }

void DesktopChatPage::scheduleTypingSave() {
    // Nothing is saved before the stored draft has been read in, or a nearly empty bar would
    // replace it. A timer already running is left as it is.
    if (!onStack_ || !draftLoaded_ || typingSave_.isActive()) return;
    // Counted from the first change not yet kept, so steady typing is kept
    // too; the conversation list is not touched until the chat is left.
    typingSave_ = Clock::instance().singleShot(kTypingSaveDelay, this, [this]() { saveTypingCopy(conversationID_); });
}

// Writes the copy on this device only. If that fails, keptDraft_ stays as it was and the next
// change schedules another attempt.
void DesktopChatPage::saveTypingCopy(const QString& conversationID) {
    typingSave_.cancel();
    const QString draft = currentDraft();
    if (draft == keptDraft_) return;
    if (LocalDraftCopy::save(draftOwner(), conversationID, draft, Clock::instance().nowMs())) keptDraft_ = draft;
}

// leaveConversation starts this without waiting, so it may go on after the page is destroyed. It
// therefore works from its own strings and a QPointer to the container.
QCoro::Task<> DesktopChatPage::saveConversationDraft(QString conversationID, QString draft, QString serviceDraft) {
    QPointer<ProviderContainer> container = container_;
    // Read before the wait: a sign-out or another account meanwhile must not change whose copy is
    // settled.
    const QString owner = draftOwner();
    // A draft the conversation already holds is not stored again: that would
    // give it a new time and move its row to the top of the list.
    const std::optional<Conversation> listed =
        container ? container->read(conversationProvider)->findById(conversationID) : std::nullopt;
    // Nothing needs storing, but the copy on this device is settled all the same, as the
    // conversation holds this draft.
    if (listed && listed->draftText == serviceDraft) {
        settleLocalDraftCopy(owner, conversationID, draft, serviceDraft);
        co_return;
    }
    auto saving = ConversationManager::setConversationDraft(conversationID, serviceDraft);
    const ConversationDraftResult result = co_await saving;
    // The copy is not settled after a failure, so the next opening can still restore the draft
    // from it.
    if (!result.ok) {
        Log::w(QStringLiteral("草稿保存失败: ") + result.error.value_or(QString()));
        co_return;
    }
    settleLocalDraftCopy(owner, conversationID, draft, serviceDraft);
    if (!container || !result.conversation) co_return;
    ConversationNotifier* list = container->read(conversationProvider);
    // An empty draft never adds a conversation to the list.
    if (!draft.isEmpty() || list->findById(conversationID)) list->addConversations({*result.conversation});
}

// To be called only once the conversation holds serviceDraft. If both forms are equal the copy has
// nothing to add and is removed; if not, it stays, marked with what was handed off, and
// loadConversationDraft later compares that mark with the conversation's draft.
void DesktopChatPage::settleLocalDraftCopy(const QString& owner, const QString& conversationID, const QString& draft,
                                           const QString& serviceDraft) {
    // Files and pictures of this device are named by the copy alone.
    if (serviceDraft == draft) LocalDraftCopy::removeIfHolds(owner, conversationID, draft);
    else LocalDraftCopy::markHandedOff(owner, conversationID, draft, serviceDraft);
}

// Chooses between the conversation's draft and the copy on this device, and applies the result on
// top of what was composed while reading.
QCoro::Task<> DesktopChatPage::loadConversationDraft(Generation::Ticket ticket, QString conversationID) {
    const CallGuard guard(this, ticket);
    auto reading = ConversationManager::getConversation(conversationID);
    const std::optional<Conversation> conversation = co_await reading;
    if (!guard || !onStack_ || !container_) co_return;
    const QString owner = draftOwner();
    const std::optional<LocalDraftCopy::Entry> copy = LocalDraftCopy::read(owner, conversationID);
    // Keys typed while the draft was being read were not kept yet.
    const bool composedMeanwhile = !currentDraft().isEmpty();
    QString draft = conversation ? conversation->draftText : QString();
    if (copy && copy->handedOffAs) {
        // Left here with files or pictures: they come back while the
        // conversation's draft is still the one handed off (another device
        // may have changed it since, and then only its text comes back).
        if (*copy->handedOffAs == draft) draft = copy->draft;
    } else {
        // The copy kept while typing (the chat was not left: a crash) wins
        // unless the conversation's draft was written after it.
        const bool newerInConversation = conversation && conversation->hasDraft() && conversation->draftTime &&
                                         copy && conversation->draftTime->toMSecsSinceEpoch() > copy->savedAtMs;
        // A copy saved at 1000 ms loses to a conversation draft written at 2000 ms and wins over
        // one written at 500 ms. It also wins when the conversation has no draft or no draft time.
        if (copy && !newerInConversation) draft = copy->draft;
    }
    // Applied while draftLoaded_ is still false, so filling the bar, the quote and the files
    // schedules no save. keptDraft_ then takes the merged content as the state to compare with.
    applyDraft(draft, conversationID);
    draftLoaded_ = true;
    keptDraft_ = currentDraft();
    // The copy holds what the bar holds now.
    if ((copy && copy->draft != keptDraft_) || (!copy && composedMeanwhile))
        LocalDraftCopy::save(owner, conversationID, keptDraft_, Clock::instance().nowMs());
}

// An empty draft changes nothing, so whatever was typed meanwhile stays. A quote in the draft
// replaces the present one, while files are added to those already waiting.
void DesktopChatPage::applyDraft(const QString& draft, const QString& conversationID) {
    if (draft.isEmpty() || !container_) return;
    ChatDraft::Restored restored = ChatDraft::restore(draft);
    if (restored.quote) {
        const QString id = restored.quote->value(QStringLiteral("messageID")).toString();
        std::optional<ChatMessage> loaded;
        for (const ChatMessage& m : container_->read(chatProvider, conversationID)->state().messages)
            if (!id.isEmpty() && m.msgId() == id) loaded = m;
        // The loaded message is preferred, as it is complete; a message outside the loaded ones is
        // rebuilt from what the draft stored of it.
        setQuoteMessage(loaded ? loaded : ChatDraft::messageFromQuote(*restored.quote, conversationID));
    }
    QList<FilePreviewData> files = droppedFiles_;
    for (const FilePreviewData& file : restored.files) {
        const bool listed = std::any_of(files.cbegin(), files.cend(),
                                        [&file](const FilePreviewData& f) { return f.path == file.path; });
        if (!listed) files.append(file);
    }
    // The list can only have grown, so an equal size means that every file was there already and
    // no refresh is needed.
    if (files.size() != droppedFiles_.size()) setDroppedFiles(std::move(files));
    if (!restored.body.isEmpty() && inputBar_) inputBar_->loadDraftPieces(restored.body);
}

void DesktopChatPage::showMessageTooLongDialog() {
    auto* dialog = new MessageTooLongDialog(this);
    dialog->present();
}

// Returns false when nothing was taken from the page (text too long, no target), so the content
// stays for another try. After the content has been taken it returns true, even if the dispatch
// found nothing to send.
QCoro::Task<bool> DesktopChatPage::handleSendMessage(QString barText) {
    const QString text = sendableText(barText);
    // Measured after trimming and without image characters: 1000 units pass, 1001 bring the
    // dialog.
    if (text.size() > kMaxSendTextUnits) {
        showMessageTooLongDialog();
        co_return false;
    }
    std::shared_ptr<ChatSendTarget> target = sendTarget();
    if (!target) co_return false;
    ComposedSend send;
    send.text = text;
    if (inputBar_) send.pieces = inputBar_->getContentPieces();
    // Everything is moved out before the first wait. What the person composes during the send
    // belongs to the next message, and a second press cannot send the same quote or files again.
    // The pieces are read above because clearContent empties the bar.
    send.quote = std::exchange(quoteMessage_, std::nullopt);
    send.atUserIds = std::exchange(atUserIds_, {});
    send.atNameToUserId = std::exchange(atNameToUserId_, {});
    send.files = std::exchange(droppedFiles_, {});
    if (inputBar_) inputBar_->clearContent();
    refreshComposeExtras();
    // What was sent never comes back as a draft.
    typingSave_.cancel();
    // The timer is cancelled after clearContent, not before, because emptying the bar may itself
    // schedule a save. The copy on this device goes as well, or the next opening would restore the
    // sent text.
    LocalDraftCopy::remove(draftOwner(), conversationID_);
    keptDraft_.clear();

    // Kept for the steps after the wait, when conversationID_ may name another chat.
    const QString conversationID = conversationID_;
    const CallGuard guard(this);
    auto dispatch = dispatchComposedSend(target, std::move(send));
    const bool sent = co_await dispatch;
    // With nothing sent, the conversation's stored draft is left as it is.
    if (!guard || !sent) co_return true;
    auto clearing = clearConversationDraft(conversationID);
    co_await clearing;
    if (!guard || !container_) co_return true;
    container_->read(chatProvider, conversationID)->clearUnreadState();
    refreshComposeExtras();
    // After a switch the list shows another chat, which must not jump because of this send.
    if (conversationID == conversationID_) revealNewestAfterSend();
    co_return true;
}

void DesktopChatPage::revealNewestAfterSend() { messageList_->revealNewest(); }

// Uses the id and the container it was given, not the page's present state, so it clears the right
// conversation even after a switch.
QCoro::Task<> DesktopChatPage::clearConversationDraft(QString conversationID) {
    QPointer<ProviderContainer> container = container_;
    auto saving = ConversationManager::setConversationDraft(conversationID, QString());
    const ConversationDraftResult result = co_await saving;
    // A failure is only logged: the message itself has been handed over already.
    if (!result.ok) {
        Log::w(QStringLiteral("草稿清除失败: ") + result.error.value_or(QString()));
        co_return;
    }
    if (!container || !result.conversation) co_return;
    ConversationNotifier* list = container->read(conversationProvider);
    // Clearing a draft never adds a conversation to the list.
    if (list->findById(conversationID)) list->addConversations({*result.conversation});
}

// ---- keyboard focus ----

void DesktopChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Repeated on each show, as the menus can only be watched once the page stands inside a
    // window.
    watchMessageMenus();
    // Shown again (a page over it went): the keys come back unless a view
    // took them on purpose.
    const QPointer<DesktopChatPage> self(this);
    afterNextFrame(this, [self] {
        if (!self) return;
        QWidget* now = self->window()->focusWidget();
        // Nothing holds the keys, so the input bar takes them, unless it is hidden (selecting or
        // muted) or a dialog is open in the window.
        if (!now || now == self->window()) {
            if (self->onStack_ && self->isVisible() && self->inputBar_ && self->inputBar_->isVisible() &&
                !WindowCard::openIn<WindowCard>(self))
                self->inputBar_->requestFocus();
            return;
        }
        // Something has the focus; the rule for focus changes decides whether it only drifted
        // there.
        self->keepKeysOffControls(nullptr, now);
    });
}

void DesktopChatPage::watchMessageMenus() {
    // The window's menu manager exists once the page stands in its window.
    if (window() == this) return;
    // showEvent comes here every time, and UniqueConnection turns the repeats into nothing. It
    // works with member functions only, so these slots cannot become lambdas.
    connect(qApp, &QApplication::focusChanged, this, &DesktopChatPage::keepKeysOffControls, Qt::UniqueConnection);
    MessageMenuManager* menus = MessageMenuManager::of(this);
    if (!menus) return;
    connect(menus, &MessageMenuManager::menuOpened, this, &DesktopChatPage::keepFocusOnMenuOpened,
            Qt::UniqueConnection);
    connect(menus, &MessageMenuManager::menuClosed, this, &DesktopChatPage::returnFocusOnMenuClosed,
            Qt::UniqueConnection);
}

// Where the focus only drifted (the next view in the window's chain after a
// dialog, a menu or the selection toolbar went): the list itself or a button
// beside the page. The keys go back to the input bar; a click into the list
// leaves them with the list.
void DesktopChatPage::keepKeysOffControls(QWidget*, QWidget* now) {
    if (!now || !onStack_ || !isVisible() || !inputBar_ || !inputBar_->isVisible() || now->window() != window()) return;
    const bool list = now == messageList_->list() && !messageList_->isTakingKeys();
    // Only buttons outside the page count, and only while no dialog or popup is open, as those
    // need their own buttons to keep the focus.
    const bool buttonBeside = qobject_cast<QAbstractButton*>(now) && !isAncestorOf(now) &&
                              !WindowCard::openIn<WindowCard>(this) && !QApplication::activePopupWidget();
    // This changes the focus and so calls the method again, but the input bar is neither the list
    // nor a button beside the page, so it ends there.
    if (list || buttonBeside) inputBar_->requestFocus();
}

// The argument tells whether the menu has closed. While one is open only focus inside the list is
// taken back; after closing, focus that got lost is taken back too.
void DesktopChatPage::returnFocusAfterMenu(bool closed) {
    if (!onStack_ || !isVisible() || !inputBar_ || !inputBar_->isVisible()) return;
    QWidget* focused = window()->focusWidget();
    // A press on a bubble may have moved the focus into the list; a dialog
    // that a menu entry opened keeps it.
    const bool inList = focused && messageList_->isAncestorOf(focused);
    // Lost means nobody has the focus, the window itself has it, or it sits in the page outside
    // the input bar. A widget outside the page, such as a dialog, does not count.
    const bool lost = !focused || focused == window() || (isAncestorOf(focused) && !inputBar_->isAncestorOf(focused));
    if (inList || (closed && lost)) inputBar_->requestFocus();
}

// ---- drop target ----

void DesktopChatPage::setDragging(bool dragging) {
    isDragging_ = dragging;
    if (!dragOverlay_) return;
    dragOverlay_->setVisible(dragging);
    // Raised each time, so that widgets added to the message area since the last drag do not cover
    // it.
    if (dragging) dragOverlay_->raise();
}

void DesktopChatPage::dragEnterEvent(QDragEnterEvent* event) {
    // An enter event that is not accepted is followed by no drop, so a drag of plain text shows no
    // overlay and never reaches dropEvent.
    if (!event->mimeData()->hasUrls()) return;
    setDragging(true);
    event->acceptProposedAction();
}

void DesktopChatPage::dragLeaveEvent(QDragLeaveEvent* event) {
    setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void DesktopChatPage::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the overlay has to be taken down here.
    setDragging(false);
    QStringList paths;
    // Local files only; remote links are not taken.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // The paths were copied out first because the event and its data are valid only during this
    // handler, while the checks go on after it returns.
    addDroppedPaths(std::move(paths));
}

// Common gate for dropped and pasted files, cheapest check first: it must be a regular file, then
// of a type not blocked, then within the size limit for its type.
QCoro::Task<bool> DesktopChatPage::acceptWaitingFile(QString path, QString name, QString type) {
    if (!QFileInfo(path).isFile()) co_return false;
    if (FileUploadUtil::isFileTypeBlocked(name)) {
        // "Setup.EXE" gives "exe". A name without a dot is shown whole, since lastIndexOf returns
        // -1 and the cut starts at 0.
        const QString ext = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
        ToastUtils::showCenterToast(this, QStringLiteral("不支持的文件类型: ") + ext);
        co_return false;
    }
    auto checking = UploadLimitConfig::validateFileSize(path, type, this);
    co_return co_await checking;
}

// Files are checked one after another, so they are listed in the order of the drop, and one
// refused file does not stop the rest.
QCoro::Task<> DesktopChatPage::addDroppedPaths(QStringList paths) {
    const CallGuard guard(this);
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Folders and files gone since the drag are passed over.
        if (!info.isFile()) continue;
        FilePreviewData file{info.absoluteFilePath(), info.fileName(), info.size(),
                             FilePreviewData::typeOfFile(info.absoluteFilePath(), info.fileName()), std::nullopt};
        auto checking = acceptWaitingFile(file.path, file.name, file.type);
        const bool accepted = co_await checking;
        if (!guard) co_return;
        // droppedFiles_ is read again after each wait, so a file the person removed in the
        // meantime does not come back.
        if (accepted) setDroppedFiles(droppedFiles_ + QList<FilePreviewData>{file});
    }
    // The drag may have left the keys elsewhere; after a drop the person can type at once, even if
    // no file was accepted.
    if (inputBar_) inputBar_->requestFocus();
}

QCoro::Task<> DesktopChatPage::addPastedFile(FilePreviewData file) {
    const CallGuard guard(this);
    // A pasted "image" is classified again by path and name, as dropped files are; other types
    // stay as the bar gave them. The type decides the size limit here and the kind of send in
    // sendDropFiles.
    if (file.type == QLatin1String("image")) file.type = FilePreviewData::typeOfFile(file.path, file.name);
    auto checking = acceptWaitingFile(file.path, file.name, file.type);
    const bool accepted = co_await checking;
    if (!guard || !accepted) co_return;
    setDroppedFiles(droppedFiles_ + QList<FilePreviewData>{file});
}

}  // namespace velora
