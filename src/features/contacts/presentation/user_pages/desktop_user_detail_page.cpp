/*
 * Shows one user's profile with a back and a report button above it, and leads on to chats, calls,
 * common groups and complaints. facts() collects what the group and the conversation list say;
 * buildState turns these and the user state into rows_, which addTrailingParts reads later, so
 * rows_ has to be set first. Actions that wait hold a CallGuard, and those that can close the page
 * do so as their last step. ComplaintDialog at the end blocks or unblocks the user, with
 * UserStorage as the record its switch is read from.
 */
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"

#include "im/im_managers/friendship_manager.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/call/application/desktop_call_page_config.h"
#include "features/call/application/desktop_call_window_launcher.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "shared/services/page_locations.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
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

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace velora {

namespace {

// Copies the custom fields into the QVariantMap form that getMaskedVeloraId is given.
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
    // Removes the first "group_", six characters, wherever it stands: "group_42" becomes "42", and
    // an id without it is returned unchanged.
    const qsizetype at = id.indexOf(QStringLiteral("group_"));
    if (at >= 0) id.remove(at, 6);
    return id;
}

// The base class is constructed first and reads params.userId before params is moved into params_.
// After that only params_ may be used.
DesktopUserDetailPage::DesktopUserDetailPage(ProviderContainer* container, Params params, QWidget* parent)
    : ContactDetailBody(container, params.userId,
                        Look{.prefix = QStringLiteral("userDetail"),
                             .cards = false,
                             .rowHeight = 48,
                             .keepRemarkOnFailure = true,
                             .reportPinFailure = true,
                             .pinBeforeMute = false},
                        parent),
      params_(std::move(params)) {
    setObjectName(QStringLiteral("userDetailPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#userDetailPage{background:white;}"));
    // Stays empty for a page opened without a group; the code below uses it only after testing
    // params_.groupId.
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
    // Shown only where there is somewhere to return to: the page was opened from a conversation or
    // was pushed.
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
    auto* bodyLayout = new QVBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    col->addLayout(bodyLayout, 1);
    // Names the place for the body, so it comes before the first rebuild() below.
    setBodyLayout(bodyLayout);

    if (container_) {
        // The body follows the conversation list itself (whether our chat is listed).
        container_->watch(authProvider, this, [this](AuthNotifier*) { refresh(); });
        // Watches the same key that facts() reads, so the rows follow once the group's settings
        // have arrived.
        if (params_.groupId)
            container_->watch(groupDetailProvider, bareGroupId_, this, [this](GroupDetailNotifier*) { refresh(); });
    }
    rebuild();
    // Loading waits for the event loop, when construction is complete; rebuild() has drawn a first
    // body by then. The timer's context object cancels the call if the page is deleted before.
    QTimer::singleShot(0, this, [this] {
        if (!container_) return;
        loadUserInfo();
        if (params_.groupId) container_->read(groupDetailProvider, bareGroupId_)->loadGroupInfo(bareGroupId_);
        readPinned();
    });
}

// Without a container the defaults of Facts are returned.
DesktopUserDetailPage::Facts DesktopUserDetailPage::facts() const {
    Facts f;
    if (!container_) return f;
    if (params_.groupId) {
        const auto& group = container_->read(groupDetailProvider, bareGroupId_)->state();
        f.ban = group.isBanAddStrangers;
        // While the group is not loaded, the viewer counts as having no admin permission.
        f.admin = group.group && group.group->hasAdminPermission();
    }
    f.chatListed = container_->read(conversationProvider)->findById(conversationID()).has_value();
    return f;
}

// These are the values outside UserDetailState that buildState passes to userDetailRows, so the
// two lists have to be changed together. showChatButton is left out because it comes from params_,
// which is filled in the constructor.
QList<bool> DesktopUserDetailPage::shapeInputs() const {
    const Facts f = facts();
    return {isSelf(), f.ban, f.admin, f.chatListed};
}

QWidget* DesktopUserDetailPage::buildState(const UserDetailState& state) {
    const Facts f = facts();
    // Worked out before the early returns below, so the report button is set correctly for the
    // spinner and the error views too.
    rows_ = userDetailRows(isSelf(), state.isFriend, f.ban, f.admin, f.chatListed, params_.showChatButton);
    report_->setVisible(rows_.report);
    // The complaint needs a loaded user; showComplaintDialog tests the same condition again.
    report_->setEnabled(state.user.has_value());

    // Comes first, so a reload replaces a profile already on screen with the spinner.
    if (state.isLoading) {
        auto* holder = new QWidget(this);
        auto* l = new QVBoxLayout(holder);
        l->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, holder), 0, Qt::AlignCenter);
        return holder;
    }
    // Tested before the user: a failed reload leaves the earlier user in the state, and that old
    // profile must not hide the error.
    if (state.error) {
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
        // Starting the load clears the error in the state, so this view gives way to the spinner.
        connect(retry, &QPushButton::clicked, this, [this] { loadUserInfo(); });
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch();
        return holder;
    }
    // Neither loading, failed nor loaded, as in the first rebuild() of a fresh holder, before the
    // constructor's timer has fired.
    if (!state.user) {
        auto* holder = new QWidget(this);
        auto* l = new QVBoxLayout(holder);
        l->addWidget(DialogParts::plainLabel(holder, QStringLiteral("userDetailMissing"), QStringLiteral("用户不存在"),
                                             QStringLiteral("font-size:14px;color:#999;")),
                     0, Qt::AlignCenter);
        return holder;
    }
    const Contact& u = *state.user;
    Rows rows;
    rows.number = MyUtil::getMaskedVeloraId(customMap(u.customInfo), rows_.maskNumber);
    // Remark, mute and delete follow the one friendRows flag; pin needs its own flag as well.
    rows.friendRows = rows.remark = rows.mute = rows.deleteFriend = rows_.friendRows;
    rows.pin = rows_.friendRows && rows_.pin;
    rows.add = rows_.addButton;
    return buildBody(u, rows);
}

