#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/friendship_manager.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/call/application/desktop_call_page_config.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "shared/services/page_locations.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/contacts/presentation/widgets/contact_profile_head.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "shared/services/chat_page_neighbours.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/logging/log_util.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/platform_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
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
    "QPushButton{border:none;background:transparent;text-align:left;padding:0 4px;font-size:14px;color:#1A1A1A;}"
    "QPushButton:hover{background:#F5F6F7;border-radius:6px;}");

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE;"));
    return line;
}

QVariantMap customMap(const Contact::CustomInfo& info) {
    QVariantMap map;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) map.insert(it.key(), it.value());
    return map;
}

}  // namespace

QString DesktopUserDetailPage::commonGroupsLocation(const QString& userId, const QString& userName) {
    return buildLocation(QStringLiteral("/common_groups/:userId/:userName"),
                         {{QStringLiteral("userId"), userId}, {QStringLiteral("userName"), userName}});
}

QString DesktopUserDetailPage::bareGroupId(const QString& groupId) {
    QString id = groupId;
    const qsizetype at = id.indexOf(QStringLiteral("group_"));
    if (at >= 0) id.remove(at, 6);
    return id;
}

DesktopUserDetailPage::DesktopUserDetailPage(ProviderContainer* container, Params params, QWidget* parent)
    : QWidget(parent), container_(container), params_(std::move(params)) {
    setObjectName(QStringLiteral("userDetailPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#userDetailPage{background:white;}"));
    if (params_.groupId) bareGroupId_ = bareGroupId(*params_.groupId);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    back_ = new QPushButton(QStringLiteral("‹"), this);
    back_->setObjectName(QStringLiteral("userDetailBack"));
    back_->setFixedSize(32, 32);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:24px;color:#333;}"));
    back_->setVisible(params_.from == QStringLiteral("conversation") || params_.pushed);
    connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
    report_ = new QPushButton(QStringLiteral("⚠"), this);
    report_->setObjectName(QStringLiteral("userDetailReport"));
    report_->setToolTip(QStringLiteral("投诉"));
    report_->setFixedSize(32, 32);
    report_->setCursor(Qt::PointingHandCursor);
    report_->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:18px;color:#666;}"
                                          "QPushButton:disabled{color:#CCC;}"));
    connect(report_, &QPushButton::clicked, this, [this] { showComplaintDialog(); });
    bar->addWidget(back_);
    bar->addStretch();
    bar->addWidget(report_);
    col->addLayout(bar);
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(bodyLayout_, 1);

    if (container_) {
        container_->watch(userDetailProvider, params_.userId, this, [this](UserDetailNotifier*) { refresh(); });
        container_->watch(conversationProvider, this, [this](ConversationNotifier*) { refresh(); });
        container_->watch(authProvider, this, [this](AuthNotifier*) { refresh(); });
        if (params_.groupId)
            container_->watch(groupDetailProvider, bareGroupId_, this, [this](GroupDetailNotifier*) { refresh(); });
    }
    rebuild();
    QTimer::singleShot(0, this, [this] {
        if (!container_) return;
        container_->read(userDetailProvider, params_.userId)->loadUserInfo(params_.userId);
        if (params_.groupId) container_->read(groupDetailProvider, bareGroupId_)->loadGroupInfo(bareGroupId_);
        readPinned();
    });
}

DesktopUserDetailPage::~DesktopUserDetailPage() {
    if (remarkEdit_) remarkEdit_->removeEventFilter(this);
}

std::optional<Contact> DesktopUserDetailPage::user() const {
    if (!container_) return std::nullopt;
    return container_->read(userDetailProvider, params_.userId)->state().user;
}

bool DesktopUserDetailPage::isMe() const {
    if (!container_) return false;
    return signedInChatUserID(*container_) == params_.userId;
}

void DesktopUserDetailPage::refresh() {
    // The open remark field keeps its text and focus; the page catches up
    // once editing ends.
    if (editingRemark_) return;
    rebuild();
}

