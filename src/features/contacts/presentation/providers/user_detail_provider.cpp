/*
 * Loads and changes what the detail views show of one user. loadUserInfo gathers the parts from
 * the IM managers and publishes them as one state; the other methods send a single change to the
 * service and touch the state only after it has answered. Each coroutine takes a CallGuard before
 * its first wait and checks it before using the members again, since the notifier may be gone by
 * then.
 */
#include "features/contacts/presentation/providers/user_detail_provider.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/friendship_manager.h"
#include "im/im_managers/message_manager.h"
#include "domain/chat/conversation_id.h"
#include "shared/services/chat_holders.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/logging/log_util.h"
#include "platform/state/copy_with.h"
#include "platform/state/provider_container.h"

namespace velora {

UserDetailState UserDetailState::copyWith(const Changes& ch) const {
    UserDetailState next = *this;
    copywith::apply(next.user, ch.user);
    copywith::apply(next.isFriend, ch.isFriend);
    copywith::apply(next.isLoading, ch.isLoading);
    // Assigned directly, unlike the apply calls around it: with {.isLoading = true} the empty
    // error overwrites the old message, so starting a load already removes it.
    next.error = ch.error;
    copywith::apply(next.isMuted, ch.isMuted);
    return next;
}

UserDetailNotifier::UserDetailNotifier(ProviderContainer& container, QString userID, QObject* parent)
    : Notifier<UserDetailState>(UserDetailState{}, parent), container_(container), userID_(std::move(userID)) {}

QCoro::Task<> UserDetailNotifier::loadUserInfo(QString userID) {
    // next() starts a new generation, so the guard of an older load fails its next check and that
    // load ends without writing.
    const CallGuard guard(this, loads_.next());
    setState(state().copyWith({.isLoading = true}));
    // Both queries run side by side: a task starts when it is created.
    QCoro::Task<std::optional<Contact>> profile = FriendshipManager::getUserInfo(userID);
    QCoro::Task<bool> friendship = FriendshipManager::checkFriendship(userID);
    std::optional<Contact> user = co_await profile;
    // Awaited before the profile is judged, so neither query is still running when the method
    // returns early.
    const bool isFriend = co_await friendship;
    if (!guard) co_return;
    if (!user) {
        // user and isFriend are not named, so an earlier loaded user stays in the state beside the
        // error.
        setState(state().copyWith({.isLoading = false, .error = QStringLiteral("用户不存在")}));
        co_return;
    }
    co_await FriendshipManager::syncBlacklistToLocal();
    if (!guard) co_return;
    const std::optional<Conversation> conversation =
        co_await ConversationManager::getConversation(c2cConversationId(userID));
    if (!guard) co_return;
    // Without a conversation the chat counts as not muted. One setState carries all fields, so no
    // view sees a new profile beside an old friendship.
    setState(state().copyWith({.user = std::move(user),
                               .isFriend = isFriend,
                               .isLoading = false,
                               .isMuted = conversation && conversation->isMuted}));
}

QCoro::Task<bool> UserDetailNotifier::updateRemark(QString userID, QString remark) {
    const CallGuard guard(this);
    const bool ok = co_await FriendshipManager::setFriendRemark(remark, userID);
    // Without a loaded user a stored remark still returns true, but nothing is reloaded or
    // renamed.
    if (!ok || !guard || !state().user) co_return ok;
    co_await loadUserInfo(userID);
    if (!guard) co_return true;
    const QString showName = !remark.isEmpty() ? FriendRemarkUtil::toShortRemark(remark)
                                               : (state().user ? state().user->nickName : QString());
    const QString conversationID = c2cConversationId(userID);
    // A chat state created later reads its title itself.
    if (const auto& update = ChatHolders::current().updateShowName) update(container_, conversationID, showName);
    if (container_.exists(conversationProvider))
        container_.read(conversationProvider)->updateShowName(conversationID, showName);
    co_return true;
}

QCoro::Task<bool> UserDetailNotifier::addFriend(QString addWording, QString remark, QString userID) {
    const CallGuard guard(this);
    const bool ok = co_await FriendshipManager::applyApplication(addWording, remark, userID);
    if (ok && guard) setState(state().copyWith({.isFriend = true}));
    co_return ok;
}

QCoro::Task<bool> UserDetailNotifier::toggleMute(QString userID) {
    const CallGuard guard(this);
    // Fixed before the wait, so the value stored at the end is the one that was sent, even if a
    // load changed the flag meanwhile.
    const bool muted = !state().isMuted;
    const bool ok = co_await MessageManager::setC2CRecvMessageOpt(muted, userID);
    if (!guard) co_return ok;
    if (!ok) {
        Log::w(QStringLiteral("免打扰设置未生效: ") + userID);
        co_return false;
    }
    setState(state().copyWith({.isMuted = muted}));
    Log::i(QStringLiteral("免打扰已") + (muted ? QStringLiteral("开启: ") : QStringLiteral("关闭: ")) + userID);
    co_return true;
}

}  // namespace velora
