/*
 * Fills the contact detail body for a chat's side panel and carries out its row actions. The
 * constructor builds a first view and then starts loading, and buildState() turns the resulting
 * user state into a spinner, a message or the rows that fit the friendship. Actions that leave the
 * chat close the panel through params_.onClose, which may destroy this object, so they copy what
 * they need first and navigate through a separately held router. The asynchronous actions check a
 * CallGuard after waiting before they touch the sidebar again.
 */
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"

#include "im/im_managers/message_manager.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/logging/log_util.h"
#include "platform/router/global_key_service.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/platform_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace velora {

namespace {

// Copies the entries one by one into a QVariantMap, the form in which buildState() hands them to
// getVeloraId().
QVariantMap customMap(const Contact::CustomInfo& info) {
    QVariantMap map;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) map.insert(it.key(), it.value());
    return map;
}

// The router that leaves the chat: the root navigator's, else the one that
// holds `widget`.
Router* leavingRouter(const QWidget* widget) {
    // The root router comes first, and the one around the widget is only a fallback. Callers look
    // it up before closing the panel, while the widget still exists.
    if (Router* root = GlobalKeyService::navigatorKey().currentRouter()) return root;
    return Router::of(widget);
}

}  // namespace

// The base takes params.userID before params is moved into params_, since bases are initialized
// ahead of members. Reading the id from params after that move would find an emptied string.
ChatContactSidebar::ChatContactSidebar(ProviderContainer* container, Params params, QWidget* parent)
    : ContactDetailBody(container, params.userID,
                        Look{.prefix = QStringLiteral("sidebar"),
                             .cards = true,
                             .rowHeight = 44,
                             .trailingWidth = kTrailingWidth,
                             .keepRemarkOnFailure = false,
                             .reportPinFailure = false,
                             .pinBeforeMute = true},
                        parent),
      params_(std::move(params)) {
    setObjectName(QStringLiteral("chatContactSidebar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatContactSidebar{background:#F5F6F7;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setBodyLayout(layout);
    rebuild();
    // Loading waits for the next turn of the event loop, so it starts after the constructor has
    // returned. With this as context, the timer does nothing if the sidebar is deleted first.
    QTimer::singleShot(0, this, [this] {
        loadUserInfo();
        readPinned();
    });
}

// The checks run by precedence: loading hides everything else, an error wins over a user that may
// also be present, and only then is a missing user reported. The rows are built only past all
// three, so state.user can be dereferenced there.
QWidget* ChatContactSidebar::buildState(const UserDetailState& state) {
    if (state.isLoading) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("sidebarLoading"));
        auto* l = new QVBoxLayout(holder);
        l->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, holder), 0, Qt::AlignCenter);
        return holder;
    }
    // The error view offers a retry, while the missing-user view below does not.
    if (state.error) return buildStateView(QStringLiteral("sidebarError"), *state.error, true);
    if (!state.user) return buildStateView(QStringLiteral("sidebarMissing"), QStringLiteral("用户不存在"), false);
    const Contact& u = *state.user;
    const bool self = isSelf();
    // A friend gets remark, mute, pin and delete; a stranger gets the add row instead. For the
    // user's own profile both sets stay off, because each also requires !self.
    Rows rows;
    rows.number = MyUtil::getVeloraId(customMap(u.customInfo));
    rows.friendRows = state.isFriend;
    rows.remark = state.isFriend && !self;
    rows.clearHistory = state.isFriend;
    rows.mute = rows.pin = rows.deleteFriend = state.isFriend && !self;
    rows.add = !state.isFriend && !self;
    return buildBody(u, rows);
}

QWidget* ChatContactSidebar::buildStateView(const QString& name, const QString& text, bool retry) {
    auto* holder = new QWidget(this);
    holder->setObjectName(name);
    auto* l = new QVBoxLayout(holder);
    // This stretch and the matching one at the end keep the content vertically centred.
    l->addStretch();
    if (retry)
        l->addWidget(DialogParts::plainLabel(holder, QString(), QStringLiteral("⊗"),
                                             QStringLiteral("font-size:40px;color:#CCCCCC;")),
                     0, Qt::AlignCenter);
    // The text label's name is derived from the holder's: "sidebarError" gives "sidebarErrorText".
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
        // The button starts the same load as the constructor; the sidebar as receiver drops the
        // connection if it is destroyed.
        connect(button, &QPushButton::clicked, this, [this] { loadUserInfo(); });
        l->addWidget(button, 0, Qt::AlignCenter);
    }
    l->addStretch();
    return holder;
}