void DesktopUserDetailPage::rebuild() {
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
        container_ ? container_->read(userDetailProvider, params_.userId)->state() : UserDetailState{};
    bool ban = false;
    bool admin = false;
    bool chatListed = false;
    if (container_) {
        if (params_.groupId) {
            const auto& group = container_->read(groupDetailProvider, bareGroupId_)->state();
            ban = group.isBanAddStrangers;
            admin = group.group && group.group->hasAdminPermission();
        }
        chatListed = container_->read(conversationProvider)->findById(conversationId()).has_value();
    }
    const bool me = isMe();
    rows_ = userDetailRows(me, state.isFriend, ban, admin, chatListed, params_.showChatButton);
    report_->setVisible(rows_.report);
    report_->setEnabled(state.user.has_value());

    if (state.isLoading) {
        auto* holder = new QWidget(this);
        auto* l = new QVBoxLayout(holder);
        l->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, holder), 0, Qt::AlignCenter);
        body_ = holder;
    } else if (state.error) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("userDetailError"));
        auto* l = new QVBoxLayout(holder);
        l->addStretch();
        l->addWidget(DialogParts::plainLabel(holder, QStringLiteral("userDetailErrorIcon"), QStringLiteral("⊗"),
                                             QStringLiteral("font-size:40px;color:#CCCCCC;")),
                     0, Qt::AlignCenter);
        l->addWidget(DialogParts::plainLabel(holder, QStringLiteral("userDetailErrorText"), *state.error,
                                             QStringLiteral("font-size:14px;color:#666;")),
                     0, Qt::AlignCenter);
        auto* retry = new QPushButton(QStringLiteral("重试"), holder);
        retry->setObjectName(QStringLiteral("userDetailRetry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (container_) container_->read(userDetailProvider, params_.userId)->loadUserInfo(params_.userId);
        });
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch();
        body_ = holder;
    } else if (!state.user) {
        auto* holder = new QWidget(this);
        auto* l = new QVBoxLayout(holder);
        l->addWidget(DialogParts::plainLabel(holder, QStringLiteral("userDetailMissing"), QStringLiteral("用户不存在"),
                                             QStringLiteral("font-size:14px;color:#999;")),
                     0, Qt::AlignCenter);
        body_ = holder;
    } else {
        body_ = buildDetail(*state.user);
    }
    bodyLayout_->addWidget(body_);
}

