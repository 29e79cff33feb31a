/*
 * Maps conversation operations onto named requests of the shared client and holds no state of its
 * own. The methods are plain functions that return the client's task, so their arguments are
 * already packed into JSON when the client takes over. Reads go through call, which converts the
 * data of a successful answer and fills in device-local values; changes go through callCode and
 * yield only a code.
 */
#include "platform/chat_sdk/sdk_conversation_manager.h"

namespace velora {

// To walk the list, pass each answer's nextSeq into the next call until isFinished. The limit on
// count is the caller's to keep, as the value goes out unchanged.
QCoro::Task<SdkResult<SdkConversationResult>> SdkConversationManager::getConversationList(QString nextSeq,
                                                                                          int count) {
    return client_.call(QStringLiteral("conversation.getList"),
                        QJsonObject{{QStringLiteral("nextSeq"), nextSeq}, {QStringLiteral("count"), count}},
                        &sdkObjectOf<SdkConversationResult>);
}

// The result holds data only when the code is 0 and the answer carried some, so check before
// reading it.
QCoro::Task<SdkResult<SdkConversation>> SdkConversationManager::getConversation(QString conversationID) {
    return client_.call(QStringLiteral("conversation.get"),
                        QJsonObject{{QStringLiteral("conversationID"), conversationID}},
                        &sdkObjectOf<SdkConversation>);
}

QCoro::Task<SdkCode> SdkConversationManager::setConversationDraft(QString conversationID, QString draftText) {
    return client_.callCode(QStringLiteral("conversation.setDraft"),
                            QJsonObject{{QStringLiteral("conversationID"), conversationID},
                                        {QStringLiteral("draftText"), draftText}});
}

// Sends the wanted state, not a toggle: false unpins.
QCoro::Task<SdkCode> SdkConversationManager::pinConversation(QString conversationID, bool isPinned) {
    return client_.callCode(QStringLiteral("conversation.pin"),
                            QJsonObject{{QStringLiteral("conversationID"), conversationID},
                                        {QStringLiteral("isPinned"), isPinned}});
}

QCoro::Task<SdkCode> SdkConversationManager::deleteConversation(QString conversationID) {
    return client_.callCode(QStringLiteral("conversation.delete"),
                            QJsonObject{{QStringLiteral("conversationID"), conversationID}});
}

QCoro::Task<SdkCode> SdkConversationManager::cleanConversationUnreadMessageCount(QString conversationID,
                                                                                 qint64 cleanTimestamp,
                                                                                 qint64 cleanSequence) {
    // Both positions go out whatever the conversation's type, an omitted one as 0.
    return client_.callCode(QStringLiteral("conversation.cleanUnread"),
                            QJsonObject{{QStringLiteral("conversationID"), conversationID},
                                        {QStringLiteral("cleanTimestamp"), cleanTimestamp},
                                        {QStringLiteral("cleanSequence"), cleanSequence}});
}

}  // namespace velora
