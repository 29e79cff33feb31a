/*
 * Wraps the SDK's conversation calls in coroutines that turn both error results and standard
 * exceptions into plain return values. Conversations read for the list or singly pass through
 * fromSdkConversation, which hides call summaries in the user's chat with themselves. The file
 * also tracks the one listener registered with the SDK, so that setting a new one first takes off
 * the old.
 */
#include "im/im_managers/conversation_manager.h"

#include "im/im_managers/im_sdk.h"
#include "core/storage/user_storage.h"
#include "domain/chat/call_message_data.h"
#include "domain/chat/conversation_id.h"
#include "domain/chat/payload_json.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"

#include <QJsonObject>

#include <exception>

namespace velora {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Gives an empty string when no user id is stored; read at each call, so it follows a change of
// account.
QString ownUserId() { return UserStorage::instance().getCurrentUserId().value_or(QString()).trimmed(); }

// Takes no calls: stands in for a removed listener.
class SilentConversationListener : public SdkConversationListener {};

// Remembers the pointer last handed to the SDK, because removing a listener needs that same
// pointer. The listener is not owned here.
SdkConversationListener*& registeredListener() {
    static SdkConversationListener* listener = nullptr;
    return listener;
}

// Removing the old listener before adding the new keeps at most one registered through here, so
// events are not delivered twice, even if the same listener is set again. A null listener leaves
// none. The caller keeps the listener alive for as long as it is registered.
void registerListener(SdkConversationListener* listener) {
    SdkConversationManager& conversations = imSdk().conversations();
    if (SdkConversationListener* old = registeredListener()) conversations.removeConversationListener(old);
    registeredListener() = listener;
    if (listener) conversations.addConversationListener(listener);
}

}  // namespace

// Fetches one page; the returned nextSeq is passed in again for the following one until
// isFinished. The parameter is taken by value because the coroutine may suspend and outlive the
// caller's string.
QCoro::Task<ConversationPage> ConversationManager::getConversationList(QString nextSeq) {
    try {
        const SdkResult<SdkConversationResult> result =
            co_await imSdk().conversations().getConversationList(nextSeq, pageSize);
        if (!result.hasData()) {
            Log::e(QStringLiteral("获取会话列表失败: ") + result.desc);
            // The failed flag separates an error from a page that is merely empty.
            co_return ConversationPage{.failed = true};
        }
        ConversationPage page;
        // This is the class's own conversion, not Conversation's, so the self-chat rule holds for
        // list entries too.
        for (const SdkConversation& c : result.data->conversationList) page.conversations.append(fromSdkConversation(c));
        page.nextSeq = result.data->nextSeq;
        page.isFinished = result.data->isFinished;
        Log::i(QStringLiteral("获取会话列表成功: ") + QString::number(page.conversations.size()) +
               QStringLiteral(" 条, nextSeq=") + result.data->nextSeq + QStringLiteral(", isFinished=") +
               (page.isFinished ? QStringLiteral("true") : QStringLiteral("false")));
        co_return page;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取会话列表异常: ") + errorText(e));
        co_return ConversationPage{.failed = true};
    }
}

// Nothing means that the read failed or threw; the log tells which.
QCoro::Task<std::optional<Conversation>> ConversationManager::getConversation(QString conversationID) {
    try {
        const SdkResult<SdkConversation> result = co_await imSdk().conversations().getConversation(conversationID);
        if (!result.hasData()) {
            Log::e(QStringLiteral("获取会话失败: ") + result.desc);
            co_return std::nullopt;
        }
        co_return fromSdkConversation(*result.data);
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("获取会话异常: ") + errorText(e));
        co_return std::nullopt;
    }
}

// Builds the conversation and, if its last message is a call in the user's chat with themselves,
// returns a copy without summary, time and unread count. Other conversations are returned as
// built.
Conversation ConversationManager::fromSdkConversation(const SdkConversation& conversation) {
    Conversation built = Conversation::fromSdkConversation(conversation);
    if (!isSelfConversationCallLastMessage(conversation)) return built;
    Log::i(QStringLiteral("隐藏自聊会话中的通话摘要并清除未读: ") + conversation.conversationID);
    Conversation::Changes changes;
    // The typed empty optionals are values to set, asking copyWith to clear both fields; the
    // fields of Changes not named here are left alone.
    changes.lastMessage = std::optional<ConversationLastMessage>();
    changes.lastMessageTime = std::optional<QDateTime>();
    changes.unreadCount = 0;
    return built.copyWith(changes);
}