QWidget* DesktopUserDetailPage::buildDetail(const Contact& u) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("userDetailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QWidget(scroll);
    outer->setObjectName(QStringLiteral("userDetailOuter"));
    outer->setStyleSheet(QStringLiteral("#userDetailOuter{background:white;}"));
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(outer);
    column->setObjectName(QStringLiteral("userDetailColumn"));
    column->setMaximumWidth(qMax(360, width() / 2));
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    col->addWidget(contactProfileHead(column, u, MyUtil::getMaskedVeloraId(customMap(u.customInfo), rows_.maskNumber),
                                      QStringLiteral("userDetail")));
    col->addSpacing(16);

    if (rows_.friendRows) {
        col->addWidget(divider(column));
        col->addWidget(buildRemarkRow(u));
        QPushButton* groups = arrowRow(QStringLiteral("userDetailCommonGroups"), QStringLiteral("共同群聊"));
        connect(groups, &QPushButton::clicked, this, [this] { openCommonGroups(); });
        col->addWidget(groups);
        QPushButton* history = arrowRow(QStringLiteral("userDetailChatHistory"), QStringLiteral("查看聊天记录"));
        connect(history, &QPushButton::clicked, this, [this] { openChatHistory(); });
        col->addWidget(history);
        const bool muted = container_ && container_->read(userDetailProvider, params_.userId)->state().isMuted;
        col->addWidget(switchRow(QStringLiteral("userDetailMute"), QStringLiteral("消息免打扰"), muted, [this] {
            if (container_) container_->read(userDetailProvider, params_.userId)->toggleMute(params_.userId);
        }));
        if (rows_.pin)
            col->addWidget(
                switchRow(QStringLiteral("userDetailPin"), QStringLiteral("置顶聊天"), pinned_, [this] { togglePin(); }));
        col->addWidget(divider(column));
        auto* del = new QPushButton(QStringLiteral("删除好友"), column);
        del->setObjectName(QStringLiteral("userDetailDelete"));
        del->setFixedHeight(48);
        del->setCursor(Qt::PointingHandCursor);
        del->setStyleSheet(kRowStyle + QStringLiteral("QPushButton{color:#FF4D4F;}"));
        connect(del, &QPushButton::clicked, this, [this] { confirmDeleteFriend(); });
        col->addWidget(del);
        col->addWidget(divider(column));
    }
    if (rows_.addButton) {
        auto* add = new QPushButton(QStringLiteral("＋ 添加到通讯录"), column);
        add->setObjectName(QStringLiteral("userDetailAdd"));
        add->setCursor(Qt::PointingHandCursor);
        add->setFixedHeight(40);
        add->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:14px;}"));
        connect(add, &QPushButton::clicked, this, [this] { addFriend(); });
        col->addWidget(add, 0, Qt::AlignHCenter);
    }
    if (rows_.banHint) {
        auto* hint = new QWidget(column);
        hint->setObjectName(QStringLiteral("userDetailBanHint"));
        hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* l = new QVBoxLayout(hint);
        l->setSpacing(4);
        l->addWidget(DialogParts::plainLabel(hint, QString(), QStringLiteral("⊘ 该群已开启禁止添加陌生人"),
                                             QStringLiteral("font-size:14px;color:#666;")),
                     0, Qt::AlignHCenter);
        l->addWidget(DialogParts::plainLabel(hint, QString(), QStringLiteral("无法添加为好友"),
                                             QStringLiteral("font-size:12px;color:#999;")),
                     0, Qt::AlignHCenter);
        col->addWidget(hint);
    }
    if (rows_.chatButtons) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(32);
        buttons->addStretch();
        struct Action {
            QString name;
            QString label;
            QString icon;
            std::function<void()> action;
        };
        const QList<Action> actions{
            {QStringLiteral("userDetailMessage"), QStringLiteral("发消息"),
             QStringLiteral(":/assets/icons/desktop/icon_news.png"), [this] { openChat(); }},
            {QStringLiteral("userDetailVoice"), QStringLiteral("语音聊天"),
             QStringLiteral(":/assets/icons/desktop/icon_dianhua.png"), [this] { startCall(false); }},
            {QStringLiteral("userDetailVideo"), QStringLiteral("视频聊天"),
             QStringLiteral(":/assets/icons/desktop/icon_shipin.png"), [this] { startCall(true); }},
        };
        for (const auto& a : actions) {
            auto* b = new QPushButton(a.label, column);
            b->setObjectName(a.name);
            b->setIcon(QIcon(a.icon));
            b->setIconSize(QSize(32, 32));
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:13px;color:#333;padding:6px;}"));
            connect(b, &QPushButton::clicked, this, a.action);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        col->addSpacing(24);
        col->addLayout(buttons);
    }
    col->addStretch();
    scroll->setWidget(outer);
    return scroll;
}

QPushButton* DesktopUserDetailPage::arrowRow(const QString& name, const QString& title) {
    auto* row = new QPushButton(title + QStringLiteral("\t"), this);
    row->setObjectName(name);
    row->setFixedHeight(48);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(kRowStyle);
    auto* arrow = new QLabel(QStringLiteral("›"), row);
    arrow->setStyleSheet(QStringLiteral("font-size:18px;color:#BBBBBB;background:transparent;"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 8, 0);
    l->addStretch();
    l->addWidget(arrow);
    return row;
}

QWidget* DesktopUserDetailPage::switchRow(const QString& name, const QString& title, bool on,
                                          std::function<void()> onToggle) {
    auto* row = new QWidget(this);
    row->setFixedHeight(48);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 8, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), title, QStringLiteral("font-size:14px;color:#1A1A1A;")));
    l->addStretch();
    l->addWidget(DialogParts::stateSwitch(row, name, on, std::move(onToggle)));
    return row;
}

