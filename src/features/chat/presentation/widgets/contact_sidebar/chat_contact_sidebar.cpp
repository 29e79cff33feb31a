#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/message_manager.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/contacts/presentation/widgets/contact_profile_head.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/contacts/presentation/widgets/notice_dialog.h"
#include "platform/logging/log_util.h"
#include "platform/router/global_key_service.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/platform_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace velora {

namespace {

const QString kRowStyle = QStringLiteral(
    "QPushButton{border:none;background:transparent;text-align:left;}"
    "QPushButton:hover{background:#F5F6F7;border-radius:8px;}");
const QString kTitleStyle = QStringLiteral("font-size:14px;color:#1A1A1A;background:transparent;");

QFrame* card(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:10px;}").arg(name));
    return frame;
}

QVariantMap customMap(const Contact::CustomInfo& info) {
    QVariantMap map;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) map.insert(it.key(), it.value());
    return map;
}

// The router that leaves the chat: the root navigator's, else the one that
// holds `widget`.
Router* leavingRouter(const QWidget* widget) {
    if (Router* root = GlobalKeyService::navigatorKey().currentRouter()) return root;
    return Router::of(widget);
}

}  // namespace

ChatContactSidebar::ChatContactSidebar(ProviderContainer* container, Params params, QWidget* parent)
    : QWidget(parent), container_(container), params_(std::move(params)) {
    setObjectName(QStringLiteral("chatContactSidebar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatContactSidebar{background:#F5F6F7;}"));
    bodyLayout_ = new QVBoxLayout(this);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    if (container_)
        container_->watch(userDetailProvider, params_.userID, this, [this](UserDetailNotifier*) { refresh(); });
    rebuild();
    QTimer::singleShot(0, this, [this] {
        loadUserInfo();
        readPinned();
    });
}

ChatContactSidebar::~ChatContactSidebar() {
    if (remarkEdit_) remarkEdit_->removeEventFilter(this);
}

std::optional<Contact> ChatContactSidebar::user() const {
    if (!container_) return std::nullopt;
    return container_->read(userDetailProvider, params_.userID)->state().user;
}

bool ChatContactSidebar::isSelf() const { return container_ && signedInChatUserID(*container_) == params_.userID; }

void ChatContactSidebar::loadUserInfo() {
    if (container_) container_->read(userDetailProvider, params_.userID)->loadUserInfo(params_.userID);
}

void ChatContactSidebar::refresh() {
    // The open remark field keeps its text and focus; the panel catches up
    // once editing ends.
    if (editingRemark_) return;
    rebuild();
}

void ChatContactSidebar::rebuild() {
    if (remarkEdit_) {
        remarkEdit_->removeEventFilter(this);
        remarkEdit_ = nullptr;
    }
    if (body_) {
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    const UserDetailState state =
        container_ ? container_->read(userDetailProvider, params_.userID)->state() : UserDetailState{};
    if (state.isLoading) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("sidebarLoading"));
        auto* l = new QVBoxLayout(holder);
        l->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, holder), 0, Qt::AlignCenter);
        body_ = holder;
    } else if (state.error) {
        body_ = buildStateView(QStringLiteral("sidebarError"), *state.error, true);
    } else if (!state.user) {
        body_ = buildStateView(QStringLiteral("sidebarMissing"), QStringLiteral("用户不存在"), false);
    } else {
        body_ = buildCards(*state.user, state.isFriend, state.isMuted);
    }
    bodyLayout_->addWidget(body_);
}

QWidget* ChatContactSidebar::buildStateView(const QString& name, const QString& text, bool retry) {
    auto* holder = new QWidget(this);
    holder->setObjectName(name);
    auto* l = new QVBoxLayout(holder);
    l->addStretch();
    if (retry)
        l->addWidget(DialogParts::plainLabel(holder, QString(), QStringLiteral("⊗"),
                                             QStringLiteral("font-size:40px;color:#CCCCCC;")),
                     0, Qt::AlignCenter);
    QLabel* label = DialogParts::plainLabel(holder, name + QStringLiteral("Text"), text,
                                            QStringLiteral("font-size:14px;color:#666;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(label, 0, Qt::AlignCenter);
    if (retry) {
        auto* button = new QPushButton(QStringLiteral("重试"), holder);
        button->setObjectName(QStringLiteral("sidebarRetry"));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this] { loadUserInfo(); });
        l->addWidget(button, 0, Qt::AlignCenter);
    }
    l->addStretch();
    return holder;
}

