#pragma once

#include "platform/chat_sdk/sdk_client.h"

#include <QCoroTask>

namespace velora {

// The signed-in user's conversations.
class SdkConversationManager {
public:
    explicit SdkConversationManager(SdkClient& client) : client_(client) {}

    // nextSeq "0" asks for the first page; pages hold at most `count` (≤ 100).
    QCoro::Task<SdkResult<SdkConversationResult>> getConversationList(QString nextSeq, int count = 100);
    // An unknown conversation answers SDK_ERR_CONVERSATION_NOT_FOUND.
    QCoro::Task<SdkResult<SdkConversation>> getConversation(QString conversationID);
    // "" removes the draft; a missing conversation is created.
    QCoro::Task<SdkCode> setConversationDraft(QString conversationID, QString draftText);
    QCoro::Task<SdkCode> pinConversation(QString conversationID, bool isPinned);
    QCoro::Task<SdkCode> deleteConversation(QString conversationID);
    // "" cleans every conversation.
    QCoro::Task<SdkCode> cleanConversationUnreadMessageCount(QString conversationID, qint64 cleanTimestamp = 0,
                                                            qint64 cleanSequence = 0);

    void addConversationListener(SdkConversationListener* listener) { client_.addConversationListener(listener); }
    void removeConversationListener(SdkConversationListener* listener) {
        client_.removeConversationListener(listener);
    }

private:
    SdkClient& client_;
};

}  // namespace velora
