/*
 * Turns the SDK's conversation record into the list's own value, makes changed copies of it, and
 * works out the two texts a row shows. Data enters through fromSdkConversation; later edits go
 * through copyWith, which leaves its source untouched. Both row texts put an unsent draft ahead of
 * the last message.
 */
#include "domain/conversation/conversation.h"

#include "domain/conversation/quill_draft.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_conversation.h"
#include "shared/utils/time_formatter.h"

namespace velora {

namespace {
// Received but not notified, or notified only on mentions.
bool mutedBy(int recvOpt) {
    return recvOpt == SDK_RECEIVE_NOT_NOTIFY_MESSAGE || recvOpt == SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT;
}
}  // namespace

Conversation Conversation::fromSdkConversation(const SdkConversation& c) {
    Conversation r;
    r.conversationID = c.conversationID;
    r.type = c.type == SDK_CONV_C2C ? QStringLiteral("c2c") : QStringLiteral("group");
    r.userID = c.userID;
    r.groupID = c.groupID;
    r.showName = c.showName;
    r.faceUrl = c.faceUrl;
    if (c.lastMessage) {
        // An unset type of 0 is read as one-to-one, so the preview gets no sender prefix.
        r.lastMessage = ConversationLastMessage::fromSdkMessage(*c.lastMessage, c.type != 0 ? c.type : SDK_CONV_C2C);
        // The SDK gives 0 for a message without a time.
        if (c.lastMessage->timestamp > 0)
            r.lastMessageTime = QDateTime::fromSecsSinceEpoch(c.lastMessage->timestamp, Qt::UTC);
    }
    r.unreadCount = c.unreadCount;
    r.isPinned = c.isPinned;
    r.draftText = c.draftText;
    // A draft time that comes without draft text is dropped, so draftTime implies hasDraft().
    if (!c.draftText.isEmpty() && c.draftTimestamp)
        r.draftTime = QDateTime::fromSecsSinceEpoch(*c.draftTimestamp, Qt::UTC);
    r.recvOpt = c.recvOpt;
    r.isMuted = mutedBy(c.recvOpt);
    // Just the first entry of the list counts; with an empty list groupAtType stays unset.
    if (!c.groupAtInfoList.isEmpty()) r.groupAtType = c.groupAtInfoList.first().atType;
    r.readTimestamp = c.c2cReadTimestamp;
    r.readSequence = c.groupReadSequence;
    return r;
}

Conversation Conversation::copyWith(const Changes& ch) const {
    Conversation r = *this;
    if (ch.faceUrl) r.faceUrl = *ch.faceUrl;
    if (ch.isMuted) r.isMuted = *ch.isMuted;
    if (ch.isPinned) r.isPinned = *ch.isPinned;
    if (ch.lastMessage) r.lastMessage = *ch.lastMessage;
    if (ch.lastMessageTime) r.lastMessageTime = *ch.lastMessageTime;
    if (ch.localAtType) r.localAtType = *ch.localAtType;
    // Changing recvOpt here does not recompute isMuted as fromSdkConversation does; a caller that
    // needs the two to agree sets both.
    if (ch.recvOpt) r.recvOpt = *ch.recvOpt;
    if (ch.showName) r.showName = *ch.showName;
    if (ch.unreadCount) r.unreadCount = *ch.unreadCount;
    return r;
}

QString Conversation::displayLastMessage() const {
    if (hasDraft()) return QStringLiteral("[草稿] ") + QuillDraft::toDisplayText(draftText);
    return lastMessage ? lastMessage->title : QString();
}

QString Conversation::displayTime() const {
    // A draft without a time falls through to the last message's time, although displayLastMessage
    // still shows the draft.
    if (hasDraft() && draftTime) return TimeFormatter::formatConversationTime(draftTime->toSecsSinceEpoch());
    if (lastMessageTime) return TimeFormatter::formatConversationTime(lastMessageTime->toSecsSinceEpoch());
    return QString();
}

}  // namespace velora