QWidget* ChatContactSidebar::buildCards(const Contact& u, bool isFriend, bool isMuted) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setStyleSheet(QStringLiteral("#sidebarColumn{background:#F5F6F7;}"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);
    const bool self = isSelf();

    QFrame* profile = card(column, QStringLiteral("sidebarProfileCard"));
    auto* pl = new QVBoxLayout(profile);
    pl->setContentsMargins(16, 16, 16, 16);
    pl->addWidget(
        contactProfileHead(profile, u, MyUtil::getVeloraId(customMap(u.customInfo)), QStringLiteral("sidebar"), 17));
    col->addWidget(profile);

    if (!isFriend && !self) {
        QFrame* addCard = card(column, QStringLiteral("sidebarAddCard"));
        auto* al = new QVBoxLayout(addCard);
        al->setContentsMargins(8, 8, 8, 8);
        auto* add = new QPushButton(QStringLiteral("＋ 添加到通讯录"), addCard);
        add->setObjectName(QStringLiteral("sidebarAdd"));
        add->setFixedHeight(40);
        add->setCursor(Qt::PointingHandCursor);
        add->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;"
                                          "color:white;font-size:14px;}"));
        connect(add, &QPushButton::clicked, this, [this] { addFriend(); });
        al->addWidget(add);
        col->addWidget(addCard);
    }
    if (isFriend) {
        col->addWidget(buildActionCard(u));
        if (!self) {
            QFrame* switches = card(column, QStringLiteral("sidebarSwitchCard"));
            auto* sl = new QVBoxLayout(switches);
            sl->setContentsMargins(8, 4, 8, 4);
            sl->setSpacing(0);
            sl->addWidget(buildSwitchRow(switches, QStringLiteral("sidebarPin"), QStringLiteral("置顶聊天"), pinned_));
            sl->addWidget(buildSwitchRow(switches, QStringLiteral("sidebarMute"), QStringLiteral("消息免打扰"), isMuted));
            col->addWidget(switches);

            QFrame* deleteCard = card(column, QStringLiteral("sidebarDeleteCard"));
            auto* dl = new QVBoxLayout(deleteCard);
            dl->setContentsMargins(8, 4, 8, 4);
            auto* del = new QPushButton(QStringLiteral("删除好友"), deleteCard);
            del->setObjectName(QStringLiteral("sidebarDelete"));
            del->setFixedHeight(44);
            del->setCursor(Qt::PointingHandCursor);
            del->setStyleSheet(kRowStyle + QStringLiteral("QPushButton{text-align:center;font-size:14px;color:#FF4D4F;}"));
            connect(del, &QPushButton::clicked, this, [this] { confirmDeleteFriend(); });
            dl->addWidget(del);
            col->addWidget(deleteCard);
        }
    }
    col->addStretch();
    scroll->setWidget(column);
    return scroll;
}

QWidget* ChatContactSidebar::buildActionCard(const Contact& u) {
    QFrame* actions = card(this, QStringLiteral("sidebarActionCard"));
    auto* l = new QVBoxLayout(actions);
    l->setContentsMargins(8, 4, 8, 4);
    l->setSpacing(0);
    if (!isSelf()) l->addWidget(buildRemarkRow(u));
    QPushButton* groups = buildArrowRow(actions, QStringLiteral("sidebarCommonGroups"), QStringLiteral("共同群聊"));
    connect(groups, &QPushButton::clicked, this, [this] { openCommonGroups(); });
    l->addWidget(groups);
    QPushButton* history = buildArrowRow(actions, QStringLiteral("sidebarChatHistory"), QStringLiteral("查看聊天记录"));
    connect(history, &QPushButton::clicked, this, [this] { openChatHistory(); });
    l->addWidget(history);
    QPushButton* clear = buildArrowRow(actions, QStringLiteral("sidebarClearHistory"), QStringLiteral("清除聊天记录"));
    connect(clear, &QPushButton::clicked, this, [this] { confirmClearChatHistory(); });
    l->addWidget(clear);
    return actions;
}

QPushButton* ChatContactSidebar::buildArrowRow(QWidget* parent, const QString& name, const QString& title,
                                               const QString& trailingText, QWidget* trailingAction) {
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setFixedHeight(44);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(kRowStyle);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(8, 0, 4, 0);
    l->setSpacing(6);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, kTitleStyle));
    l->addStretch();
    if (!trailingText.isEmpty()) {
        QLabel* trailing = DialogParts::plainLabel(row, name + QStringLiteral("Trailing"), QString(),
                                                   QStringLiteral("font-size:13px;color:#999;background:transparent;"));
        trailing->setText(trailing->fontMetrics().elidedText(trailingText, Qt::ElideRight, kTrailingWidth));
        trailing->setToolTip(trailingText);
        trailing->setMaximumWidth(kTrailingWidth);
        l->addWidget(trailing);
    }
    if (trailingAction) l->addWidget(trailingAction);
    l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("›"),
                                         QStringLiteral("font-size:18px;color:#BBBBBB;background:transparent;")));
    return row;
}