bool ConversationManager::isSelfConversationID(const QString& conversationID) {
    return isSelfConversation(conversationID, ownUserId());
}

// Rebuilds the custom element as the JSON map the call filter reads, under the shared key
// constants. A conversation without a last message, or whose last message has no custom element,
// is answered at once. The element type goes into the map for the filter to judge rather than
// being tested here.
bool ConversationManager::isSelfConversationCallLastMessage(const SdkConversation& conversation) {
    if (!conversation.lastMessage || !conversation.lastMessage->customElem) return false;
    const SdkCustomElem& elem = *conversation.lastMessage->customElem;
    QJsonObject map;
    map.insert(QString::fromUtf16(customElemDataKey), elem.data);
    map.insert(QString::fromUtf16(customElemDescKey), elem.desc);
    map.insert(QString::fromUtf16(customElemExtKey), elem.extension);
    map.insert(QString::fromUtf16(customElemTypeKey), conversation.lastMessage->elemType);
    return CallMessageFilter::isSelfConversationCallMessage(conversation.conversationID, ownUserId(), map);
}

// Sets the draft, then reads the conversation again so that the caller gets its state after the
// change. The result carries success, an error text and the reread conversation.
QCoro::Task<ConversationDraftResult> ConversationManager::setConversationDraft(QString conversationID,
                                                                              QString draftText) {
    try {
        const SdkCode set = co_await imSdk().conversations().setConversationDraft(conversationID, draftText);
        if (!set.ok()) {
            const QString text = QStringLiteral("设置会话草稿失败: ") + set.desc;
            Log::e(text);
            co_return ConversationDraftResult{false, text, std::nullopt};
        }
        Log::i(QStringLiteral("设置会话草稿成功: ") + conversationID);
        const SdkResult<SdkConversation> reread = co_await imSdk().conversations().getConversation(conversationID);
        // The draft is already set at this point, so a reread without data still reports success,
        // just with no conversation.
        if (!reread.hasData()) co_return ConversationDraftResult{true, std::nullopt, std::nullopt};
        Log::i(QStringLiteral("获取会话信息成功: ") + conversationID);
        // The SDK's conversation is handed on unconverted; the self-chat rule of
        // fromSdkConversation has not been applied to it.
        co_return ConversationDraftResult{true, std::nullopt, reread.data};
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("设置会话草稿异常: ") + errorText(e);
        Log::e(text);
        co_return ConversationDraftResult{false, text, std::nullopt};
    }
}

// False stands for a refusal by the SDK and for an exception alike.
QCoro::Task<bool> ConversationManager::pinConversation(QString conversationID, bool isPinned) {
    try {
        const SdkCode result = co_await imSdk().conversations().pinConversation(conversationID, isPinned);
        co_return result.ok();
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("置顶会话异常: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> ConversationManager::deleteConversation(QString conversationID) {
    try {
        const SdkCode result = co_await imSdk().conversations().deleteConversation(conversationID);
        if (result.ok()) Log::i(QStringLiteral("删除会话成功: ") + conversationID);
        co_return result.ok();
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("删除会话异常: ") + errorText(e));
        co_return false;
    }
}

// Both arguments are optional, but the SDK call takes plain values: an absent id is sent as an
// empty string and an absent position as a default ReadPosition.
QCoro::Task<bool> ConversationManager::cleanConversationUnreadMessageCount(std::optional<QString> conversationID,
                                                                         std::optional<ReadPosition> upTo) {
    try {
        const ReadPosition at = upTo.value_or(ReadPosition{});
        const SdkCode result = co_await imSdk().conversations().cleanConversationUnreadMessageCount(
            conversationID.value_or(QString()), at.timestamp, at.sequence);
        co_return result.ok();
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("清空会话未读数异常: ") + errorText(e));
        co_return false;
    }
}

// Passing null here leaves no listener at all, whereas removeConversationListener puts a silent
// one in place.
void ConversationManager::setConversationListener(SdkConversationListener* listener) { registerListener(listener); }

void ConversationManager::removeConversationListener() {
    // Static because the SDK keeps being given this address after the function returns; a local
    // object would leave it dangling.
    static SilentConversationListener silent;
    registerListener(&silent);
}

}  // namespace velora