QWidget* DesktopUserDetailPage::buildRemarkRow(const Contact& u) {
    auto* row = new QPushButton(this);
    row->setObjectName(QStringLiteral("userDetailRemarkRow"));
    row->setFixedHeight(48);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(kRowStyle);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 8, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("备注名"),
                                         QStringLiteral("font-size:14px;color:#1A1A1A;background:transparent;")));
    l->addStretch();
    if (editingRemark_) {
        remarkEdit_ = new QLineEdit(row);
        remarkEdit_->setObjectName(QStringLiteral("userDetailRemarkEdit"));
        remarkEdit_->setMaximumWidth(140);
        remarkEdit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        remarkEdit_->setPlaceholderText(QStringLiteral("请输入备注名"));
        remarkEdit_->setText(u.fullRemark());
        // A remark counts code points: an emoji is one character and never split.
        limitCodePoints(remarkEdit_, FriendRemarkUtil::kMaxFullRemarkCodePoints);
        remarkPrefill_ = remarkEdit_->text();
        remarkEdit_->installEventFilter(this);
        connect(remarkEdit_, &QLineEdit::returnPressed, this, [this] { saveRemark(true); });
        l->addWidget(remarkEdit_);
        return row;
    }
    const QString remark = u.remark.trimmed();
    l->addWidget(DialogParts::plainLabel(
        row, QStringLiteral("userDetailRemark"), remark.isEmpty() ? QStringLiteral("备注名称") : remark,
        QStringLiteral("font-size:14px;background:transparent;color:") + (remark.isEmpty() ? "#BBBBBB;" : "#666;")));
    if (u.shouldShowFullRemark()) {
        auto* more = new QPushButton(QStringLiteral("查看"), row);
        more->setObjectName(QStringLiteral("userDetailFullRemark"));
        more->setCursor(Qt::PointingHandCursor);
        more->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:12px;padding:0 4px;}"));
        connect(more, &QPushButton::clicked, this, [this] { showFullRemarkDialog(); });
        l->addWidget(more);
    }
    connect(row, &QPushButton::clicked, this, [this] { startEditingRemark(); });
    return row;
}

bool DesktopUserDetailPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == remarkEdit_ && event->type() == QEvent::FocusOut && editingRemark_ && !savingRemark_ && user())
        QTimer::singleShot(0, this, [this] {
            if (editingRemark_ && !savingRemark_ && remarkEdit_ && !remarkEdit_->hasFocus()) saveRemark(false);
        });
    return QWidget::eventFilter(watched, event);
}

void DesktopUserDetailPage::startEditingRemark() {
    if (!user()) return;
    editingRemark_ = true;
    rebuild();
    QTimer::singleShot(0, this, [this] {
        if (!remarkEdit_) return;
        remarkEdit_->setFocus();
        remarkEdit_->end(false);
    });
}

QCoro::Task<> DesktopUserDetailPage::saveRemark(bool shouldUnfocus) {
    if (savingRemark_ || !remarkEdit_ || !container_) co_return;
    const std::optional<Contact> u = user();
    if (!u) co_return;
    const QString remark = remarkEdit_->text().trimmed();
    // Only a text the user changed is stored.
    if (remark == remarkPrefill_.trimmed()) {
        editingRemark_ = false;
        if (shouldUnfocus && remarkEdit_->hasFocus()) remarkEdit_->clearFocus();
        rebuild();
        co_return;
    }
    savingRemark_ = true;
    if (shouldUnfocus && remarkEdit_->hasFocus()) remarkEdit_->clearFocus();
    const CallGuard guard(this);
    const bool ok = co_await container_->read(userDetailProvider, params_.userId)->updateRemark(u->userID, remark);
    if (!guard.ok()) co_return;
    savingRemark_ = false;
    if (ok) {
        editingRemark_ = false;
        rebuild();
    }
    ToastUtils::showCenterToast(this, ok ? QStringLiteral("备注修改成功") : QStringLiteral("修改失败"));
}

void DesktopUserDetailPage::showFullRemarkDialog() {
    const std::optional<Contact> u = user();
    if (!u) return;
    NoticeDialog::show(this, QStringLiteral("完整备注"), u->fullRemark(), QStringLiteral("确定"), true);
}

