#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"

#include "features/chat/presentation/pages/desktop/desktop_message_list.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/providers/current_chat_conversation.h"
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"
#include "features/contacts/data/domain/friend_remark_util.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/settings/presentation/widgets/chat_background_view.h"
#include "platform/async/next_frame.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/chat_page_neighbours.h"
#include "shared/services/global_audio_player.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/sidebar_navigator.h"
#include "shared/widgets/squeeze_sidebar.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
const QString kGroupPrefix = QStringLiteral("group_");
const QString kC2cPrefix = QStringLiteral("c2c_");
const QString kConversationID = QStringLiteral("conversationID");
const QString kLocateMessageId = QStringLiteral("locateMessageId");
const QString kSearchKeyword = QStringLiteral("searchKeyword");

bool isBlank(const std::optional<QString>& text) { return !text || text->isEmpty(); }

QWidget* emptyPlace(const QString& name, QWidget* parent) {
    auto* place = new QWidget(parent);
    place->setObjectName(name);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return place;
}
}  // namespace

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
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    // The pinned-message and group-notice banners of a group go here.
    bannerPlace_ = emptyPlace(QStringLiteral("chatBannerPlace"), this);
    column->addWidget(bannerPlace_);
    bannerDivider_ = new QFrame(this);
    bannerDivider_->setObjectName(QStringLiteral("chatBannerDivider"));
    bannerDivider_->setFixedHeight(1);
    bannerDivider_->setStyleSheet(QStringLiteral("background:#EDEDED;"));
    column->addWidget(bannerDivider_);

    background_ = new ChatBackgroundView(container_, this);
    auto* body = new QVBoxLayout(background_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    messageArea_ = buildMessageArea();
    body->addWidget(messageArea_, 1);
    // The quote preview and the dropped files go between the list and the input.
    auto* quotePlace = emptyPlace(QStringLiteral("chatQuotePlace"), background_);
    auto* filesPlace = emptyPlace(QStringLiteral("chatFilesPlace"), background_);
    body->addWidget(quotePlace);
    body->addWidget(filesPlace);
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

    title_ = new QLabel(appBar_);
    title_->setObjectName(QStringLiteral("chatTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title_->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    row->addWidget(title_, 1);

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
    connect(more_, &QToolButton::clicked, this, &DesktopChatPage::showMoreOptions);
    row->addWidget(more_);
    return appBar_;
}

QWidget* DesktopChatPage::buildMessageArea() {
    messageList_ = new DesktopMessageList(container_, conversationID_, background_);
    return messageList_;
}

QWidget* DesktopChatPage::buildInputArea() {
    QWidget* area = emptyPlace(QStringLiteral("chatInputArea"), background_);
    area->setMinimumHeight(160);
    area->setStyleSheet(QStringLiteral("#chatInputArea{background:white;border-top:1px solid #EDEDED;}"));
    area->setAttribute(Qt::WA_StyledBackground);
    return area;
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
    notice->hide();
    return notice;
}

void DesktopChatPage::buildSidebarContent() {
    if (navigator_) {
        navigator_->hide();
        navigator_->deleteLater();
    }
    navigator_ = new SidebarNavigator(sidePanel_);
    sidePanel_->layout()->addWidget(navigator_);
    connect(navigator_, &SidebarNavigator::closeRequested, this, &DesktopChatPage::closeSidebar);

    QWidget* first = nullptr;
    if (container_ && isGroupChat())
        first = ChatPageNeighbours::current().buildGroupDetailPanel(*container_, groupID());
    if (container_ && !isGroupChat() && conversationID_.startsWith(QStringLiteral("c2c_"))) {
        ChatContactSidebar::Params params;
        params.userID = conversationID_.mid(4);
        params.onClose = [this] { closeSidebar(); };
        if (ChatPageNeighbours::current().chatHistory) {
            params.openChatHistory = [this](const QString& conversationID, bool isGroup, const QString& name) {
                if (const auto& show = ChatPageNeighbours::current().chatHistory) show(this, conversationID, isGroup, name);
            };
        }
        first = new ChatContactSidebar(container_, std::move(params));
    }
    if (!first) first = emptyPlace(QStringLiteral("chatSidebarFirstPage"), nullptr);
    navigator_->push(first);
}

// ---- holders ----

QString DesktopChatPage::groupID() const { return isGroupChat() ? conversationID_.mid(kGroupPrefix.size()) : QString(); }

void DesktopChatPage::watchConversation() {
    if (!container_) return;
    watchedConversationID_ = conversationID_;
    container_->watch(chatProvider, watchedConversationID_, this, [this](ChatNotifier*) { onChatStateChanged(); });
    lastPinnedNotFound_ = container_->read(chatProvider, watchedConversationID_)->state().pinnedMessageNotFound;
    watchedGroupID_ = groupID();
    if (watchedGroupID_.isEmpty()) return;
    const auto redraw = [this](auto*) {
        refreshHeader();
        refreshInputArea();
    };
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
    watchedConversationID_.clear();
    watchedGroupID_.clear();
}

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
    const bool fresh = notFound && notFound != lastPinnedNotFound_;
    lastPinnedNotFound_ = notFound;
    if (!fresh) return;
    ToastUtils::showCenterToast(this, QStringLiteral("该消息不存在或已被删除"));
    chat->clearPinnedMessageFailure();
}

// ---- header, input area, sidebar ----

QString DesktopChatPage::resolveShowName() const {
    if (!container_) return {};
    if (conversationID_.startsWith(kC2cPrefix)) {
        const QString peer = conversationID_.mid(kC2cPrefix.size());
        for (const Contact& contact : container_->read(contactsProvider)->state().contacts()) {
            if (contact.userID != peer) continue;
            const QString remark = FriendRemarkUtil::resolveFullRemark(contact.friendCustomInfo, contact.remark);
            if (!remark.isEmpty()) return remark;
            break;
        }
    }
    for (const Conversation& c : container_->read(conversationProvider)->state().conversations)
        if (c.conversationID == conversationID_) return c.showName;
    const QString chatName = container_->read(chatProvider, conversationID_)->state().showName;
    return chatName;
}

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
        const auto count = container_->read(groupMembersProvider, groupID())->state().members.size();
        text += QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
        showMore = container_->read(groupDetailProvider, groupID())->state().isMember;
    }
    title_->setText(text);
    more_->setVisible(showMore);
}