QWidget* ChatContactSidebar::buildSwitchRow(QWidget* parent, const QString& name, const QString& title, bool on) {
    auto* row = new QWidget(parent);
    row->setFixedHeight(44);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(8, 0, 4, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, kTitleStyle));
    l->addStretch();
    auto* toggle = new ToggleSwitch(row);
    toggle->setObjectName(name);
    toggle->setChecked(on);
    const bool pin = name == QStringLiteral("sidebarPin");
    connect(toggle, &ToggleSwitch::clicked, this, [this, pin](bool) {
        if (pin)
            togglePin();
        else
            toggleMute();
    });
    l->addWidget(toggle);
    return row;
}

QWidget* ChatContactSidebar::buildRemarkRow(const Contact& u) {
    if (editingRemark_) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("sidebarRemarkRow"));
        row->setFixedHeight(44);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(8, 0, 4, 0);
        l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("备注名"), kTitleStyle));
        remarkEdit_ = new QLineEdit(row);
        remarkEdit_->setObjectName(QStringLiteral("sidebarRemarkEdit"));
        remarkEdit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        remarkEdit_->setPlaceholderText(QStringLiteral("请输入备注名"));
        remarkEdit_->setMaxLength(kRemarkLimit);
        remarkEdit_->setFrame(false);
        remarkEdit_->setStyleSheet(QStringLiteral("QLineEdit{font-size:13px;color:#333;background:transparent;}"));
        remarkEdit_->setText(u.fullRemark());
        remarkEdit_->installEventFilter(this);
        connect(remarkEdit_, &QLineEdit::returnPressed, this, [this] { saveRemark(); });
        l->addWidget(remarkEdit_, 1);
        return row;
    }
    const QString remark = u.remark.trimmed();
    QPushButton* more = nullptr;
    if (u.shouldShowFullRemark()) {
        more = new QPushButton(QStringLiteral("查看"));
        more->setObjectName(QStringLiteral("sidebarFullRemark"));
        more->setCursor(Qt::PointingHandCursor);
        more->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:12px;padding:0 2px;}"));
        connect(more, &QPushButton::clicked, this, [this] {
            if (const std::optional<Contact> c = user())
                NoticeDialog::show(this, QStringLiteral("完整备注"), c->fullRemark(), QStringLiteral("确定"), true);
        });
    }
    QPushButton* row = buildArrowRow(this, QStringLiteral("sidebarRemarkRow"), QStringLiteral("备注名"),
                                     remark.isEmpty() ? QStringLiteral("备注名称") : remark, more);
    connect(row, &QPushButton::clicked, this, [this] { startEditingRemark(); });
    return row;
}

bool ChatContactSidebar::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field saves, as the done key does.
    if (watched == remarkEdit_ && event->type() == QEvent::FocusOut && editingRemark_ && !savingRemark_)
        QTimer::singleShot(0, this, [this] {
            if (editingRemark_ && !savingRemark_ && remarkEdit_ && !remarkEdit_->hasFocus()) saveRemark();
        });
    return QWidget::eventFilter(watched, event);
}

void ChatContactSidebar::startEditingRemark() {
    if (!user()) return;
    editingRemark_ = true;
    rebuild();
    if (!remarkEdit_) return;
    remarkEdit_->setFocus();
    remarkEdit_->end(false);
}

void ChatContactSidebar::stopEditingRemark() {
    editingRemark_ = false;
    rebuild();
}

QCoro::Task<> ChatContactSidebar::saveRemark() {
    if (savingRemark_ || !remarkEdit_ || !container_) co_return;
    const std::optional<Contact> u = user();
    if (!u) co_return;
    const QString remark = remarkEdit_->text().trimmed();
    if (remark == u->fullRemark().trimmed()) {
        stopEditingRemark();
        co_return;
    }
    savingRemark_ = true;
    const CallGuard guard(this);
    const bool ok = co_await container_->read(userDetailProvider, params_.userID)->updateRemark(params_.userID, remark);
    if (!guard.ok()) co_return;
    savingRemark_ = false;
    stopEditingRemark();
    ToastUtils::showCenterToast(this, ok ? QStringLiteral("备注修改成功") : QStringLiteral("修改失败"));
}

