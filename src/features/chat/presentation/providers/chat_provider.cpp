#include "features/chat/presentation/providers/chat_provider.h"

#include "domain/chat/conversation_id.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "platform/memory/freed_memory.h"
#include "platform/state/provider_container.h"
#include "shared/services/chat_holders.h"

#include <utility>

namespace velora {

namespace {
ChatState initialState(const QString& conversationID) {
    ChatState state;
    state.conversationID = conversationID;
    return state;
}

// About what a message takes on the heap: its record, its text, and the
// texts of a rich text's pieces twice, as the message keeps the payload they
// were read from beside them.
qint64 heapBytesOf(const ChatMessage& m) {
    constexpr qint64 kRecord = 512;
    qint64 units = m.text() ? m.text()->size() : 0;
    if (const std::optional<QList<RichTextPiece>>& pieces = m.richTextPieces())
        for (const RichTextPiece& piece : *pieces) units += 2 * (piece.text ? piece.text->size() : 0);
    return kRecord + units * qint64(sizeof(QChar));
}

ChatNotifier* existingChat(ProviderContainer& container, const QString& conversationID) {
    return container.exists(chatProvider, conversationID) ? container.read(chatProvider, conversationID) : nullptr;
}

// The features below the chat reach its holders through ChatHolders, filled
// as soon as the holder is part of the program.
[[maybe_unused]] const bool chatHoldersRegistered = [] {
    ChatHolders& holders = ChatHolders::current();
    holders.updateShowName = [](ProviderContainer& container, const QString& conversationID, const QString& name) {
        if (ChatNotifier* chat = existingChat(container, conversationID)) chat->updateShowName(name);
    };
    holders.clearMessages = [](ProviderContainer& container, const QString& conversationID) {
        container.read(chatProvider, conversationID)->clearMessages();
    };
    holders.addMessage = [](ProviderContainer& container, const QString& conversationID, const ChatMessage& message) {
        if (ChatNotifier* chat = existingChat(container, conversationID)) chat->addMessage(message);
    };
    holders.leave = [](ProviderContainer& container, const QString& conversationID, bool clearHighlight) {
        ChatNotifier* chat = existingChat(container, conversationID);
        if (!chat) return;
        chat->stopHeartbeat();
        if (clearHighlight && !chat->state().targetMessageId.value_or(QString()).isEmpty()) chat->clearHighlight();
        chat->releaseMessages();
    };
    return true;
}();
}  // namespace

ChatNotifier::ChatNotifier(ProviderContainer& container, QString conversationID, QObject* parent)
    : Notifier<ChatState>(initialState(conversationID), parent),
      container_(container),
      conversationID_(std::move(conversationID)) {
    // Connected before any watcher: a left chat lets go of what a late
    // answer brought before the views hear of it, and a change other than
    // takeMessage's own leaves its id sets and its hint behind.
    connect(this, &NotifierBase::changed, this, [this] {
        if (released_) letGoOfHistory();
        if (std::exchange(ownChangeExpected_, false)) return;
        listedIds_.reset();
        appendedAtNewest_ = 0;
    });
}

ChatNotifier::~ChatNotifier() { stopHeartbeat(); }

void ChatNotifier::setHeartbeatTimer(ClockTimer timer) {
    stopHeartbeat();
    heartbeatTimer_ = std::move(timer);
}

void ChatNotifier::stopHeartbeat() {
    if (heartbeatTimer_) heartbeatTimer_->cancel();
    heartbeatTimer_.reset();
}

void ChatNotifier::releaseMessages() {
    released_ = true;
    arrivedSinceLeft_ = false;
    // A load or locate on its way ends without listing anything: the next
    // opening starts afresh.
    ++listGeneration_;
    if (state().isLoading || state().isSeekingFirstUnread)
        setState(state().copyWith({.isLoading = false, .isSeekingFirstUnread = false}));
    letGoOfHistory();
}

void ChatNotifier::letGoOfHistory() {
    const ChatState& now = state();
    QList<ChatMessage> kept;
    qint64 letGo = 0;
    for (const ChatMessage& m : now.messages) {
        if (m.isSelf() && isTempMessageId(m.msgId()))
            kept.append(m);
        else
            letGo += heapBytesOf(m);
    }
    if (!now.hasLoaded && kept.size() == now.messages.size()) return;
    // A located message goes with the list it was found in.
    ChatState next = now.copyWith({.messages = kept,
                                   .hasNewer = false,
                                   .hasLoaded = false,
                                   .clearTargetMessageId = true,
                                   .clearOriginMessageId = true,
                                   .clearFirstUnreadMessageId = true});
    next.highlightTime.reset();
    setState(std::move(next));
    returnFreedMemory(letGo);
}

void ChatNotifier::clearUploadProgress(const QString& msgID) {
    if (msgID.isEmpty()) return;
    if (ChatUploadProgress* progress = progressNotifier()) progress->removeProgress(msgID);
}

void ChatNotifier::clearHighlight() {
    ChatState next = state();
    next.targetMessageId = QString();
    next.highlightTime.reset();
    next.originMessageId.reset();
    setState(std::move(next));
}

std::optional<QString> ChatNotifier::getGroupID() const {
    const QString prefix = QString::fromUtf16(groupConversationPrefix);
    if (!conversationID_.startsWith(prefix)) return std::nullopt;
    return conversationID_.mid(prefix.size());
}

void ChatNotifier::setUploadProgress(const QString& msgID, int percent) {
    if (ChatUploadProgress* progress = progressNotifier()) progress->updateProgress(msgID, percent);
}

ChatUploadProgress* ChatNotifier::progressNotifier() const {
    // Reading an unwatched progress holder would only make one to be disposed again.
    if (!container_.exists(chatUploadProgressProvider, conversationID_)) return nullptr;
    return container_.read(chatUploadProgressProvider, conversationID_);
}

QSet<QString>& ChatNotifier::activeCosUploads() {
    static QSet<QString> ids;
    return ids;
}

QSet<QString>& ChatNotifier::locallyInitiatedMsgIds() {
    static QSet<QString> ids;
    return ids;
}

QSet<QString>& ChatNotifier::interruptedHandled() {
    static QSet<QString> ids;
    return ids;
}

}  // namespace velora