void DesktopChatPage::refreshInputArea() {
    bool muted = false;
    if (container_ && isGroupChat()) {
        const auto& group = container_->read(groupDetailProvider, groupID())->state().group;
        const auto& me = container_->read(groupMembersProvider, groupID())->state().myMemberInfo;
        // Until my own entry is known the input stays.
        muted = group && group->allMuted.value_or(false) && me && me->role == GroupRoleType::member;
    }
    bannerPlace_->setVisible(isGroupChat());
    bannerDivider_->setVisible(isGroupChat());
    inputArea_->setVisible(!isSelectionMode_ && !muted);
    mutedNotice_->setVisible(!isSelectionMode_ && muted);
}

void DesktopChatPage::showMoreOptions() {
    sidebarOpen_ = !sidebarOpen_;
    if (sidebarOpen_)
        SqueezeSidebarController::open(sidebarKey_);
    else
        SqueezeSidebarController::close(sidebarKey_);
}

void DesktopChatPage::closeSidebar() {
    sidebarOpen_ = false;
    SqueezeSidebarController::close(sidebarKey_);
}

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
    setParameters(state.queryParameterOr(kConversationID, QString()), state.queryParameter(kLocateMessageId),
                  state.queryParameter(kSearchKeyword));
}

void DesktopChatPage::setParameters(QString conversationID, std::optional<QString> locateMessageId,
                                    std::optional<QString> searchKeyword) {
    if (conversationID == conversationID_ && locateMessageId == locateMessageId_ && searchKeyword == searchKeyword_)
        return;
    const bool conversationChanged = conversationID != conversationID_;
    if (conversationChanged) {
        const QString old = conversationID_;
        leaveConversation(old);
        resetConversationLocalState();
        unwatchConversation();
    }
    conversationID_ = std::move(conversationID);
    locateMessageId_ = std::move(locateMessageId);
    searchKeyword_ = std::move(searchKeyword);
    if (conversationChanged) {
        closeSidebarAfterConversationChanged();
        watchConversation();
        messageList_->setConversation(conversationID_);
    }
    messageList_->clearScrollTarget();
    refreshHeader();
    refreshInputArea();
    scheduleConversationSetup();
}