void DesktopUserDetailPage::openCommonGroups() {
    const std::optional<Contact> u = user();
    if (!u) return;
    if (params_.openCommonGroups) {
        params_.openCommonGroups(u->userID, u->displayName());
        return;
    }
    if (Router* router = Router::ofWindow(this)) router->push(commonGroupsLocation(u->userID, u->displayName()));
}

void DesktopUserDetailPage::openChatHistory() {
    const std::optional<Contact> u = user();
    if (!u) return;
    if (const auto& show = ChatPageNeighbours::current().chatHistory) show(this, conversationId(), false, u->displayName());
}

QCoro::Task<> DesktopUserDetailPage::readPinned() {
    const CallGuard guard(this, pinReads_.next());
    const std::optional<Conversation> c = co_await ConversationManager::getConversation(conversationId());
    if (!guard.ok()) co_return;
    const bool pinned = c && c->isPinned;
    if (pinned == pinned_) co_return;
    pinned_ = pinned;
    refresh();
}

QCoro::Task<> DesktopUserDetailPage::togglePin() {
    const CallGuard guard(this);
    const QString id = conversationId();
    const std::optional<Conversation> c = co_await ConversationManager::getConversation(id);
    if (!guard.ok()) co_return;
    const bool ok = co_await ConversationManager::pinConversation(id, !(c && c->isPinned));
    if (!guard.ok()) co_return;
    if (!ok) ToastUtils::showCenterToast(this, QStringLiteral("暂无聊天记录，无法置顶"));
    // The switch reads the flag again either way.
    pinned_ = !pinned_;
    co_await readPinned();
    if (guard.ok()) refresh();
}

void DesktopUserDetailPage::confirmDeleteFriend() {
    const std::optional<Contact> u = user();
    if (!u) return;
    QPointer<DesktopUserDetailPage> self = this;
    DeleteFriendDialog::show(this, *u, [self](bool) {
        if (!self || !self->container_) return;
        self->container_->read(userDetailProvider, self->params_.userId)->loadUserInfo(self->params_.userId);
        if (Router* router = Router::ofWindow(self)) router->go(QStringLiteral("/contacts"));
    });
}

void DesktopUserDetailPage::addFriend() {
    const std::optional<Contact> u = user();
    if (!u) return;
    QPointer<DesktopUserDetailPage> self = this;
    AddFriendDialog::show(this, *u, [self] {
        if (!self || !self->container_) return;
        self->container_->read(userDetailProvider, self->params_.userId)->loadUserInfo(self->params_.userId);
        self->goBack();
    });
}

QCoro::Task<> DesktopUserDetailPage::openChat() {
    const std::optional<Contact> u = user();
    if (!u || !container_) co_return;
    const QString id = conversationId();
    const CallGuard guard(this);
    co_await container_->read(conversationProvider)->ensureConversationExists(id, u->displayName());
    if (!guard.ok() || !container_) co_return;
    container_->read(currentChatConversationProvider)->setConversationId(id);
    if (!guard.ok()) co_return;
    // Shown in a card over the window, the page is in no router's view: the
    // chat opens through the window's router all the same.
    QPointer<Router> router = Router::ofWindow(this);
    // It may close the card holding this page: nothing of the page is used after it.
    const std::function<void()> beforeOpen = params_.onBeforeOpenChat;
    if (beforeOpen) beforeOpen();
    if (!router) co_return;
    while (router->canPop()) router->pop();
    router->push(QStringLiteral("/conversation"));
    router->push(chatLocation(id));
}

QCoro::Task<> DesktopUserDetailPage::startCall(bool video) {
    const CallGuard guard(this);
    const bool twoWay = co_await FriendshipManager::checkFriendship(params_.userId, true);
    if (!guard.ok()) co_return;
    if (!twoWay) {
        NoticeDialog::show(this, QStringLiteral("无法发起通话"), QStringLiteral("只能与双向好友进行通话"),
                           QStringLiteral("知道了"), false);
        co_return;
    }
    const Outcome out = co_await DesktopCallWindowLauncher::launchOutgoingCall(params_.userId, video);
    if (out.ok) co_return;
    Log::w(QStringLiteral("发起通话失败: ") + out.message);
    if (guard.ok()) ToastUtils::showCenterToast(this, DesktopCallPageConfig::toDisplayErrorMessage(out.message));
}