// A QCoro task starts running when called and goes on without being awaited, so the returned task
// can be dropped here.
void ChatContactSidebar::openCommonGroups() { pickCommonGroup(); }

QCoro::Task<> ChatContactSidebar::pickCommonGroup() {
    const std::optional<Contact> u = user();
    if (!u) co_return;
    if (!params_.openCommonGroups) {
        // No picker inside the panel: the common-groups page, whose rows open their chats.
        const QString location =
            buildLocation(QStringLiteral("/common_groups/:userId/:userName"),
                          {{QStringLiteral("userId"), u->userID}, {QStringLiteral("userName"), u->displayName()}});
        // The router and the location are taken before the panel closes, because nothing of this
        // object may be used afterwards.
        QPointer<Router> router = leavingRouter(this);
        if (const std::function<void()> close = params_.onClose) close();
        // The push runs after the closing has unwound. The lambda holds a QPointer and no this, so
        // it works without the sidebar and skips a router that has gone.
        QTimer::singleShot(0, router, [router, location] {
            if (router) router->push(location);
        });
        co_return;
    }
    // Set up before the wait and checked after it: the panel can go away while the picker is open.
    // An empty id means no group was picked, and the panel then stays as it is.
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
    // The flag is false because this panel belongs to a one-to-one chat, not a group.
    if (params_.openChatHistory)
        params_.openChatHistory(conversationID(), false, u->displayName());
    else
        Log::i(QStringLiteral("聊天记录未接入: ") + conversationID());
}

void ChatContactSidebar::clearChatHistory() { confirmClearChatHistory(); }

QCoro::Task<> ChatContactSidebar::confirmClearChatHistory() {
    const CallGuard guard(this);
    const std::optional<bool> confirmed =
        co_await DialogUtil::showConfirmDialog(this, QStringLiteral("清除聊天记录"),
                                               QStringLiteral("确定要清除聊天记录吗？清除后无法恢复"),
                                               QStringLiteral("清空"), true);
    // An empty optional, meaning the dialog gave no answer, counts as a refusal.
    if (!guard.ok() || !confirmed.value_or(false)) co_return;
    // The stored history goes first, so the messages do not come back with
    // the next load; the open list is emptied once the service took it.
    QPointer<ProviderContainer> container = container_;
    // The id and a guarded container pointer are held locally so that the open message list can
    // still be emptied if the sidebar is destroyed during the service call. Only the toast needs
    // the sidebar, which is why the guard is checked after the clearing.
    const QString id = conversationID();
    const bool ok = co_await MessageManager::clearC2CHistoryMessage(params_.userID);
    if (ok && container) container->read(chatProvider, id)->clearMessages();
    if (!guard.ok()) co_return;
    ToastUtils::showCenterToast(this, ok ? QStringLiteral("聊天记录已清除") : QStringLiteral("清除失败"));
}

// Loading the detail again is what swaps the add row for the friend rows, since buildState()
// chooses them by state.isFriend.
void ChatContactSidebar::friendAdded() { loadUserInfo(); }

void ChatContactSidebar::friendDeleted(bool conversationDeleted) {
    QPointer<ProviderContainer> container = container_;
    // Copies for use after close(), when params_ may no longer exist.
    const QString userID = params_.userID;
    const QString id = conversationID();
    QPointer<Router> router = leavingRouter(this);
    // A copy: closing the panel may delete the sidebar and its parameters.
    if (const std::function<void()> close = params_.onClose) close();
    // Messages and the current conversation are cleared before the route changes. If the
    // conversation was kept, the user stays in the chat and only the detail below is refreshed.
    if (conversationDeleted && container) {
        container->read(chatProvider, id)->clearMessages();
        container->read(currentChatConversationProvider)->clear();
        // The chat is gone: leave it, even when closing the panel took
        // the sidebar away.
        if (router) router->go(QStringLiteral("/conversation"));
    }
    // Goes through the provider with the copied id rather than this object's own loadUserInfo(),
    // because the sidebar may already be deleted.
    if (container) container->read(userDetailProvider, userID)->loadUserInfo(userID);
}

}  // namespace velora