QCoro::Task<> ChatContactSidebar::openCommonGroups() {
    const std::optional<Contact> u = user();
    if (!u) co_return;
    if (!params_.openCommonGroups) {
        // No picker inside the panel: the common-groups page, whose rows open their chats.
        const QString location =
            buildLocation(QStringLiteral("/common_groups/:userId/:userName"),
                          {{QStringLiteral("userId"), u->userID}, {QStringLiteral("userName"), u->displayName()}});
        QPointer<Router> router = leavingRouter(this);
        if (const std::function<void()> close = params_.onClose) close();
        QTimer::singleShot(0, router, [router, location] {
            if (router) router->push(location);
        });
        co_return;
    }
    const CallGuard guard(this);
    const QString conversationID = co_await params_.openCommonGroups(u->userID, u->displayName());
    if (!guard.ok() || conversationID.isEmpty()) co_return;
    QPointer<Router> router = leavingRouter(this);
    // A copy: closing the panel may delete this sidebar and its parameters.
    if (const std::function<void()> close = params_.onClose) close();
    QTimer::singleShot(0, router, [router, conversationID] {
        if (router)
            router->go(buildLocation(QStringLiteral("/chat"), {}, {{QStringLiteral("conversationID"), conversationID}}));
    });
}

void ChatContactSidebar::openChatHistory() {
    const std::optional<Contact> u = user();
    if (!u) return;
    if (params_.openChatHistory)
        params_.openChatHistory(conversationID(), false, u->displayName());
    else
        Log::i(QStringLiteral("聊天记录未接入: ") + conversationID());
}

QCoro::Task<> ChatContactSidebar::confirmClearChatHistory() {
    const CallGuard guard(this);
    const std::optional<bool> confirmed =
        co_await DialogUtil::showConfirmDialog(this, QStringLiteral("清除聊天记录"),
                                               QStringLiteral("确定要清除聊天记录吗？清除后无法恢复"),
                                               QStringLiteral("清空"), true);
    if (!guard.ok() || !confirmed.value_or(false)) co_return;
    // The stored history goes first, so the messages do not come back with
    // the next load; the open list is emptied once the service took it.
    QPointer<ProviderContainer> container = container_;
    const QString id = conversationID();
    const bool ok = co_await MessageManager::clearC2CHistoryMessage(params_.userID);
    if (ok && container) container->read(chatProvider, id)->clearMessages();
    if (!guard.ok()) co_return;
    ToastUtils::showCenterToast(this, ok ? QStringLiteral("聊天记录已清除") : QStringLiteral("清除失败"));
}

QCoro::Task<> ChatContactSidebar::readPinned() {
    const CallGuard guard(this, pinReads_.next());
    const std::optional<Conversation> c = co_await ConversationManager::getConversation(conversationID());
    if (!guard.ok()) co_return;
    pinned_ = c && c->isPinned;
    if (ToggleSwitch* pin = findChild<ToggleSwitch*>(QStringLiteral("sidebarPin"))) {
        const QSignalBlocker quiet(pin);
        pin->setChecked(pinned_);
    }
}

QCoro::Task<> ChatContactSidebar::togglePin() {
    const CallGuard guard(this);
    const QString id = conversationID();
    const std::optional<Conversation> c = co_await ConversationManager::getConversation(id);
    if (!guard.ok()) co_return;
    // The outcome is not reported: the switch shows the flag read back.
    co_await ConversationManager::pinConversation(id, !(c && c->isPinned));
    if (!guard.ok()) co_return;
    co_await readPinned();
}

QCoro::Task<> ChatContactSidebar::toggleMute() {
    if (!container_) co_return;
    const CallGuard guard(this);
    co_await container_->read(userDetailProvider, params_.userID)->toggleMute(params_.userID);
    // A refused change leaves the state alone; the switch goes back to it.
    if (guard.ok()) refresh();
}

void ChatContactSidebar::addFriend() {
    const std::optional<Contact> u = user();
    if (!u) return;
    QPointer<ChatContactSidebar> self = this;
    const QString userID = u->userID;
    AddFriendDialog::show(this, *u, [self, userID] {
        if (self && self->container_) self->container_->read(userDetailProvider, userID)->loadUserInfo(userID);
    });
}

void ChatContactSidebar::confirmDeleteFriend() {
    const std::optional<Contact> u = user();
    if (!u) return;
    QPointer<ChatContactSidebar> self = this;
    DeleteFriendDialog::show(this, *u, [self](bool conversationDeleted) {
        if (!self) return;
        QPointer<ProviderContainer> container = self->container_;
        const QString userID = self->params_.userID;
        const QString id = self->conversationID();
        QPointer<Router> router = leavingRouter(self);
        // A copy: closing the panel may delete the sidebar and its parameters.
        if (const std::function<void()> close = self->params_.onClose) close();
        if (conversationDeleted && container) {
            container->read(chatProvider, id)->clearMessages();
            container->read(currentChatConversationProvider)->clear();
            // The chat is gone: leave it, even when closing the panel took
            // the sidebar away.
            if (router) router->go(QStringLiteral("/conversation"));
        }
        if (container) container->read(userDetailProvider, userID)->loadUserInfo(userID);
    });
}

}  // namespace velora