void DesktopUserDetailPage::showComplaintDialog() {
    if (!user()) return;
    ComplaintDialog::show(this, params_.userId);
}

void DesktopUserDetailPage::goBack() {
    if (params_.close) {
        params_.close();
        return;
    }
    if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

// ---- ComplaintDialog

ComplaintDialog* ComplaintDialog::show(QWidget* context, QString userId) {
    if (!context) return nullptr;
    auto* dialog = new ComplaintDialog(context, std::move(userId));
    dialog->present();
    return dialog;
}

ComplaintDialog::ComplaintDialog(QWidget* context, QString userId)
    : WindowCard(context, Options{.cardWidth = 400, .cardName = QStringLiteral("complaintCard")}),
      userId_(std::move(userId)) {
    setObjectName(QStringLiteral("complaintDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("complaintTitle"), QStringLiteral("投诉"),
                                           QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")),
                   0, Qt::AlignHCenter);
    QLabel* text = DialogParts::plainLabel(
        card(), QStringLiteral("complaintText"),
        QStringLiteral("我们将会在24小时内对该用户进行审核和确认是否有违规行为，同时通过邮件/短信通知用户，请感谢理解"),
        QStringLiteral("font-size:14px;color:#333;"));
    text->setWordWrap(true);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addWidget(DialogParts::plainLabel(card(), QString(), QStringLiteral("屏蔽此人信息"),
                                           QStringLiteral("font-size:14px;color:#1A1A1A;")));
    row->addStretch();
    block_ = new ToggleSwitch(card());
    block_->setObjectName(QStringLiteral("complaintBlock"));
    row->addWidget(block_);
    col->addLayout(row);
    col->addWidget(DialogParts::plainLabel(card(), QString(), QStringLiteral("(此操作将阻止此人私聊的消息)"),
                                           QStringLiteral("font-size:12px;color:#999;")));
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    submit_ = new QPushButton(QStringLiteral("确定投诉"), card());
    cancel_->setObjectName(QStringLiteral("complaintCancel"));
    submit_->setObjectName(QStringLiteral("complaintSubmit"));
    for (QPushButton* b : {cancel_, submit_}) {
        b->setFixedHeight(38);
        b->setCursor(Qt::PointingHandCursor);
    }
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:8px;color:#333;}"));
    submit_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;}"));
    buttons->addWidget(cancel_);
    buttons->addWidget(submit_);
    col->addLayout(buttons);
    readBlocked();

    connect(block_, &ToggleSwitch::clicked, this, [this](bool on) {
        readBlocked();  // the switch moves only once the change is stored
        setBlocked(on);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(submit_, &QPushButton::clicked, this, [this] {
        // There is no report service: the report goes nowhere.
        QWidget* window = parentWidget();
        finish(true);
        ToastUtils::showCenterToast(window, QStringLiteral("投诉已提交"));
    });
}

void ComplaintDialog::readBlocked() {
    const QSignalBlocker quiet(block_);
    block_->setChecked(UserStorage::instance().isUserBlocked(userId_));
}

QCoro::Task<> ComplaintDialog::setBlocked(bool blocked) {
    const CallGuard guard(this);
    const QStringList ids{userId_};
    bool ok = false;
    if (blocked)
        ok = co_await FriendshipManager::addToBlacklist(ids);
    else
        ok = co_await FriendshipManager::removeFromBlacklist(ids);
    if (!ok) {
        if (guard.ok() && !isFinished())
            ToastUtils::showCenterToast(this, blocked ? QStringLiteral("屏蔽失败") : QStringLiteral("取消屏蔽失败"));
        co_return;
    }
    if (blocked)
        UserStorage::instance().addBlockedUser(userId_);
    else
        UserStorage::instance().removeBlockedUser(userId_);
    if (!guard.ok() || isFinished()) co_return;
    ToastUtils::showCenterToast(this, blocked ? QStringLiteral("已屏蔽该用户") : QStringLiteral("已取消屏蔽"));
    readBlocked();
}

}  // namespace velora
