#pragma once

#include "domain/conversation/read_position.h"
#include "domain/conversation/conversation.h"
#include "platform/chat_sdk/sdk_conversation.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

class SdkConversationListener;

// One page of the conversation list; nextSeq is the position of the next page.
// A failed page (the SDK refused, or the link was down) is empty and finished.
struct ConversationPage {
    QList<Conversation> conversations = {};
    std::optional<QString> nextSeq = {};
    bool isFinished = true;
    bool failed = false;
};

// The outcome of saving a draft: the error text on failure, the re-read SDK
// conversation on success when it could be read.
struct ConversationDraftResult {
    bool ok = false;
    std::optional<QString> error;
    std::optional<SdkConversation> conversation;
};

// The application's gateway to the SDK's conversations. Never throws: every
// failure is logged once and becomes an empty page, nothing or false.
class ConversationManager {
public:
    static constexpr int pageSize = 100;

    static QCoro::Task<ConversationPage> getConversationList(QString nextSeq);
    static QCoro::Task<std::optional<Conversation>> getConversation(QString conversationID);
    static Conversation fromSdkConversation(const SdkConversation& conversation);
    static bool isSelfConversationID(const QString& conversationID);
    static bool isSelfConversationCallLastMessage(const SdkConversation& conversation);
    static QCoro::Task<ConversationDraftResult> setConversationDraft(QString conversationID, QString draftText);
    static QCoro::Task<bool> pinConversation(QString conversationID, bool isPinned);
    static QCoro::Task<bool> deleteConversation(QString conversationID);
    // Marks read up to `upTo` in that conversation; without a position, all
    // it holds (every conversation without an id).
    static QCoro::Task<bool> cleanConversationUnreadMessageCount(std::optional<QString> conversationID,
                                                                 std::optional<ReadPosition> upTo = std::nullopt);
    static void setConversationListener(SdkConversationListener* listener);
    static void removeConversationListener();
};

}  // namespace velora