// Adds the ban hint and the chat buttons according to the rows_ that buildState stored. The
// widgets belong to parent, so they go away together with the body.
void DesktopUserDetailPage::addTrailingParts(QVBoxLayout* column, QWidget* parent) {
    if (rows_.banHint) {
        auto* hint = new QWidget(parent);
        hint->setObjectName(QStringLiteral("userDetailBanHint"));
        // Maximum makes the size hint the upper limit for the height, so the hint takes no spare
        // space from the column.
        hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto* l = new QVBoxLayout(hint);
        l->setSpacing(4);
        l->addWidget(DialogParts::plainLabel(hint, QString(), QStringLiteral("⊘ 该群已开启禁止添加陌生人"),
                                             QStringLiteral("font-size:14px;color:#666;")),
                     0, Qt::AlignHCenter);
        l->addWidget(DialogParts::plainLabel(hint, QString(), QStringLiteral("无法添加为好友"),
                                             QStringLiteral("font-size:12px;color:#999;")),
                     0, Qt::AlignHCenter);
        column->addWidget(hint);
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
            auto* b = new QPushButton(a.label, parent);
            b->setObjectName(a.name);
            b->setIcon(QIcon(a.icon));
            b->setIconSize(QSize(32, 32));
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:13px;color:#333;padding:6px;}"));
            // connect stores its own copy of the action, so the buttons keep working after this
            // local list is gone.
            connect(b, &QPushButton::clicked, this, a.action);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        column->addSpacing(24);
        column->addLayout(buttons);
    }
}

void DesktopUserDetailPage::openCommonGroups() {
    const std::optional<Contact> u = user();
    if (!u) return;
    // A host that supplied this callback shows the groups itself; the router is used only without
    // one.
    if (params_.openCommonGroups) {
        params_.openCommonGroups(u->userID, u->displayName());
        return;
    }
    if (Router* router = Router::ofWindow(this)) router->push(commonGroupsLocation(u->userID, u->displayName()));
}

void DesktopUserDetailPage::openChatHistory() {
    const std::optional<Contact> u = user();
    if (!u) return;
    // Looked up at the moment of the click; when no chat history view is registered, nothing
    // happens.
    if (const auto& show = ChatPageNeighbours::current().chatHistory) show(this, conversationID(), false, u->displayName());
}

// Reloads before leaving, because the user's state is kept alive beyond this page and would
// otherwise still call the deleted user a friend.
void DesktopUserDetailPage::friendDeleted(bool) {
    if (!container_) return;
    loadUserInfo();
    if (Router* router = Router::ofWindow(this)) router->go(QStringLiteral("/contacts"));
}

void DesktopUserDetailPage::friendAdded() {
    if (!container_) return;
    // Has to come before goBack(), which may close the page through params_.close.
    loadUserInfo();
    goBack();
}