void DesktopChatPage::leftStack() {
    if (!onStack_) return;
    onStack_ = false;
    messageList_->setActive(false);
    setupGeneration_.invalidate();
    leaveConversation(conversationID_);
}

void DesktopChatPage::leaveConversation(const QString& conversationID) {
    if (!container_) return;
    container_->read(chatProvider, conversationID)->clearUnreadState();
    clearCurrentConversationAfterPop(conversationID);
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
    isSelectionMode_ = false;
    selectedMessageIds_.clear();
    isDragging_ = false;
    messageList_->resetLocalState();
}

// ---- conversation setup ----

void DesktopChatPage::scheduleConversationSetup() {
    Generation::Ticket ticket = setupGeneration_.next();
    QPointer<DesktopChatPage> self(this);
    afterNextFrame(this, [self, ticket, id = conversationID_, locate = locateMessageId_, keyword = searchKeyword_]() {
        if (self) self->runConversationSetup(ticket, id, locate, keyword);
    });
}

QCoro::Task<> DesktopChatPage::runConversationSetup(Generation::Ticket ticket, QString conversationID,
                                                    std::optional<QString> locateMessageId,
                                                    std::optional<QString> searchKeyword) {
    const CallGuard guard(this, ticket);
    if (!guard || !onStack_ || !container_) co_return;
    inputArea_->setFocus(Qt::OtherFocusReason);

    ChatNotifier* chat = container_->read(chatProvider, conversationID);
    if (isBlank(locateMessageId) && isBlank(searchKeyword) && !isBlank(chat->state().targetMessageId))
        chat->clearHighlight();
    container_->read(currentChatConversationProvider)->setConversationId(conversationID);
    ConversationNotifier* list = container_->read(conversationProvider);
    list->clearLocalAt(conversationID);
    for (const Conversation& c : list->state().conversations) {
        if (c.conversationID != conversationID) continue;
        if (c.unreadCount >= 1) chat->setUnreadInfo(c.unreadCount, c.readTimestamp, c.readSequence);
        break;
    }
    list->markConversationAsRead(conversationID);
    container_->read(userInfoProvider)->fetchCurrentUserInfo();
    chat->startHeartbeat();
    if (conversationID.startsWith(kGroupPrefix)) {
        const QString group = conversationID.mid(kGroupPrefix.size());
        container_->read(groupMembersProvider, group)->loadMembers(group, true);
        GroupDetailNotifier* detail = container_->read(groupDetailProvider, group);
        if (!detail->state().group) detail->loadGroupInfo(group);
    }

    if (!isBlank(locateMessageId)) {
        QCoro::Task<> locate = messageList_->handleLocateMessage(*locateMessageId, searchKeyword);
        co_await std::move(locate);
    } else {
        QCoro::Task<> reload = chat->reloadMessages();
        co_await std::move(reload);
    }
    if (!guard || !onStack_) co_return;
    messageList_->buildJumpQueue();
    Q_EMIT setupFinished(conversationID);
}

// ---- drop target ----

void DesktopChatPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    isDragging_ = true;
    event->acceptProposedAction();
}

void DesktopChatPage::dragLeaveEvent(QDragLeaveEvent* event) {
    isDragging_ = false;
    QWidget::dragLeaveEvent(event);
}

void DesktopChatPage::dropEvent(QDropEvent* event) {
    isDragging_ = false;
    QWidget::dropEvent(event);
}

}  // namespace velora
