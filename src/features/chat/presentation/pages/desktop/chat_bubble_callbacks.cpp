/*
 * Gives a message row the gestures its message allows and runs the flows they start on the chat
 * page. decorateBubbleCallbacks picks the callbacks by message type, sender, status and group;
 * each holds a copy of the message and a weak pointer to the page. The reader list goes through
 * ReadMembersPaging, which fetches the first page of each side, has its names filled in from
 * contacts and group members, and then feeds the panel's load-more actions. Flows that wait on the
 * service check after the wait that what they are about to use is still there.
 */
#include "features/chat/presentation/pages/desktop/chat_bubble_callbacks.h"

#include "im/im_managers/message_manager.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/local_message_data.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

namespace velora {

namespace {

// An empty string becomes nullopt here, so the map holds no value that is present but blank.
std::optional<QString> known(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    return value;
}

}  // namespace

// Contacts go in first because the member loop looks up the contact's entry before replacing it. A
// contact with nickname "Ann" and remark "A" who is a member with no nickname and the card "Dev"
// ends up as nickname "Ann", card "Dev", remark "A".
MemberEnrichMap buildMemberEnrichMap(const QList<Contact>& contacts, const QList<GroupMember>& members) {
    MemberEnrichMap map;
    for (const Contact& c : contacts)
        map.insert(c.userID, MemberEnrichInfo{known(c.faceUrl), std::nullopt, known(c.nickName), known(c.remark)});
    for (const GroupMember& m : members) {
        // A member who is no contact gets a default entry with four unknown values, so the
        // fallbacks below yield unknown too.
        const MemberEnrichInfo contact = map.value(m.userID);
        MemberEnrichInfo entry;
        entry.nickName = m.nickName.isEmpty() ? contact.nickName : known(m.nickName);
        entry.faceUrl = m.faceUrl.isEmpty() ? contact.faceUrl : known(m.faceUrl);
        entry.nameCard = known(m.nameCard);
        entry.remark = contact.remark;
        map.insert(m.userID, entry);
    }
    return map;
}

QList<ReadMemberInfo> enrichMemberInfo(const QList<ReadMemberInfo>& members, const MemberEnrichMap& map) {
    QList<ReadMemberInfo> enriched;
    enriched.reserve(members.size());
    for (const ReadMemberInfo& m : members) {
        const auto it = map.constFind(m.userID);
        // Someone who is neither a contact nor a listed member, such as one who has left the
        // group, stays in the list as the service described them.
        if (it == map.constEnd()) {
            enriched.append(m);
            continue;
        }
        enriched.append(m.copyWith(
            {.faceUrl = it->faceUrl, .friendRemark = it->remark, .nameCard = it->nameCard, .nickName = it->nickName}));
    }
    return enriched;
}

QString mergerRecordTitle(const MergerMessage& record) {
    return record.title.isEmpty() ? MergerMessageDetailPage::kDefaultTitle : record.title;
}

std::optional<QString> forwardableVoiceText(const ChatMessage& message) {
    const LocalMessageData local = message.localMessageData();
    if (!local.voiceText || local.voiceText->isEmpty() || local.isVoiceTextLoading()) return std::nullopt;
    return local.voiceText;
}

// The message is taken by value because the coroutine can outlive the caller's copy. The new data
// starts from the message's current local data and drops the transcript, then replaces what is
// stored under the message's ID.
QCoro::Task<> clearVoiceText(QPointer<ChatNotifier> notifier, ChatMessage message) {
    if (!notifier) co_return;
    const QString data = message.localMessageData().copyWith({.clearVoiceText = true}).toJsonString();
    co_await notifier->updateLocalCustomData(message.msgId(), data);
}

// ---- read members ----

QCoro::Task<bool> ReadMembersPaging::fetchPage(std::shared_ptr<ReadMembersPaging> self, bool read) {
    const int filter = read ? SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ : SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_UNREAD;
    // Zero for the first page; afterwards the sequence left by the last page that succeeded. The
    // shared pointer parameter keeps the object alive across the wait, even if the panel has let
    // go of it.
    const qint64 seq = self->side(read).nextSeq;
    const QString msgID = self->msgID_;
    const SdkResult<SdkGroupMessageReadMemberList> page =
        co_await MessageManager::getGroupMessageReadMemberList(filter, msgID, seq);
    Side& side = self->side(read);
    if (page.code != 0) {
        Log::w(QStringLiteral("读取%1成员失败: %2 %3")
                   .arg(read ? QStringLiteral("已读") : QStringLiteral("未读"))
                   .arg(page.code)
                   .arg(page.desc));
        // Members already gathered stay; clearing the flag keeps the panel from being offered
        // another page of this side.
        side.hasMore = false;
        co_return false;
    }
    // List, sequence and flag move on together, so the next call continues right after this page.
    side.members += MessageManager::parseReadMemberList(page);
    side.nextSeq = MessageManager::getNextSeq(page);
    side.hasMore = !MessageManager::isFinished(page);
    co_return true;
}

// The two requests run one after the other, and their results are ignored: a refused read page
// does not keep the unread page from being asked for.
QCoro::Task<> ReadMembersPaging::loadFirstPages(std::shared_ptr<ReadMembersPaging> self) {
    co_await fetchPage(self, true);
    co_await fetchPage(self, false);
}

QCoro::Task<LoadMoreResult> ReadMembersPaging::loadMore(std::shared_ptr<ReadMembersPaging> self, bool read,
                                                         QList<ReadMemberInfo> shown) {
    const bool ok = co_await fetchPage(self, read);
    if (!ok) co_return LoadMoreResult{std::move(shown), false};
    const Side& side = self->side(read);
    // The answer is the side's whole list, not just the new page: with 100 members held and 20
    // fetched, it holds 120. It starts from the stored list, so names filled in there before the
    // panel opened are kept.
    co_return LoadMoreResult{side.members, side.hasMore};
}

MessageReadMembersPanel::Args ReadMembersPaging::panelArgs(const std::shared_ptr<ReadMembersPaging>& self) {
    MessageReadMembersPanel::Args args;
    args.msgId = self->msgID_;
    args.readMembers = self->read_.members;
    args.unreadMembers = self->unread_.members;
    args.hasMoreRead = self->read_.hasMore;
    args.hasMoreUnread = self->unread_.hasMore;
    // Both actions capture the shared pointer, which is what keeps the paging state alive once
    // showReadMembersPanel has returned.
    args.loadMoreRead = [self](QList<ReadMemberInfo> shown) { return loadMore(self, true, std::move(shown)); };
    args.loadMoreUnread = [self](QList<ReadMemberInfo> shown) { return loadMore(self, false, std::move(shown)); };
    return args;
}

// ---- bubble callbacks of the chat page ----

void DesktopChatPage::decorateBubbleCallbacks(const ChatMessage& message, MessageBubble::Inputs& in) {
    // A row can outlive the page, so the callbacks hold this weak pointer and do nothing once it
    // is null.
    const QPointer<DesktopChatPage> self(this);
    if (message.type() == 10)
        in.onTap = [self, message] {
            if (self) self->handleMergerMessageTap(message);
        };
    if (message.quoteMessage())
        in.onQuoteTap = [self, message] {
            if (self) self->handleQuoteTap(message);
        };
    // A message without a read count gets no tap. The group and own-message conditions are tested
    // again in showReadMembersPanel.
    if (isGroupChat() && message.isSelf() && message.readCount())
        in.onReadCountTap = [self, message] {
            if (self) self->showReadMembersPanel(message);
        };
    // Every avatar opens its user's profile, the peer's and one's own too; in
    // a group the secondary click on someone else's mentions them.
    in.avatarOpensProfile = true;
    if (isGroupChat() && !message.isSelf())
        in.onAvatarSecondary = [self, message] {
            if (self) self->handleAvatarLongPress(message);
        };
    // The revoked line of an own message: its text back into the bar, and
    // its remove icon, which deletes without asking.
    if (message.isSelf() && MessageStatus::isRevoked(message.status()))
        in.onReedit = [self, message] {
            if (self) self->handleReedit(message);
        };
    in.onDelete = [self, message] {
        if (self) self->handleDelete(message, false);
    };
    // Pictures and videos open in the preview with the conversation, which
    // loads older media; the text can be selected with the mouse.
    in.previewWithConversation = true;
    in.selectableText = true;
    if (message.type() == 4) {
        in.onVoiceTextCopy = [self, message] {
            if (self) ChatActionsHandler::handleCopy(message, self.data());
        };
        in.onVoiceTextForward = [self, message] {
            if (self) self->handleForwardVoiceText(message);
        };
        in.onVoiceTextHide = [self, message] {
            // The notifier is looked up at the click, not when the row is built. The task is not
            // awaited: a QCoro task starts running when called and goes on after its handle is
            // dropped.
            if (self && self->container_)
                clearVoiceText(self->container_->read(chatProvider, self->conversationID_), message);
        };
    }
}

void DesktopChatPage::handleQuoteTap(const ChatMessage& message) {
    if (!container_) return;
    ChatActionsHandler::handleQuoteTap(message, container_->read(chatProvider, conversationID_), this);
}

// The record is needed for the page title, so a message without one opens nothing.
void DesktopChatPage::handleMergerMessageTap(const ChatMessage& message) {
    if (!message.mergerMessage()) return;
    Router* router = Router::of(this);
    if (!router) {
        Log::w(QStringLiteral("聊天页不在路由中，无法打开聊天记录"));
        return;
    }
    router->push(
        MergerMessageDetailPage::location(message.msgId(), mergerRecordTitle(*message.mergerMessage()), conversationID_));
}

QCoro::Task<> DesktopChatPage::showReadMembersPanel(ChatMessage message) {
    if (!isGroupChat() || !message.isSelf() || message.msgId().isEmpty() || !container_) co_return;
    auto paging = std::make_shared<ReadMembersPaging>(message.msgId());
    // Taken before the first wait and tested after it, ahead of any use of the page's members. The
    // container is tested again as well, since it may have gone in the meantime.
    const CallGuard guard(this);
    co_await ReadMembersPaging::loadFirstPages(paging);
    if (!guard || !container_) co_return;
    const MemberEnrichMap map =
        buildMemberEnrichMap(container_->read(contactsProvider)->state().contacts(),
                             container_->read(groupMembersProvider, groupID())->state().members);
    // The names are written back into the paging object, by reference and before panelArgs copies
    // the lists. Done later, the panel would open with the bare entries.
    for (const bool read : {true, false}) {
        ReadMembersPaging::Side& side = paging->side(read);
        side.members = enrichMemberInfo(side.members, map);
    }
    MessageReadMembersPanel::show(this, ReadMembersPaging::panelArgs(paging));
}

// The transcript is read before the picker opens, so what is sent is the text as it was at the
// tap, even if it is hidden while the picker is open. No answer and an empty choice both end here.
QCoro::Task<> DesktopChatPage::handleForwardVoiceText(ChatMessage message) {
    const std::optional<QString> text = forwardableVoiceText(message);
    if (!text) co_return;
    const CallGuard guard(this);
    const std::optional<QStringList> targets = co_await pickForwardDestinations();
    if (!guard || !targets || targets->isEmpty()) co_return;
    co_await forwardVoiceText(*text, *targets);
}

// Sends to the targets one at a time and answers how many succeeded. A failed target is not
// counted but does not stop the rest: three targets with one failure show "转发完成 (2/3)" and answer
// 2.
QCoro::Task<int> DesktopChatPage::forwardVoiceText(QString text, QStringList targets) {
    if (!container_ || targets.isEmpty()) co_return 0;
    const QPointer<ChatNotifier> notifier = container_->read(chatProvider, conversationID_);
    const CallGuard guard(this);
    int sent = 0;
    for (const QString& target : targets) {
        // Each send is a wait during which the notifier may be destroyed, so it is tested before
        // every target. The targets left over then count as not sent.
        if (!notifier) break;
        const bool ok = co_await notifier->sendTextToConversation(target, text);
        if (ok) ++sent;
    }
    // The toast needs the page; the count is returned either way.
    if (guard)
        ToastUtils::showCenterToast(this, QStringLiteral("转发完成 (%1/%2)").arg(sent).arg(targets.size()));
    co_return sent;
}

}  // namespace velora