QCoro::Task<> DesktopUserDetailPage::openChat() {
    const std::optional<Contact> u = user();
    if (!u || !container_) co_return;
    const QString id = conversationID();
    const CallGuard guard(this);
    // The conversation has to exist before its id is made the current one and its chat page is
    // opened.
    co_await container_->read(conversationProvider)->ensureConversationExists(id, u->displayName());
    if (!guard.ok() || !container_) co_return;
    container_->read(currentChatConversationProvider)->setConversationId(id);
    // Checked again although nothing was awaited: changing the current conversation notifies its
    // listeners, and one of them may close this page.
    if (!guard.ok()) co_return;
    // Shown in a card over the window, the page is in no router's view: the
    // chat opens through the window's router all the same.
    QPointer<Router> router = Router::ofWindow(this);
    // It may close the card holding this page: nothing of the page is used after it.
    const std::function<void()> beforeOpen = params_.onBeforeOpenChat;
    if (beforeOpen) beforeOpen();
    // The QPointer is null by now if the callback took the router down with it.
    if (!router) co_return;
    while (router->canPop()) router->pop();
    // With the stack emptied above, the conversation list is pushed first and the chat on top of
    // it, so going back from the chat leads to the list.
    router->push(QStringLiteral("/conversation"));
    router->push(chatLocation(id));
}

QCoro::Task<> DesktopUserDetailPage::startCall(bool video) {
    const CallGuard guard(this);
    // Asks the service at the time of the click. The isFriend flag in the state would not do,
    // since it stands only for a one-way friendship and a call needs both sides.
    const bool twoWay = co_await FriendshipManager::checkFriendship(params_.userId, true);
    if (!guard.ok()) co_return;
    if (!twoWay) {
        NoticeDialog::show(this, QStringLiteral("无法发起通话"), QStringLiteral("只能与双向好友进行通话"),
                           QStringLiteral("知道了"), false);
        co_return;
    }
    const Outcome out = co_await DesktopCallWindowLauncher::launchOutgoingCall(params_.userId, video);
    // A started call needs nothing more from the page. A failure is logged even when the page has
    // closed during the launch; only the toast needs it alive.
    if (out.ok) co_return;
    Log::w(QStringLiteral("发起通话失败: ") + out.message);
    if (guard.ok()) ToastUtils::showCenterToast(this, DesktopCallPageConfig::toDisplayErrorMessage(out.message));
}

void DesktopUserDetailPage::showComplaintDialog() {
    if (!user()) return;
    ComplaintDialog::show(this, params_.userId);
}

void DesktopUserDetailPage::goBack() {
    // The callback may delete the page, so the method returns right after it. Without one, the
    // router around the page is used and not the window's: a page in a card over the window would
    // otherwise pop the page beneath it.
    if (params_.close) {
        params_.close();
        return;
    }
    if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

// ---- ComplaintDialog

ComplaintDialog* ComplaintDialog::show(QWidget* context, QString userId) {
    // Without a widget to show it over, no dialog is made and the caller gets nullptr.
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
    // Gives the switch its starting position from the stored record before its clicks are
    // connected.
    readBlocked();

    // A click from off to on runs like this: readBlocked sets the switch back to off,
    // setBlocked(true) sends the request, and after success a second readBlocked finds the stored
    // user and turns it on.
    connect(block_, &ToggleSwitch::clicked, this, [this](bool on) {
        readBlocked();  // the switch moves only once the change is stored
        setBlocked(on);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(submit_, &QPushButton::clicked, this, [this] {
        // There is no report service: the report goes nowhere.
        QWidget* window = parentWidget();
        // The window is fetched before this call because the dialog ends here, and the toast needs
        // a widget that stays.
        finish(true);
        ToastUtils::showCenterToast(window, QStringLiteral("投诉已提交"));
    });
}

void ComplaintDialog::readBlocked() {
    // Blocks the switch's signals, so setting it from the record cannot come back as a change made
    // by the user.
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
    // The local record is written only after the service has accepted the change. On failure it
    // stays as it was, and the switch, already set back by the click handler, agrees with it.
    if (!ok) {
        // guard tells whether the dialog still exists, isFinished() whether it has been closed
        // already; a closed dialog shows no more toasts.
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
    // Now the record holds the new value, and this is where the switch moves.
    readBlocked();
}

}  // namespace velora
